#pragma once

namespace okv {
class Workspace;
}

// Enables the main-menu items of the stocktaking.
void registerStocktakingMenu(okv::Workspace *main);
