#pragma once
// The main-menu items of sales.

namespace okv {
class Workspace;
}

void registerSalesMenu(okv::Workspace *main);
