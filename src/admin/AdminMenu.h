#pragma once
// Plugs the administration windows into the main menu.

namespace okv {
class Workspace;
}

// 权限设置 (N4), 操作员管理 (N5), 密码修改 (N6), 系统日志 (N50), 系统初始化
// (FileNewItem), 数据导入 (FileSaveItem), 数据备份 (FileOpenItem) and 数据恢复
// (FileCloseItem); the supplier list's opener of the SMS dialog.
void registerAdminMenu(okv::Workspace *main);
