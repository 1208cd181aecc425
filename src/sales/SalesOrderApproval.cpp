#include "SalesOrderApproval.h"

#include "AuditLines.h"
#include "BillLines.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "PostingLines.h"
#include "SalesBills.h"
#include "platform/db/BulkSql.h"
#include "platform/db/Dialect.h"

#include <QHash>
#include <QList>

namespace okv::sales {

namespace {

using okv::lines::Refusal;
using okv::lines::StoredLine;

const QString pending = QStringLiteral("待审核");
const QString approved = QStringLiteral("已审核");
const QString cancelled = QStringLiteral("取消");

using okv::lines::storedText;

// The columns of the order that its sales bill copies, in this order after
// 流水号, 单据编号 and 当前状态 in the locking read.
const QStringList copiedColumns{
    QStringLiteral("应收款"), QStringLiteral("实收款"), QStringLiteral("购买单位"), QStringLiteral("联系电话"),
    QStringLiteral("联系人"), QStringLiteral("地址"), QStringLiteral("备注"), QStringLiteral("经办人"),
    QStringLiteral("客户折扣"), QStringLiteral("单位编号"), QStringLiteral("销售单位"), QStringLiteral("销售单位编号"),
    QStringLiteral("送货员"), QStringLiteral("发货员"), QStringLiteral("复核员"), QStringLiteral("开票员"),
    QStringLiteral("发票号码"), QStringLiteral("开票金额"), QStringLiteral("开票日期")};
const QStringList numberColumns{QStringLiteral("应收款"), QStringLiteral("实收款"), QStringLiteral("客户折扣"),
                                QStringLiteral("开票金额")};

struct Order {
    LockedOrder locked;
    QHash<QString, QVariant> values; // by column of copiedColumns
    QString value(const char *column) const { return storedText(values.value(QString::fromUtf8(column))); }
};

std::optional<Order> lockOrder(const QSqlDatabase &db, const QString &orderId, QString *refusal)
{
    *refusal = orderNotPendingText;
    if (orderId.isEmpty())
        return std::nullopt;
    // An approval, a cancel or a delete at another workstation since the list
    // was read wins.
    // On PostgreSQL one round trip, as the other statements of the approval.
    BulkSql q(db, QStringLiteral("select 流水号, 单据编号, 当前状态, %1 from 销售订单 where ID = ? order by 流水号")
                          .arg(copiedColumns.join(QStringLiteral(", ")))
                      + dialect::forUpdate(db));
    q.exec({orderId});
    if (!q.next()) {
        *refusal = orderGoneText;
        return std::nullopt;
    }
    if (q.text(2) != pending)
        return std::nullopt;
    Order o;
    o.locked.rowKey = q.value(0).toLongLong();
    o.locked.billNo = storedText(q.value(1));
    for (qsizetype i = 0; i < copiedColumns.size(); ++i)
        o.values.insert(copiedColumns.at(i), q.value(int(3 + i)));
    return o;
}

// The sales line columns of a stored order line: 折扣 and 折后金额 as stored,
// 成本价 0 when it has none.
QList<QVariant> saleExtrasOf(const StoredLine &l)
{
    const QVariant cost = l.extras.at(2);
    return {l.extras.at(0), l.extras.at(1), cost.isNull() ? QVariant(0.0) : cost};
}

class Approval {
public:
    Approval(const QSqlDatabase &db, const OrderApproval &a) : m_db(db), m_in(a) {}

    OrderApprovalResult run()
    {
        OrderApprovalResult result;
        try {
            // Refused before anything is read or written.
            m_owed = okv::lines::fieldAmount(m_in.owed, QStringLiteral("挂账金额"), 0.0);
            // A transaction that the server ends for a deadlock runs again
            // from the stored order.
            transact(m_db, [&] {
                result = OrderApprovalResult{};
                const QDateTime now = utcNow().toLocalTime();
                m_today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
                m_time = now.toString(QStringLiteral("hh:mm:ss"));
                QString refusal;
                std::optional<Order> order = lockOrder(m_db, m_in.orderId, &refusal);
                if (!order)
                    throw Refusal{refusal};
                m_order = *order;
                nameTransactionBill(m_db, m_order.locked.billNo, BillAction::Approval);
                m_lines = okv::lines::readStoredLines(m_db, orderLineTable, m_in.orderId, saleLineColumns());
                // Locks in the order every posting takes them: goods rows by
                // key, then numbers and ledger headers.
                GoodsStock goods(m_db, true);
                m_goods = &goods;
                m_goodsOf = okv::lines::loadGoodsOf(*m_goods, m_lines);
                // The refusal names the first line of the goods row.
                okv::lines::checkStoredLinesStock(*m_goods, m_lines, m_goodsOf);
                const QString number = nextSaleNumber(m_db, DirectSale);
                result.ledgerNo = writeLedgerHeader(number);
                result.postedLines = postLines();
                markApproved();
                // A number stored meanwhile is raised; the ledger header then names it.
                result.billNo = insertBill(number);
            });
            result.approved = true;
            result.billId = m_in.orderId;
            result.message = orderApprovedText;
        } catch (const Refusal &r) {
            result = OrderApprovalResult{};
            result.message = r.text;
        }
        return result;
    }

private:
    QString writeLedgerHeader(const QString &billNo)
    {
        // Dated the day of approval.
        LedgerHeader h = saleLedgerHeader(false, BillDate::of(QDate::fromString(m_today, QStringLiteral("yyyy-MM-dd"))));
        h.billNo = billNo;
        h.billId = m_in.orderId;
        h.madeBy = h.auditor = QStringLiteral("");
        h.remark = m_order.value("备注");
        h.party = m_order.value("购买单位");
        h.partyCode = m_order.value("单位编号");
        h.contact = m_order.value("联系人");
        h.phone = m_order.value("联系电话");
        h.department = m_order.value("销售单位");
        m_ledger = LedgerWriter(m_db).writeHeader(h);
        return m_ledger->billNo;
    }

