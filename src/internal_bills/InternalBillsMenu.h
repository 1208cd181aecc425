#pragma once
// The main-menu items that open the internal bill entry form, one per kind.

namespace okv {
class Workspace;
}

void registerInternalBillsMenu(okv::Workspace *main);
