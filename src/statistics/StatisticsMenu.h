#pragma once

namespace okv {
class Workspace;
}

// Enables the main-menu items of the stock movement statistics.
void registerStatisticsMenu(okv::Workspace *main);
