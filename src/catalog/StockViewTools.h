#pragma once

// Gives the stock view its 高级查询 and 调价 dialogs.
void registerStockViewTools();
