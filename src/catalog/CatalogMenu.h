#pragma once

namespace okv {
class Workspace;
}

// Enables the main-menu items whose windows live in the goods catalogue.
void registerCatalogMenu(okv::Workspace *main);
