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
        FirstPressUndone,   // an earlier press stored this very bill, which no longer counts (deleted in its
                            // list, cancelled or reversed since): not saved, and nothing stored now
    };

    // What became of the bill an earlier press stored, at any workstation,
    // after it was stored.
    enum class Since {
        Standing,        // in its table as stored
        Approved,        // saved pending, approved in its approval list since
        Cancelled,       // cancelled (取消) in its approval list
        Reversed,        // red-ink reversed (红字反冲) in its list: its stock moved back
        Deleted,         // its header deleted in its list; its stock moved, and its ledger rows stand
        ReversedDeleted, // reversed, then its header deleted: its stock moved and moved back
    };

    bool saved = false;        // stored, by this press or by the first one, and in the database now
    bool byFirstPress = false; // the first press stored it: nothing was stored now
    QString billNo;            // the number stored (the first press's when byFirstPress), or the one tried
    QString billId;            // its ID; on a refusal the ID of the attempt
    QString firstBillNo;       // the number the first press stored, when this one is another bill
    QString shownNo;           // stored now under billNo: the number the form showed, which another bill took
    Since since = Since::Standing; // of the first press's bill

    Stored stored() const
    {
        if (byFirstPress)
            return saved ? Stored::ByFirstPress : Stored::FirstPressUndone;
        if (!saved)
            return Stored::Not;
        return firstBillNo.isEmpty() ? Stored::Now : Stored::UnderAnotherNumber;
    }

    // What became of the first press's bill since, after its number: empty
    // while it stands as stored.
    static QString sinceText(Since since)
    {
        switch (since) {
        case Since::Standing: break;
        case Since::Approved: return QStringLiteral("，之后已审核");
        case Since::Cancelled: return QStringLiteral("，之后已在审核列表中取消");
        case Since::Reversed: return QStringLiteral("，之后已红字反冲");
        case Since::Deleted: return QStringLiteral("，之后已在列表中删除，库存已按它变动");
        case Since::ReversedDeleted: return QStringLiteral("，之后已红字反冲，又在列表中删除");
        }
        return QString();
    }

    // "单据X已在第一次保存时存入", and what became of it since.
    static QString firstPressText(const QString &firstNo, Since since)
    {
        return QStringLiteral("单据%1已在第一次保存时存入").arg(firstNo) + sinceText(since);
    }

    // What the clerk must be told of an earlier press; empty when there is
    // none to tell (a plain save or a refusal, whose texts are the routine's).
    QString repeatNotice() const
    {
        switch (stored()) {
        case Stored::ByFirstPress:
            return QStringLiteral("单据%1已保存").arg(billNo) + sinceText(since);
        case Stored::FirstPressUndone:
            // A cancelled bill never moved stock; the others did.
            return firstPressText(billNo, since)
                   + (since == Since::Cancelled ? QStringLiteral("；本次没有再保存") : QStringLiteral("；本次没有再入账"));
        case Stored::UnderAnotherNumber:
            // The first bill's number, freed by its delete, taken by this one.
            if (billNo == firstBillNo)
                return firstPressText(firstBillNo, since)
                       + QStringLiteral("；本单作为新单据另存，沿用空出的单据编号%1").arg(billNo);
            return firstPressText(firstBillNo, since) + QStringLiteral("；本单另存为单据%1").arg(billNo);
        case Stored::Not:
        case Stored::Now:
            break;
        }
        return QString();
    }

    // That this press stored the bill under another number than the form
    // showed; empty when it kept the number shown. A form that shows no
    // number (`numberShown` false) is told the number stored alone.
    QString renumberedNotice(bool numberShown = true) const
    {
        if (shownNo.isEmpty() || stored() != Stored::Now)
            return QString();
        if (!numberShown)
            return QStringLiteral("单据编号为%1").arg(billNo);
        return QStringLiteral("单据编号为%1（原显示的%2已被其他单据使用）").arg(billNo, shownNo);
    }
};

// One press of a form's save button. `entry` names the bill as the form
// holds it from its opening or its 清空 to its save: presses of one entry
// are one bill while their content is the same. Empty: the caller is no
// form, and none of its saves is taken for another. `content` is the bill as
// entered (header fields and lines, not the number: billContent()).
// `number` is the bill's number as the form shows it, which the save raises
// when another bill has taken it meanwhile.
struct BillPress {
    QString entry;
    QStringList content;
    QString number{};
};

} // namespace okv
