#include "SavedBill.h"

#include "platform/db/DbTransactions.h"
#include "platform/db/RestoreMark.h"

#include <QLineEdit>
#include <QUuid>

namespace okv::views {

void BillEntry::renew()
{
    m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool settleOnSave(BillEntry &entry, const okv::SaveOutcome &outcome, const Settling &how)
{
    if (!outcome.saved)
        return false;
    // As stored, for the print.
    if (how.number && !outcome.billNo.isEmpty())
        how.number->setText(outcome.billNo);
    // What the first press did comes first; a form's own notice that already
    // tells it (a stocktake's figures after it) is shown whole. A number
    // raised past the one shown is told: it is not the number the clerk saw.
    const QString repeat = outcome.repeatNotice();
    QString notice = repeat.isEmpty() || how.notice.contains(repeat) ? how.notice : repeat;
    if (const QString renumbered = outcome.renumberedNotice(how.number != nullptr); !renumbered.isEmpty()) {
        static const QString sentenceEnds = QStringLiteral("！。!");
        if (!notice.isEmpty() && !sentenceEnds.contains(notice.back()))
            notice += QStringLiteral("，");
        notice += renumbered;
    }
    // Told saved: should a restore take it away, the clerk is told that too.
    // Noted before any box: the box that tells the save may first tell a
    // restore whose freed number this bill took.
    okv::noteToldSaved(outcome.billNo, outcome.billId);
    how.notify(notice);
    // The bill is stored: whatever is entered next is another one, even
    // when the print fails or the settle step is left early.
    entry.renew();
    if (how.settle)
        how.settle();
    return true;
}

void showUnknownSave(const BillEntry &entry, QLineEdit *number)
{
    const QString bill = okv::unknownSaveNumber(entry.id());
    if (number && !bill.isEmpty())
        number->setText(bill);
}

} // namespace okv::views
