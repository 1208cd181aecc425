#pragma once
// The main-menu items that open the windows of the partners and staff.

namespace okv {
class Workspace;
}

void registerPartnersMenu(okv::Workspace *main);
