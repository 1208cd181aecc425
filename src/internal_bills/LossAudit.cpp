#include "LossAudit.h"

#include "AuditLines.h"
#include "GoodsPicker.h"
#include "GoodsStock.h"
#include "InternalBillPrint.h"
#include "Pinyin.h"
#include "PostingLines.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

#include <QSet>
#include <optional>

namespace okv::internal {

namespace {

const QString pendingState = QStringLiteral("待审核");
const QString lossWord = QStringLiteral("货品报损");

QString numText(const QVariant &v)
{
    return v.isNull() ? QString() : picker::numberText(v.toDouble());
}

const QString reportColumns = QStringLiteral("ID, 单据编号, 日期, 报损部门, 开单员, 金额合计, 部门编号, 复核员, 摘要, 流水号, 财务");

// The report on the current row of a select of reportColumns.
LossReport reportAt(const Sql &q)
{
    LossReport r;
    r.id = q.text(0);
    r.billNo = q.text(1);
    r.date = q.text(2);
    r.department = q.text(3);
    r.clerk = q.text(4);
    r.total = numText(q.value(5));
    r.deptCode = q.text(6);
    r.checker = q.text(7);
    r.remark = q.text(8);
    r.rowKey = q.text(9);
    r.finance = q.text(10);
    return r;
}

QList<LossReport> readReports(Sql &q)
{
    QList<LossReport> reports;
    while (q.next())
        reports << reportAt(q);
    return reports;
}

class Refusal {
public:
    explicit Refusal(QString message) : text(std::move(message)) {}
    QString text;
};

// A stored line, its goods key trimmed, with its rows in the approval's GoodsStock.
struct Line : lines::StoredLine {
    GoodsKey own() const { return {no, name, location}; }
    GoodsKey loss() const { return {no.trimmed(), name.trimmed(), lossLocation}; }
    int ownRow = -1;  // in the approval's GoodsStock
    int lossRow = -1;
};

class Approval {
public:
    Approval(const QSqlDatabase &db, const LossApproval &a) : m_db(db), m_in(a) {}

    LossApprovalResult run()
    {
        LossApprovalResult result;
        try {
            // Refused before anything is read or written.
            m_date = BillDate::read(m_in.date, QStringLiteral("审核日期"));
            // A transaction that the server ends for a deadlock runs again
            // from the stored report.
            transact(m_db, [&] {
                // Nothing of an attempt that the server ended is kept: its
                // goods rows, lines and created rows go with it.
                GoodsStock goods(m_db, true);
                m_goods = &goods;
                m_lines.clear();
                m_creators.clear();
                readHeader();
                readLines();
                // Locks in the order every posting takes them: goods rows by
                // key, missing rows created, then numbers and ledger headers.
                readGoods();
                checkStock();
                createLossRows(plannedLossRows());
                result.outLedgerNo = writeHeader(LedgerKind::Out, QString());
                result.inLedgerNo = writeHeader(LedgerKind::In, m_in.billId);
                postLines();
                markApproved();
            });
            result.approved = true;
            result.message = lossApprovedText;
        } catch (const Refusal &r) {
            result = LossApprovalResult{};
            result.message = r.text;
        } catch (const lines::Refusal &r) {
            result = LossApprovalResult{};
            result.message = r.text;
        } catch (const AuditBillRefused &r) {
            result = LossApprovalResult{};
            result.message = r.message();
        }
        return result;
    }

private:
    // The report's state is read again under lock: an approval or a cancel
    // from another workstation since the list was loaded wins.
    void readHeader()
    {
        const LossReport r = lockPendingLossReport(m_db, m_in.billId);
        m_billNo = lines::storedText(r.billNo);
        nameTransactionBill(m_db, m_billNo, BillAction::Approval);
        m_department = lines::storedText(r.department);
        m_deptCode = lines::storedText(r.deptCode);
        m_remark = lines::storedText(r.remark);
    }

    void readLines()
    {
        for (const lines::StoredLine &stored : lines::readStoredLines(m_db, QStringLiteral("货品报损明细"), m_in.billId)) {
            Line l{stored};
            // A goods key is looked up and written without blanks around it.
            l.no = l.no.trimmed();
            l.name = l.name.trimmed();
            l.location = l.location.trimmed();
            m_lines << l;
        }
        if (m_lines.isEmpty())
            throw Refusal(lossNoLinesText);
    }

    // Every goods row the approval may touch, locked.
    void readGoods()
    {
        for (Line &l : m_lines) {
            l.ownRow = m_goods->add(l.own());
            l.lossRow = m_goods->add(l.loss());
        }
        m_goods->load();
    }

