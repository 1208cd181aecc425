#pragma once
// How a bill form settles on what its save answered (okv::SaveOutcome), and
// the entry by which its presses are one bill.

#include "platform/db/SaveOutcome.h"

#include <QString>
#include <functional>

class QLineEdit;

namespace okv::views {

// The bill as a form holds it, from the form's opening or its 清空 to its
// save: the presses of one entry are one bill (okv::BillPress). A form takes
// a new entry when it is cleared and when it settles after a save; opened
// again, it is a new form with a new one.
class BillEntry {
public:
    BillEntry() { renew(); }
    void renew();
    QString id() const { return m_id; }

private:
    QString m_id;
};

// What a form does once its bill is stored.
struct Settling {
    QLineEdit *number = nullptr;                 // shows the number stored; none: the form shows no number
    QString notice;                              // the form's own notice of a save
    std::function<void(const QString &)> notify; // shows a notice in the form's box
    std::function<void()> settle;                // print, clear, next number, focus
};

// A stored outcome (saved): the number stored shown, the notice (that the
// first press stored it, or both numbers, unless the form's own already
// says so; else the form's own, with the number stored where it is not the
// one the form showed), the form
// settled and its entry renewed, whichever press stored the bill. Returns
// false and does nothing when nothing was stored.
bool settleOnSave(BillEntry &entry, const okv::SaveOutcome &outcome, const Settling &how);

// After a save whose outcome could not be learnt ("不能确定单据X是否已保存"):
// `number` shows X, the number that save took (raised past the one shown
// when others took it meanwhile), which the next press of the entry finds
// or stores. Nothing when the entry has no such save.
void showUnknownSave(const BillEntry &entry, QLineEdit *number);

} // namespace okv::views
