/*
 * Changes pending purchase returns: approval, cancel, line deletion and the totals that follow
 * from the lines. Each of these runs in a transaction and begins with lockPendingReturn;
 * cancelReturn answers a missing or no longer pending bill with false, the others go through
 * lockedOrThrow and get an exception. Approval keeps the state of one run in its members, where
 * each step finds what the earlier ones left: locked bill, lines, goods rows, ledger header. Its
 * steps therefore can't change places.
 */
#include "PurchaseReturns.h"

#include "AuditLines.h"
#include "BatchWrites.h"
#include "BillLines.h"
#include "GoodsStock.h"
#include "PostingLines.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

#include <QList>
#include <cmath>

namespace okv::purchasing {

namespace {

// Values of 当前状态: the first is what a bill is compared with, the next two are what approval and
// cancel write.
const QString pending = QStringLiteral("待审核");
const QString approved = QStringLiteral("已审核");
const QString cancelled = QStringLiteral("取消");
const QString returnWord = QStringLiteral("采购退货");

using okv::lines::Refusal;
using okv::lines::StoredLine;
using okv::lines::readStoredLines;
using okv::lines::storedText;

// An amount field: empty counts 0, anything else must be a number.
double amount(const QString &field, const QString &refusal)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Refusal{refusal};
    return round4(v);
}

// Inside the caller's transaction: the bill locked, refused when not pending.
LockedReturn lockedOrThrow(const QSqlDatabase &db, const QString &billId)
{
    // Throws instead of returning nothing, so the caller's transaction body is left at once and
    // none of its later statements runs.
    std::optional<LockedReturn> bill = lockPendingReturn(db, billId);
    if (!bill)
        throw AuditBillRefused(returnNotPendingText);
    return *bill;
}

// Inside the caller's transaction, the bill locked.
ReturnTotals rewriteTotals(const QSqlDatabase &db, const QString &billId, qlonglong billKey)
{
    // The sum over no lines is null in SQL, which counts as 0 below.
    const QVariant sum = scalar(db, QStringLiteral("select sum(金额) from 采购退货明细 where ID = :id"), {{"id", billId}});
    ReturnTotals t;
    t.total = round4(sum.isNull() ? 0.0 : sum.toDouble());
    // Received follows the total and owed keeps its 0, so amounts set earlier are overwritten.
    // With lines of 120 and 80 the bill gets 200, 200 and 0; once the 80 is deleted it gets 120,
    // 120 and 0.
    t.received = t.total;
    execute(db, QStringLiteral("update 采购退货单 set 合计应收 = :total, 实际收款 = :received, 挂账金额 = :owed where 流水号 = :k"),
            {{"total", t.total}, {"received", t.received}, {"owed", t.owed}, {"k", billKey}});
    return t;
}

// One approval from the typed fields to the result. It holds a reference to the ReturnApproval,
// which must outlive run().
class Approval {
public:
    Approval(const QSqlDatabase &db, const ReturnApproval &a) : m_db(db), m_in(a) {}