    // All lines that take from one goods row together, against its stock; a
    // missing row has none.
    void checkStock() const
    {
        QList<GoodsStock::Take> takes;
        for (const Line &l : m_lines)
            takes << GoodsStock::Take{l.ownRow, l.quantity};
        if (const qsizetype at = m_goods->firstShortTake(takes, GoodsStock::Tally::Whole); at >= 0)
            throw Refusal(lossShortageText(m_lines.at(at).no.trimmed(), m_lines.at(at).name.trimmed()));
    }

    // The receiving side's header takes the report's ID (`id`), as it always has.
    QString writeHeader(LedgerKind kind, const QString &id)
    {
        const WrittenLedger written =
            LedgerWriter(m_db).writeHeader({.kind = kind,
                                            .date = *m_date,
                                            .cause = lossWord,
                                            .billNo = m_billNo,
                                            .billId = m_in.billId,
                                            .madeBy = m_in.auditor,
                                            .auditor = m_in.auditor,
                                            .remark = m_remark,
                                            .party = m_department,
                                            .partyCode = m_deptCode,
                                            .contact = QStringLiteral(""),
                                            .phone = QStringLiteral(""),
                                            .id = id});
        (kind == LedgerKind::Out ? m_outLedger : m_inLedger) = written;
        return written.billNo;
    }

    // A line moves stock only from a goods row that has some left when its
    // turn comes.
    static bool moves(bool found, double stock) { return found && stock > 0; }

    // The lines that create the 报损仓 row of their goods: the first line
    // that moves stock to a row missing there, found by walking the lines as
    // postLines() does.
    QList<const Line *> plannedLossRows() const
    {
        QList<bool> found;
        QList<double> stock;
        for (int i = 0; i < m_goods->size(); ++i) {
            found << m_goods->row(i).found;
            stock << m_goods->row(i).stock;
        }
        QList<const Line *> creators;
        for (const Line &l : m_lines) {
            if (!moves(found.at(l.ownRow), stock.at(l.ownRow)))
                continue;
            stock[l.ownRow] = addStock(stock.at(l.ownRow), -l.quantity);
            if (found.at(l.lossRow)) {
                stock[l.lossRow] = addStock(stock.at(l.lossRow), l.quantity);
                continue;
            }
            creators << &l;
            found[l.lossRow] = true;
            stock[l.lossRow] = addStock(0.0, l.quantity);
        }
        return creators;
    }

    // The goods' first loss: a goods row at 报损仓 holding the line's
    // quantities. One created meanwhile by another workstation is read
    // again, locked, for its lines to add to.
    void createLossRows(const QList<const Line *> &creators)
    {
        if (creators.isEmpty())
            return;
        QList<std::pair<int, NewGoods>> rows;
        for (const Line *l : creators) {
            const GoodsRow &source = m_goods->row(l->ownRow);
            NewGoods n;
            n.spec = l->spec;
            n.unit = l->unit;
            n.auxUnit = l->auxUnit;
            n.barcode = l->barcode;
            n.supplier = l->supplier;
            n.category = l->category;
            n.goodsId = source.goodsId;
            n.mnemonic = ChnToPY(l->name.trimmed());
            n.stock = l->quantity;
            n.auxStock = l->auxQuantity;
            n.price = l->price;
            // Without an auxiliary quantity there is no ratio to derive; the
            // line's own, or its goods row's, stands.
            n.ratio = lineRatio(l->quantity, l->auxQuantity, l->ratio ? l->ratio : source.ratio);
            n.alert = l->quantity;
            rows << std::pair{l->lossRow, n};
        }
        const QList<bool> created = m_goods->create(rows);
        for (qsizetype i = 0; i < creators.size(); ++i) {
            if (created.at(i))
                m_creators.insert(creators.at(i));
            else if (!m_goods->row(creators.at(i)->lossRow).found)
                throw DbError(QStringLiteral("货品目录中找不到报损仓的货品：%1").arg(creators.at(i)->no));
        }
    }

