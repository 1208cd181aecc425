#pragma once
// The checks and steps of 数据恢复 (version, copy checks, the scratch
// database, the upgrade of an older backup) and the estimate of its time,
// without dialogs or boxes: FileCloseItemClick asks and turns what they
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

// pg_restore sends a server's restore one statement at a time, each waiting
// for the server's answer, and the office is kept out all along: over a
// distant link the round trips, not the data, make the time.
struct RestoreEstimate {
    double roundTripMs = 0; // the program's link to the server, measured
    int roundTrips = 0;     // the restore of the archive; 0: not known
};

// The round trips a restore of an archive takes, from its listing (the text
// of pg_restore --list): each object dropped and made again, each table's
// rows copied in, each grant and sequence value set, and the session's own.
int restoreRoundTrips(const QString &listing);

// The estimate for restoring `file` into the program's server database:
// its link measured over the program's connection, the archive's listing
// counted. Never throws: what cannot be known is 0 (the restore then says
// what is wrong).
RestoreEstimate estimateServerRestore(const QString &file);

// The question put before the database is taken when the restore would keep
// the office out for a minute or more; empty for a shorter one.
QString restoreDurationQuestion(double roundTripMs, int roundTrips);