    ReturnApprovalResult run()
    {
        ReturnApprovalResult result;
        try {
            // Refused before anything is read or written.
            m_received = amount(m_in.received, receivedNotNumberText);
            m_owed = amount(m_in.owed, owedNotNumberText);
            m_date = BillDate::read(m_in.date, QStringLiteral("审核日期"));
            // A transaction that the server ends for a deadlock runs again
            // from the stored bill.
            transact(m_db, [&] {
                // Made inside the body, so a rerun starts from stock read afresh and not from what
                // the failed run had taken out. m_goods points to this local and is valid only
                // until the body ends.
                GoodsStock goods(m_db, true);
                m_goods = &goods;
                result.postedLines = 0;
                // Locked before the lines are read: deleteReturnLine takes the same lock, so it
                // can't remove a line between reading and posting.
                m_bill = lockedOrThrow(m_db, m_in.billId);
                nameTransactionBill(m_db, m_bill.billNo, BillAction::Approval);
                m_lines = readStoredLines(m_db, returnLineTable, m_in.billId);
                // Locks in the order every posting takes them: goods rows by
                // key, then numbers and ledger headers.
                m_goodsOf = okv::lines::loadGoodsOf(*m_goods, m_lines);
                // Looks at the whole bill before the first ledger row is written, while postLines
                // later takes the lines one by one.
                okv::lines::checkStoredLinesStock(*m_goods, m_lines, m_goodsOf);
                result.ledgerNo = writeHeader();
                result.postedLines = postLines();
                markApproved();
            });
            // Reached only when transact has returned without an exception.
            result.approved = true;
            result.message = returnApprovedText;
        } catch (const Refusal &r) {
            // The whole result is replaced, as ledger number and line count may already be filled
            // from a run that was rolled back.
            result = ReturnApprovalResult{};
            result.message = r.text;
        } catch (const AuditBillRefused &r) {
            result = ReturnApprovalResult{};
            result.message = r.message();
        }
        return result;
    }

private:
    QString writeHeader()
    {
        // The auditor stands both as maker and as auditor of the ledger entry. Supplier, code and
        // remark come from the locked row, not from the window.
        m_ledger = LedgerWriter(m_db).writeHeader({.kind = LedgerKind::Out,
                                                   .date = *m_date,
                                                   .cause = returnWord,
                                                   .billNo = m_bill.billNo,
                                                   .billId = m_in.billId,
                                                   .madeBy = storedText(m_in.auditor),
                                                   .auditor = storedText(m_in.auditor),
                                                   .remark = m_bill.remark,
                                                   .party = m_bill.supplier,
                                                   .partyCode = m_bill.supplierCode,
                                                   .contact = QStringLiteral(""),
                                                   .phone = QStringLiteral("")});
        return m_ledger->billNo;
    }

    // Returns the lines posted.
    int postLines()
    {
        // The order of these columns is the order of the values given to lineStock.add below:
        // stock after, stock before, auxiliary before, auxiliary after, mnemonic. With 50 in stock
        // and a line of 8, 结存 gets 42 and 原有库存数量 gets 50. Two values swapped would go unnoticed,
        // since the first four share one type.
        RowUpdater lineStock(m_db, returnLineTable, QStringLiteral("流水号"),
                             {{QStringLiteral("结存"), QStringLiteral("double precision")},
                              {QStringLiteral("原有库存数量"), QStringLiteral("double precision")},
                              {QStringLiteral("原有辅助数量"), QStringLiteral("double precision")},
                              {QStringLiteral("辅助库存结存"), QStringLiteral("double precision")},
                              {QStringLiteral("拼音码"), QStringLiteral("text")}});
        LedgerWriter ledger(m_db);
        int posted = 0;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const StoredLine &l = m_lines.at(i);
            // m_goodsOf runs parallel to m_lines, so both are read with the same index.
            const int row = m_goodsOf.at(i);
            // A line that takes nothing is passed over whole: no stock columns, no ledger line,
            // not counted. postedLines can thus be smaller than the number of lines.
            const std::optional<StockChange> out = okv::lines::takeStoredLine(*m_goods, row, l);
            if (!out)
                continue;
            const QString &mnemonic = m_goods->row(row).mnemonic;
            // By the line's own key: equal lines keep each its own posting.
            lineStock.add(l.rowKey, {out->after, out->before, out->auxBefore, out->auxAfter, mnemonic});
            // The ledger takes the line as stored, its key untrimmed.
            ledger.add(*m_ledger, okv::lines::ledgerLine(l, l.location, *out, mnemonic, l.ratio));
            ++posted;
        }
        // All three are flushed before markApproved and within the transaction; goods rows go
        // first, in keeping with the lock order described in run().
        m_goods->flush();
        lineStock.flush();
        ledger.flush();
        return posted;
    }

