#pragma once
// The main-menu items of purchasing.

namespace okv {
class Workspace;
}

void registerPurchasingMenu(okv::Workspace *main);
