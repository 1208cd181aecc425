#pragma once
// 数据备份 (FileOpenItem) and 数据恢复 (FileCloseItem): the whole database
// to a file and back, on the engine the program is connected to.

#include "platform/backup/Backup.h"

#include <functional>

class QWidget;

// Backs the database up to a file the user names. On PostgreSQL only on the
// server's own machine.
void FileOpenItemClick(QWidget *parent);
// After one question, replaces the database by a backup the user chooses; a
// backup of an older schema version is brought up to date.
// The restore itself: RestoreSteps.h.
void FileCloseItemClick(QWidget *parent);

// For tests: receives each report of a copy after the wait box took it, on
// the thread that copies; it may hold the copy there a while. Empty: none.
void setWaitObserverForTesting(std::function<void(const okv::backup::Progress &)> observer);