    void postLines()
    {
        RowUpdater lineStock(m_db, QStringLiteral("货品报损明细"), QStringLiteral("流水号"),
                             {{QStringLiteral("结存"), QStringLiteral("double precision")},
                              {QStringLiteral("原有库存数量"), QStringLiteral("double precision")},
                              {QStringLiteral("辅助库存结存"), QStringLiteral("double precision")},
                              {QStringLiteral("原有辅助数量"), QStringLiteral("double precision")},
                              {QStringLiteral("拼音码"), QStringLiteral("text")}});
        LedgerWriter ledger(m_db);
        // A 报损仓 row made for a later line is not there yet for the lines
        // before it, as plannedLossRows() walked them: its ledger starts
        // with the line that made it.
        QSet<int> notYet;
        for (const Line *l : std::as_const(m_creators))
            notYet.insert(l->lossRow);

        for (const Line &l : std::as_const(m_lines)) {
            const GoodsRow &g = m_goods->row(l.ownRow);
            // Nothing to take from an empty row (a line of quantity 0 there passed the check).
            if (!moves(g.found, g.stock) || notYet.contains(l.ownRow))
                continue;
            const StockChange out = m_goods->apply(l.ownRow, -l.quantity, -l.auxQuantity);
            lineStock.add(l.rowKey, {out.after, out.before, out.auxAfter, out.auxBefore, g.mnemonic});
            ledger.add(*m_outLedger, lines::ledgerLine(l, l.location, out, g.mnemonic, l.ratio));

            // The walk of plannedLossRows() created every row missing here.
            if (!m_goods->row(l.lossRow).found)
                createLossRows({&l});
            StockChange in;
            if (m_creators.contains(&l)) {
                in = {0.0, m_goods->row(l.lossRow).stock, 0.0, m_goods->row(l.lossRow).auxStock};
                notYet.remove(l.lossRow);
            } else {
                in = m_goods->apply(l.lossRow, l.quantity, l.auxQuantity);
            }
            const GoodsRow &loss = m_goods->row(l.lossRow);
            ledger.add(*m_inLedger, lines::ledgerLine(l, lossLocation, in, loss.mnemonic, loss.ratio));
        }
        m_goods->flush();
        lineStock.flush();
        ledger.flush();
    }

    void markApproved()
    {
        const int changed = execute(m_db,
                                    QStringLiteral("update 货品报损单 set 审核人 = :auditor, 审核日期 = :date, 当前状态 = '已审核' "
                                                   "where ID = :id and 当前状态 = :pending"),
                                    {{"auditor", m_in.auditor},
                                     {"date", m_date->text()},
                                     {"id", m_in.billId},
                                     {"pending", pendingState}});
        if (changed == 0)
            throw Refusal(lossNotPendingText);
    }

