#pragma once

// Plugs the goods dialogs and the unit and location lists into the windows
// that open them or receive their picks: the stock view, the goods picker,
// the category dialog and the supplier picker.
void registerGoodsDialogs();
