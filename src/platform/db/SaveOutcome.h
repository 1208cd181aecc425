#pragma once
// What a save answers, whatever it stores: the one result every save routine
// returns (its own result type derives from it), on which a form settles.

#include <QString>
#include <QStringList>

namespace okv {

struct SaveOutcome {
    enum class Stored {
        Not,                // nothing stored; the routine's message says why
        Now,                // this press stored the bill
        ByFirstPress,       // an earlier press whose answer was lost stored this very bill; nothing stored now
        UnderAnotherNumber, // the earlier press had stored firstBillNo; this other content is a bill of its own
    };

    bool saved = false;        // stored, by this press or by the first one
    bool byFirstPress = false; // the first press stored it: nothing was stored now
    QString billNo;            // the number stored (the first press's when byFirstPress), or the one tried
    QString billId;            // its ID; on a refusal the ID of the attempt
    QString firstBillNo;       // the number the first press stored, when this one is another bill

    Stored stored() const
    {
        if (!saved)
            return Stored::Not;
        if (byFirstPress)
            return Stored::ByFirstPress;
        return firstBillNo.isEmpty() ? Stored::Now : Stored::UnderAnotherNumber;
    }

    // What the clerk must be told of an earlier press; empty when there is
    // none to tell (a plain save or a refusal, whose texts are the routine's).
    QString repeatNotice() const
    {
        switch (stored()) {
        case Stored::ByFirstPress:
            return QStringLiteral("单据%1已保存").arg(billNo);
        case Stored::UnderAnotherNumber:
            return QStringLiteral("单据%1已在第一次保存时存入；本单另存为单据%2").arg(firstBillNo, billNo);
        case Stored::Not:
        case Stored::Now:
            break;
        }
        return QString();
    }
};

// One press of a form's save button. `entry` names the bill as the form
// holds it from its opening or its 清空 to its save: presses of one entry
// are one bill while their content is the same. Empty: the caller is no
// form, and none of its saves is taken for another. `content` is the bill as
// entered (header fields and lines, not the number: billContent()).
struct BillPress {
    QString entry;
    QStringList content;
};

} // namespace okv
