#pragma once
// The checks and steps of 数据恢复 (version, copy checks, the scratch
// database, the upgrade of an older backup), without question, dialogs or
// boxes: FileCloseItemClick turns what they throw into its boxes.

#include <QStringList>

class QString;

// The restore itself, without question, dialogs or boxes: the backup `file`
// replaces the program's database. Throws okv::backup::Failure or
// okv::DbError; the database is then as it was. Returns the bills of an
// older backup whose stored date its upgrade could not read (one line each,
// kept as they were), for someone to correct; empty otherwise.
QStringList restoreDatabaseFrom(const QString &file);
