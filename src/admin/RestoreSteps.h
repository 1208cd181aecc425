#pragma once
// The checks and steps of 数据恢复 (the file's version and rows, the copy
// checks, the rows of an older backup brought up to date), without dialogs
// or boxes: FileCloseItemClick asks and turns what they
// throw into its boxes.

#include "core/RestoreAccount.h"

#include <QStringList>

class QString;

// What a restore that went through has to tell.
struct RestoreDone {
    // The bills of an older backup whose stored date its upgrade could not
    // read (one line each, kept as they were), for someone to correct.
    QStringList unreadDates;
    // The restore as it recorded itself: every bill it took, those this
    // workstation was told saved marked; or, its record never completed,
    // a restore whose account is not known.
    okv::restore::Restore restore;
    // Once the data were in, the program could not take up the database
    // again: its administrator has closed it since (ALTER DATABASE … WITH
    // ALLOW_CONNECTIONS false), or `reconnectFailure` says why.
    bool closedSince = false;
    QString reconnectFailure;
    // What the backup holds beside the program's tables and their rows (a
    // view, another table or schema, a function), one name each: left out,
    // the database keeping its own.
    QStringList leftOut;
};

// The restore itself, without question, dialogs or boxes: the backup `file`
// replaces the program's database, which records in itself when it was
// restored and to a backup of when. Throws okv::backup::Failure or
// okv::DbError; the database is then as it was. Once the backup's data are
// in, it returns: what followed is in the answer.
RestoreDone restoreDatabaseFrom(const QString &file);