    // Writes the typed received and owed amounts over those rewriteTotals stored, and leaves 合计应收
    // as it is. The update needs no test of the state, because lockedOrThrow found the bill
    // pending in this same transaction and holds its row. The values fill the question marks by
    // position.
    void markApproved()
    {
        BulkSql(m_db, QStringLiteral("update 采购退货单 set 审核人 = ?, 审核日期 = ?, 当前状态 = ?, 实际收款 = ?, "
                                     "挂账金额 = ? where 流水号 = ?"))
            .exec({storedText(m_in.auditor), m_date->text(), approved, m_received, m_owed, m_bill.rowKey});
    }

    QSqlDatabase m_db;
    std::optional<BillDate> m_date; // 审核日期, read before anything is stored
    const ReturnApproval &m_in;
    double m_received = 0.0, m_owed = 0.0;
    // Filled anew by each run of the transaction, as are the ledger, the lines and their goods
    // rows.
    LockedReturn m_bill;
    std::optional<WrittenLedger> m_ledger;
    QList<StoredLine> m_lines;
    QList<int> m_goodsOf; // per line, its row in the GoodsStock
    GoodsStock *m_goods = nullptr; // of the current run of the transaction
};

} // namespace

std::optional<LockedReturn> lockPendingReturn(const QSqlDatabase &db, const QString &billId)
{
    // An empty ID is answered without a query.
    if (billId.isEmpty())
        return std::nullopt;
    // An approval or a cancel at another workstation since the list was read wins.
    // On PostgreSQL one round trip, as the other statements of the approval.
    BulkSql q(db, QStringLiteral("select 流水号, 单据编号, 备注, 供应商, 供应商编号, 当前状态 from 采购退货单 where ID = ?")
                      + dialect::forUpdate(db));
    q.exec({billId});
    // Column 5 is 当前状态. The state is tested here and not in the where clause, so a bill that is no
    // longer pending is locked as well, until the caller's transaction ends.
    if (!q.next() || q.text(5) != pending)
        return std::nullopt;
    LockedReturn r;
    r.rowKey = q.value(0).toLongLong();
    r.billNo = storedText(q.value(1));
    r.remark = storedText(q.value(2));
    r.supplier = storedText(q.value(3));
    r.supplierCode = storedText(q.value(4));
    return r;
}

void registerPurchaseReturnGuard()
{
    // The locked row is dropped, as only the exception matters to the guard. It opens no
    // transaction of its own.
    setAuditBillGuard(3, [](const QSqlDatabase &db, const QString &billId) { lockedOrThrow(db, billId); });
}

ReturnTotals recomputeReturnTotals(const QSqlDatabase &db, const QString &billId)
{
    // The lock is an argument of rewriteTotals and so is taken before the lines are summed.
    return transact(db, [&] { return rewriteTotals(db, billId, lockedOrThrow(db, billId).rowKey); });
}

int deleteReturnLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey)
{
    return transact(db, [&] {
        const LockedReturn r = lockedOrThrow(db, billId);
        // The ID in the condition keeps a key of another bill's line from deleting anything; the
        // result is then 0, and the totals are rewritten all the same.
        const int deleted = execute(db, QStringLiteral("delete from 采购退货明细 where 流水号 = :k and ID = :id"),
                                    {{"k", rowKey.toLongLong()}, {"id", billId}});
        rewriteTotals(db, billId, r.rowKey);
        return deleted;
    });
}

bool cancelReturn(const QSqlDatabase &db, const QString &billId)
{
    return transact(db, [&] {
        const std::optional<LockedReturn> r = lockPendingReturn(db, billId);
        // Leaves the body normally, without an exception, so the caller gets false and not an
        // error.
        if (!r)
            return false;
        execute(db, QStringLiteral("update 采购退货单 set 当前状态 = :state where 流水号 = :k"), {{"state", cancelled}, {"k", r->rowKey}});
        return true;
    });
}

ReturnApprovalResult approveReturn(const QSqlDatabase &db, const ReturnApproval &approval)
{
    return Approval(db, approval).run();
}

} // namespace okv::purchasing