    // Returns the lines posted.
    int postLines()
    {
        okv::lines::PostedLineWriter writer(m_db, saleLineTable(DirectSale), m_in.orderId, *m_ledger,
                                            saleLineColumns());
        int posted = 0;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const StoredLine &l = m_lines.at(i);
            const int row = m_goodsOf.at(i);
            const std::optional<StockChange> out = okv::lines::takeStoredLine(*m_goods, row, l);
            if (!out)
                continue;
            // The ledger's 金额 is the line's 金额.
            writer.write(l, *out, m_goods->row(row).mnemonic, {saleExtrasOf(l), std::nullopt});
            ++posted;
        }
        m_goods->flush();
        writer.flush();
        return posted;
    }

    void markApproved()
    {
        BulkSql(m_db, QStringLiteral("update 销售订单 set 当前状态 = ?, 挂账金额 = ? where 流水号 = ?"))
            .exec({approved, m_owed, m_order.locked.rowKey});
    }

    // The sales bill: the order as it reads now, under its ID, dated today.
    QString insertBill(const QString &number)
    {
        QList<std::pair<QString, QVariant>> values;
        values << std::pair{QStringLiteral("日期"), QVariant(m_today)};
        for (const QString &c : copiedColumns) {
            const QVariant v = m_order.values.value(c);
            values << std::pair{c, numberColumns.contains(c) ? v : QVariant(storedText(v))};
        }
        values << std::pair{QStringLiteral("挂账金额"), QVariant(m_owed)}
               << std::pair{QStringLiteral("ID"), QVariant(m_in.orderId)}
               << std::pair{QStringLiteral("当前状态"), QVariant(approved)}
               << std::pair{QStringLiteral("单据类别"), QVariant(QStringLiteral("销售出库"))}
               << std::pair{QStringLiteral("时间"), QVariant(m_time)};
        return insertSaleHeader(m_db, saleHeaderTable(DirectSale), number, values, m_ledger->id);
    }

    QSqlDatabase m_db;
    const OrderApproval &m_in;
    double m_owed = 0.0;
    QString m_today, m_time;
    Order m_order;
    std::optional<WrittenLedger> m_ledger;
    QList<StoredLine> m_lines;
    QList<int> m_goodsOf;          // per line, its row in the GoodsStock
    GoodsStock *m_goods = nullptr; // of the current run of the transaction
};

} // namespace

std::optional<LockedOrder> lockPendingOrder(const QSqlDatabase &db, const QString &orderId, QString *refusal)
{
    QString why;
    const std::optional<Order> o = lockOrder(db, orderId, &why);
    if (refusal)
        *refusal = why;
    return o ? std::optional<LockedOrder>(o->locked) : std::nullopt;
}

OrderApprovalResult approveSalesOrder(const QSqlDatabase &db, const OrderApproval &approval)
{
    return Approval(db, approval).run();
}

bool cancelSalesOrder(const QSqlDatabase &db, const QString &orderId)
{
    return transact(db, [&] {
        QString refusal;
        const std::optional<LockedOrder> o = lockPendingOrder(db, orderId, &refusal);
        if (!o && refusal == orderGoneText)
            throw AuditBillRefused(refusal);
        if (!o)
            return false;
        execute(db, QStringLiteral("update 销售订单 set 当前状态 = :state where 流水号 = :k"),
                {{"state", cancelled}, {"k", o->rowKey}});
        return true;
    });
}

} // namespace okv::sales
