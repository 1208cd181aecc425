#pragma once

namespace okv {
class Workspace;
}

// Enables the main-menu items of the transfers.
void registerTransfersMenu(okv::Workspace *main);