    QSqlDatabase m_db;
    std::optional<BillDate> m_date; // 审核日期, read before anything is stored
    const LossApproval &m_in;
    QString m_billNo, m_department, m_deptCode, m_remark;
    std::optional<WrittenLedger> m_outLedger;
    std::optional<WrittenLedger> m_inLedger;
    QList<Line> m_lines;
    QSet<const Line *> m_creators; // lines that created their 报损仓 row
    GoodsStock *m_goods = nullptr;  // of the current run of the transaction
};

QString sumText(const QSqlDatabase &db, const char *column, const QString &billId)
{
    const QVariant v = scalar(db, QStringLiteral("select sum(%1) from 货品报损明细 where ID = :id").arg(QString::fromUtf8(column)),
                              {{"id", billId}});
    return picker::numberText(v.isNull() ? 0.0 : v.toDouble());
}

} // namespace

QString lossShortageText(const QString &no, const QString &name)
{
    return stockShortageText(no, name);
}

QList<LossReport> pendingLossReports(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select %1 from 货品报损单 where 当前状态 = :state order by 日期 desc, 流水号 desc").arg(reportColumns));
    q.exec({{"state", pendingState}});
    return readReports(q);
}

QList<LossReport> pendingLossReportsByEntry(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select %1 from 货品报损单 where 当前状态 = :state order by 流水号").arg(reportColumns));
    q.exec({{"state", pendingState}});
    return readReports(q);
}

QList<LossReport> searchLossReports(const QSqlDatabase &db, LossSearch mode, const QString &text,
                                    const QString &from, const QString &to)
{
    QString column;
    switch (mode) {
    case LossSearch::ByBillNo: column = QStringLiteral("单据编号"); break;
    case LossSearch::ByDepartment: column = QStringLiteral("报损部门"); break;
    case LossSearch::ByClerk: column = QStringLiteral("开单员"); break;
    case LossSearch::All: break;
    }
    const bool filtered = !column.isEmpty() && !text.isEmpty();
    QString statement = QStringLiteral("select %1 from 货品报损单 where 当前状态 = :state").arg(reportColumns);
    if (filtered)
        statement += QStringLiteral(" and ") + dialect::likeClause(db, column, QStringLiteral(":text"));
    statement += QStringLiteral(" and 日期 between :d1 and :d2 order by 日期 desc, 流水号 desc");
    Sql q(db, statement);
    q.bind({{"state", pendingState}, {"d1", from}, {"d2", to}});
    if (filtered)
        q.bind("text", dialect::containsPattern(text));
    q.exec();
    return readReports(q);
}

QList<LossLine> lossLines(const QSqlDatabase &db, const QString &billId)
{
    Sql q(db, QStringLiteral("select ID, 流水号, 编号, 名称, 规格, 单位, 数量, 单价, 金额, 仓位, 供应商, 类别, 辅助数量, 辅助单位 "
                             "from 货品报损明细 where ID = :id order by 流水号"));
    q.exec({{"id", billId}});
    QList<LossLine> lines;
    while (q.next()) {
        LossLine l;
        l.id = q.text(0);
        l.rowKey = q.text(1);
        l.no = q.text(2);
        l.name = q.text(3);
        l.spec = q.text(4);
        l.unit = q.text(5);
        l.quantity = numText(q.value(6));
        l.price = numText(q.value(7));
        l.amount = numText(q.value(8));
        l.location = q.text(9);
        l.supplier = q.text(10);
        l.category = q.text(11);
        l.auxQuantity = numText(q.value(12));
        l.auxUnit = q.text(13);
        lines << l;
    }
    return lines;
}

LossReport lockPendingLossReport(const QSqlDatabase &db, const QString &billId)
{
    Sql q(db, QStringLiteral("select %1, 当前状态 from 货品报损单 where ID = :id").arg(reportColumns)
                  + dialect::forUpdate(db));
    q.exec({{"id", billId}});
    if (!q.next() || q.text(11) != pendingState)
        throw AuditBillRefused(lossNotPendingText);
    return reportAt(q);
}

bool lossReportPending(const QSqlDatabase &db, const QString &billId)
{
    return scalar(db, QStringLiteral("select 当前状态 from 货品报损单 where ID = :id"), {{"id", billId}}).toString()
        == pendingState;
}

void registerLossReportGuard()
{
    setAuditBillGuard(4, [](const QSqlDatabase &db, const QString &billId) { lockPendingLossReport(db, billId); });
}

double recomputeLossTotal(const QSqlDatabase &db, const QString &billId)
{
    return transact(db, [&] {
        lockPendingLossReport(db, billId);
        const QVariant sum = scalar(db, QStringLiteral("select sum(金额) from 货品报损明细 where ID = :id"), {{"id", billId}});
        const double total = round4(sum.isNull() ? 0.0 : sum.toDouble());
        execute(db, QStringLiteral("update 货品报损单 set 金额合计 = :total where ID = :id"), {{"total", total}, {"id", billId}});
        return total;
    });
}

int deleteLossLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey)
{
    return transact(db, [&] {
        lockPendingLossReport(db, billId);
        return execute(db, QStringLiteral("delete from 货品报损明细 where 流水号 = :k and ID = :id"),
                       {{"k", rowKey.toLongLong()}, {"id", billId}});
    });
}

bool cancelLossReport(const QSqlDatabase &db, const QString &rowKey)
{
    return executeWrite(db, QStringLiteral("update 货品报损单 set 当前状态 = '取消' where 流水号 = :k and 当前状态 = :pending"),
                        {{"k", rowKey.toLongLong()}, {"pending", pendingState}})
        > 0;
}

LossApprovalResult approveLossReport(const QSqlDatabase &db, const LossApproval &approval)
{
    return Approval(db, approval).run();
}

report::Report lossReportPrint(const QSqlDatabase &db, const QString &billId)
{
    PrintHeader h;
    h.title = QStringLiteral("公司货品报损单");
    {
        Sql q(db, QStringLiteral("select 单据编号, 日期, 报损部门, 摘要, 财务, 开单员 from 货品报损单 where ID = :id"));
        q.exec({{"id", billId}});
        if (!q.next())
            throw DbError(QStringLiteral("找不到报损单：%1").arg(billId));
        h.billNo = q.text(0);
        h.date = q.text(1);
        h.partner = q.text(2);
        h.remark = q.text(3);
        // The signature lines: 报损部门, 财务 and, as 负责人, the clerk.
        h.people.insert(QStringLiteral("ComboBox5"), q.text(2));
        h.people.insert(QStringLiteral("ComboBox9"), q.text(4));
        h.people.insert(QStringLiteral("ComboBox2"), q.text(5));
    }
    h.totalAmount = sumText(db, "金额", billId);
    h.totalQuantity = sumText(db, "数量", billId);
    h.totalAuxQuantity = sumText(db, "辅助数量", billId);
    const QList<PrintLine> lines = storedPrintLines(db, 4, billId);
    return buildInternalBillReport(4, h, lines);
}

} // namespace okv::internal
