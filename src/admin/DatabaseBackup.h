#pragma once
// 数据备份 (FileOpenItem) and 数据恢复 (FileCloseItem): the whole database
// to a file and back, on the engine the program is connected to.

class QString;
class QWidget;

// Backs the database up to a file the user names. On PostgreSQL only on the
// server's own machine.
void FileOpenItemClick(QWidget *parent);
// After one question, replaces the database by a backup the user chooses; a
// backup of an older schema version is brought up to date.
void FileCloseItemClick(QWidget *parent);
// The restore itself, without question, dialogs or boxes: the backup `file`
// replaces the program's database. Throws okv::backup::Failure or
// okv::DbError; the database is then as it was.
void restoreDatabaseFrom(const QString &file);
