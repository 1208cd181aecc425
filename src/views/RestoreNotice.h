#pragma once
// What a workstation is told of a restore that ran since its session began:
// when, to a backup of when, and the bills it was told saved that the
// restore took away, so that its clerk can enter them again.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QWidget;

namespace okv::views {

// The sentence that names the bills a restore took away, one number a line;
// empty for none.
QString billsTakenAwayText(const QStringList &numbers);

// The notice of the newest restore of `db`'s database, naming the bills
// told saved on this workstation of which no trace is left (they are
// forgotten then). Throws DbError.
QString restoreNotice(const QSqlDatabase &db);

// From now on a restore that the program's connection learns of (at a BEGIN,
// or as its session is opened again) is told once, in a box over `parent`,
// as soon as no transaction is open. nullptr: no more.
void tellRestores(QWidget *parent);

} // namespace okv::views
