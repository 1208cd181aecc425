#pragma once
// What a workstation is told of the restores of its database that it has
// not told yet: when, to a backup of when, and every bill each one took, as
// the restore recorded it, those this workstation was told saved marked.

#include "core/RestoreAccount.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace okv::views {

// A text for a box, with the long list behind it.
struct NoticeText {
    QString text;
    QString detail;
};

// Marks the bills of `r` that this workstation was told saved, and forgets
// them as told saved: they are gone.
void markToldHere(restore::Restore &r);

// The bills a restore took, as a box says them (own ones first, a long list
// cut short with the whole of it in the detail); empty for none.
NoticeText takenText(const QList<restore::TakenBill> &taken);

// The notice of `restores` (oldest first).
NoticeText restoreNotice(const QList<restore::Restore> &restores);

// From now on a restore that the program's connections meet (at a BEGIN, a
// session opened again, the restore's word to the session, a login) is told
// once, over `parent`, as soon as no transaction is open and before any
// other box. nullptr: no more.
void tellRestores(QWidget *parent);

} // namespace okv::views
