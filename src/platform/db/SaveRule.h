#pragma once
// The save rule: the one order in which the save of every bill kind runs, so
// that a press after one whose answer was lost (DbTransactions.cpp) neither
// stores a bill twice nor hides what the first press did. A routine gives its
// own checks and writes; saveBill() asks the earlier press first, before any
// check sees stock or numbers that the first press changed, answers from it,
// stamps the bill inside the transaction and says what the clerk must hear.

#include "DbTransactions.h"
#include "RestoreMark.h"
#include "SaveOutcome.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace okv {

// What the rule needs of a kind. Written with designated initialisers
// (`{.table = …}`): every member has its default.
struct SaveRule {
    // The kind's header table: the bill an earlier press stored is looked up
    // there by the ID the press stored, and in the stock ledger's headers,
    // which a list's 删除 leaves standing. Its name names the bill in a
    // refusal of the database ("保存销售单失败：…").
    QString table{};
    // The kind's bills are saved pending (待审核), and 取消 in its approval
    // list marks one cancelled (当前状态 取消).
    bool cancellable = false;
    // The kind's bills may be red-ink reversed in their list (是否红冲 on the
    // header table).
    bool reversible = false;
    // The routine's message on a save reports more than the save (a
    // stocktake's figures): it follows the notice of an earlier press, which
    // otherwise stands alone.
    bool reportKept = false;
    // Something to store that the press's content does not show (a
    // stocktake's counts, waiting in the goods rows): asked when an earlier
    // press stored the same content; true makes this press a bill of its own.
    std::function<bool()> waitingSince{};
};

// One save under the rule, as its routine sees it.
class BillSave {
public:
    BillSave(const QSqlDatabase &db, const BillPress &press) : m_db(db), m_press(press) {}

    // Runs `work` in one transaction (okv::transact(), again from its start
    // after a deadlock): it writes the bill and returns its ID, under which
    // the press is remembered should the commit's answer be lost. Once.
    template <class Work>
    void transact(Work &&work)
    {
        if (m_stored)
            throw std::logic_error("a save stores one bill");
        okv::transact(m_db, [&] {
            const QString id = work();
            if (id.isEmpty())
                throw std::logic_error("a save names the ID of the bill it stores");
            describeSavedBill(m_db, id, m_press);
            m_billId = id;
        });
        m_stored = true;
    }

    bool stored() const { return m_stored; }
    QString billId() const { return m_billId; }

private:
    QSqlDatabase m_db;
    const BillPress &m_press;
    QString m_billId;
    bool m_stored = false;
};

// What every answer after an earlier press stored another bill begins with.
inline QString firstPressPrefix(const QString &firstBillNo, SaveOutcome::Since since)
{
    return SaveOutcome::firstPressText(firstBillNo, since) + QStringLiteral("；");
}

// The save of one press. `routine(BillSave &)` makes the kind's checks and,
// through BillSave::transact, its writes, and returns its Result (a
// SaveOutcome with a `message`: the refusal, or its own text of a save).
// - An earlier press of the entry stored this content: the routine does not
//   run. The bill still there (approved since, perhaps): its answer
//   ("单据X已保存"). Deleted in its list since (its stock moved and its
//   ledger stands), cancelled, reversed, or reversed and deleted: not saved,
//   and the answer says so; so on every later press of the entry.
// - Stored: the number and ID stored, and the number the form showed where
//   the save had to raise it; the notice naming the earlier press's bill,
//   where there is one, replaces the routine's text (or leads it).
// - Not stored: the routine's answer, led by "单据X已在第一次保存时存入；"
//   (and what became of X since) when an earlier press stored another bill;
//   a DbError too, which names this save where its cause is the database as
//   a whole (failedSave()).
template <class Result, class Routine>
Result saveBill(const QSqlDatabase &db, const SaveRule &rule, const BillPress &press, Routine &&routine)
{
    static_assert(std::is_base_of_v<SaveOutcome, Result>);
    SaveOutcome earlier;
    try {
        earlier = earlierPress(press, rule.table, rule.cancellable, rule.reversible);
        if (earlier.byFirstPress && rule.waitingSince && rule.waitingSince()) {
            SaveOutcome other;
            other.firstBillNo = earlier.billNo;
            other.since = earlier.since;
            earlier = other;
        }
    } catch (const DbError &e) {
        throw failedSave(e, rule.table);
    }
    if (earlier.byFirstPress) {
        if (earlier.saved)
            noteStoredBill(earlier.billId, rule.table);
        Result answered;
        static_cast<SaveOutcome &>(answered) = earlier;
        answered.message = earlier.repeatNotice();
        return answered;
    }
    BillSave save(db, press);
    Result result;
    try {
        result = routine(save);
    } catch (const DbError &e) {
        const DbError named = failedSave(e, rule.table);
        if (earlier.firstBillNo.isEmpty())
            throw named;
        throw DbError(firstPressPrefix(earlier.firstBillNo, earlier.since) + named.message(), named.kind(),
                      named.detail(), named.hold());
    }
    if (save.stored()) {
        static_cast<SaveOutcome &>(result) = storedNow(earlier, result.billNo, save.billId());
        // Another bill took the number shown after the form showed it.
        if (const QString shown = press.number.trimmed();
            result.stored() == SaveOutcome::Stored::Now && !shown.isEmpty() && shown != result.billNo)
            result.shownNo = shown;
        noteStoredBill(save.billId(), rule.table);
        if (const QString notice = result.repeatNotice(); !notice.isEmpty())
            result.message =
                rule.reportKept && !result.message.isEmpty() ? notice + QLatin1Char('\n') + result.message : notice;
        return result;
    }
    result.saved = false;
    result.byFirstPress = false;
    if (!earlier.firstBillNo.isEmpty()) {
        result.firstBillNo = earlier.firstBillNo;
        result.since = earlier.since;
        if (!result.message.isEmpty())
            result.message = firstPressPrefix(earlier.firstBillNo, earlier.since) + result.message;
    }
    return result;
}

} // namespace okv
