#pragma once
// The main-menu items that open the windows of the partners and staff.

class TfrmMain;

void registerPartnersMenu(TfrmMain *main);
