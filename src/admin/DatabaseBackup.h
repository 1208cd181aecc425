#pragma once
// 数据备份 (FileOpenItem) and 数据恢复 (FileCloseItem): the whole database
// to a file and back, on the engine the program is connected to.

class QWidget;

// Backs the database up to a file the user names. On PostgreSQL only on the
// server's own machine.
void FileOpenItemClick(QWidget *parent);
// After one question, replaces the database by a backup the user chooses; a
// backup of an older schema version is brought up to date.
// The restore itself: RestoreSteps.h.
void FileCloseItemClick(QWidget *parent);
