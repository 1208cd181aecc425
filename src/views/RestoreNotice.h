#pragma once
// What a workstation is told of the restores of its database that it has
// not told yet: when, to a backup of when, and the first of the bills each
// one took, as the restore recorded it, those this workstation was told
// saved first and marked; all of them written to a workbook on request.

#include "core/RestoreAccount.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace okv::views {

// A text for a box, with the long list behind it.
struct NoticeText {
    QString text;
    QString detail;
};

// How many bills a box names of each restore (besides this workstation's
// own, which it always names); the rest it counts. Read a restore with as
// many (restoreOf's billsRead) for the restorer's box.
inline constexpr qsizetype billsNamed = 10;

// The restores of `db` whose tags are not in `told`, oldest first, as a
// notice tells them: each with its count, the newest with the first bills
// it took and this workstation's own among them. Throws DbError.
QList<restore::Restore> restoresToTell(const QSqlDatabase &db, const QSet<QString> &told);

// Reads into `r` (a restore just made here, its counts read) what its box
// names: this workstation's bills first, marked (kept marked: a later
// restore may bring them back, and its notice says so), then the first of
// the others; those earlier notices here told gone that it brought back.
// Reads over the program's connection; throws DbError.
void markToldHere(restore::Restore &r);
// The same, asked over `db` (a restore's own session, while the program's may be gone).
void markToldHere(const QSqlDatabase &db, restore::Restore &r);

// What a box says of the bills restore `r` took: how many (r.takenCount),
// the first of them as `r` holds them (own ones first), the rest counted;
// or, for a restore whose account was never completed, that those saved
// after its backup are gone. Empty when it took none.
NoticeText takenText(const restore::Restore &r);

// The notice of `restores` (oldest first).
NoticeText restoreNotice(const QList<restore::Restore> &restores);

// Writes every bill that `restores` took to a workbook, over `parent`, read
// a page at a time on a connection of its own (exportConfirmed).
void exportTaken(QWidget *parent, const QList<restore::Restore> &restores);

// From now on a restore that the program's connections meet (at a BEGIN, a
// session opened again, the restore's word to the session, a login) is told
// over `parent`, the main window, as soon as no transaction is open and
// before any other box; told once the person has read the notice, and again
// while not. The login turns it on for the operator who logged in. nullptr:
// no more.
void tellRestores(QWidget *parent);

} // namespace okv::views
