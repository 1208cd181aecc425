#include "RedInkReversal.h"

#include "GoodsReceipt.h"
#include "GoodsStock.h"
#include "InternalBills.h"
#include "LossAudit.h"
#include "Pinyin.h"
#include "PostingLines.h"
#include "PurchaseReturns.h"
#include "Reversal.h"
#include "ReversalLedger.h"
#include "SalesBills.h"
#include "StockLedger.h"
#include "TransferPosting.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <algorithm>

namespace okv::reversal {

namespace {

using okv::lines::StoredLine;

const QString &reversalWord = okv::reversalLedgerWord;

// Where a line's quantity goes when its bill is reversed.
struct Move {
    enum class At { Line, Fixed, HeaderColumn };
    bool returns = true; // back onto the goods row; otherwise taken off it, checked first
    At at = At::Line;    // the goods row at the line's own 仓位, a fixed one, or one the header names
    QString place;       // the fixed 仓位, or the header's column
};

const Move returned{true, Move::At::Line, {}};
const Move removed{false, Move::At::Line, {}};

// Header columns whose values fill the party fields of the reversal's ledger
// headers, as the bill's own posting filled them; empty: none.
struct Party {
    QString unit, unitCode, contact, phone, department;
    QString unitText{}; // 相关单位 where the posting wrote a fixed text
};

// A bill that a reversal flags, with what its lines' stock does.
struct Bill {
    QString header;
    QString lines;         // empty: a header only flagged
    QString remark;        // 备注 or 摘要
    QStringList money;     // set to 0
    QList<Move> moves;     // per line, in this order
    Party party;
    QString ledgerWord{};  // 引用类别 of the ledger headers that posted it
};

struct Kind {
    int reversalKind = 0;
    int billKind = 0;
    // The first is the bill the list shows: refused when reversed or gone.
    // Those after it are parts of it that may have been reversed on their own
    // meanwhile, and are then passed over, or deleted from their own list,
    // which takes the header only: their lines still move back.
    QList<Bill> bills;
};

// The internal bills' tables and party columns are those their posting uses.
Bill internalBill(int billKind)
{
    const okv::internal::KindInfo *info = okv::internal::kindInfo(billKind);
    const auto column = [info](const char *control) {
        for (const okv::internal::HeaderColumn &c : info->partyColumns)
            if (c.control == QLatin1String(control))
                return c.column;
        return QString();
    };
    Bill b;
    b.header = info->headerTable;
    b.lines = info->lineTable;
    b.remark = QStringLiteral("摘要");
    b.money = {QStringLiteral("金额合计")};
    switch (info->direction) {
    case okv::internal::Direction::Out: b.moves = {returned}; break;
    case okv::internal::Direction::In: b.moves = {removed}; break;
    // The loss audit took the stock off the line's 仓位 and put it on 报损仓.
    case okv::internal::Direction::None:
        b.moves = {returned, {false, Move::At::Fixed, okv::internal::lossLocation}};
        break;
    }
    b.party = {column("ComboBox5"), column("Edit8"), column("Edit4"), {}, {}};
    b.ledgerWord = info->ledgerWord;
    return b;
}

const QList<Kind> &kinds()
{
    static const QList<Kind> table = [] {
        using okv::sales::saleHeaderTable;
        using okv::sales::saleLineTable;
        const Party supplier{QStringLiteral("供应商"), QStringLiteral("供应商编号"), {}, {}, {}};
        const auto customer = [](const char *unit) {
            return Party{QString::fromUtf8(unit), QStringLiteral("单位编号"), QStringLiteral("联系人"),
                         QStringLiteral("联系电话"), QStringLiteral("销售单位")};
        };
        QList<Kind> k;
        k << Kind{1, 0, {{okv::purchasing::receiptTable, okv::purchasing::receiptLineTable, QStringLiteral("备注"),
                          {QStringLiteral("合计应付"), QStringLiteral("实际付款"), QStringLiteral("挂账金额")},
                          {removed}, supplier}}};
        k << Kind{2, 0, {{okv::purchasing::returnTable, okv::purchasing::returnLineTable, QStringLiteral("备注"),
                          {QStringLiteral("合计应收"), QStringLiteral("实际收款"), QStringLiteral("挂账金额")},
                          {returned}, supplier}}};
        for (int billKind = 1; billKind <= 7; ++billKind)
            k << Kind{3, billKind, {internalBill(billKind)}};
        k << Kind{4, 0, {{saleHeaderTable(okv::sales::DirectSale), saleLineTable(okv::sales::DirectSale),
                          QStringLiteral("备注"),
                          {QStringLiteral("应收款"), QStringLiteral("实收款"), QStringLiteral("开票金额"),
                           QStringLiteral("挂账金额")},
                          {returned}, customer("购买单位")}}};
        k << Kind{5, 0, {{saleHeaderTable(okv::sales::SaleReturn), saleLineTable(okv::sales::SaleReturn),
                          QStringLiteral("备注"),
                          {QStringLiteral("应退款"), QStringLiteral("实退款"), QStringLiteral("挂账金额")},
                          {removed}, customer("退回单位")}}};
        // A workshop transfer moved its lines in and out again through the
        // requisition and the receipt saved under its ID: the requisition's
        // stock comes back first, so that the receipt's removal is checked
        // against the stock as it was before the transfer.
        const Bill transfer{okv::transfers::workshopTransferTable, {}, QStringLiteral("摘要"),
                            {QStringLiteral("金额合计")}, {}, {}};
        k << Kind{6, 0, {transfer, internalBill(1), internalBill(2)}};
        // A warehouse transfer moved each line from 调出仓位 to 调入仓位.
        k << Kind{7, 0, {{okv::transfers::warehouseTransferTable, okv::transfers::warehouseTransferLineTable,
                          QStringLiteral("摘要"), {QStringLiteral("金额合计")},
                          {{false, Move::At::HeaderColumn, QStringLiteral("调入仓位")},
                           {true, Move::At::HeaderColumn, QStringLiteral("调出仓位")}},
                          {{}, {}, {}, {}, {}, QStringLiteral("公司内部货品调拨")}}}};
        return k;
    }();
    return table;
}

const Kind *kindOf(int reversalKind, int billKind)
{
    for (const Kind &k : kinds())
        if (k.reversalKind == reversalKind && (reversalKind != 3 || k.billKind == billKind))
            return &k;
    return nullptr;
}

using okv::lines::storedText;

// A bill locked for the reversal, with its lines.
struct Locked {
    const Bill *bill = nullptr;
    QString billNo;
    QHash<QString, QString> values; // the party and location columns read
    QList<StoredLine> lines;
    QString value(const QString &column) const { return column.isEmpty() ? QStringLiteral("") : storedText(values.value(column)); }
};

// One line's quantity moving one goods row.
struct Step {
    int bill = 0; // in the locked bills
    int line = 0;
    int row = 0; // in the GoodsStock
    bool returns = true;
};

class Reversal {
public:
    Reversal(const QSqlDatabase &db, const Kind &kind, const ReversalOrder &order)
        : m_db(db), m_kind(kind), m_order(order)
    {
    }

    ReversalResult run()
    {
        ReversalResult result;
        try {
            // Refused before anything is read or written.
            m_date = BillDate::read(m_order.date, QStringLiteral("日期"));
            // A transaction that the server ends for a deadlock runs again
            // from the stored bill.
            transact(m_db, [&] {
                GoodsStock goods(m_db, true);
                m_goods = &goods;
                LedgerWriter ledger(m_db);
                m_ledger = &ledger;
                m_bills.clear();
                m_steps.clear();
                lockBills();
                // Locks in the order every posting takes them: goods rows by
                // key, missing rows created, then numbers and ledger headers.
                planSteps();
                checkStock();
                createMissingRows();
                post(true);
                post(false);
                m_goods->flush();
                flagBills();
            });
        } catch (const okv::lines::Refusal &r) {
            result.message = r.text;
            return result;
        }
        result.done = true;
        result.message = reversalDoneText;
        return result;
    }

private:
    // Each bill's header read again under a row lock: a reversal at another
    // workstation, or a delete, since the list was loaded wins.
    void lockBills()
    {
        for (qsizetype i = 0; i < m_kind.bills.size(); ++i) {
            const Bill &bill = m_kind.bills.at(i);
            QStringList columns;
            for (const QString &c : {bill.party.unit, bill.party.unitCode, bill.party.contact, bill.party.phone,
                                     bill.party.department})
                if (!c.isEmpty())
                    columns << c;
            for (const Move &m : bill.moves)
                if (m.at == Move::At::HeaderColumn)
                    columns << m.place;
            Sql q(m_db, QStringLiteral("select 单据编号, 是否红冲%1 from %2 where ID = :id order by 流水号")
                                .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", ")),
                                     bill.header)
                            + dialect::forUpdate(m_db));
            q.exec({{"id", m_order.billId}});
            const bool first = i == 0;
            Locked l;
            l.bill = &bill;
            if (!q.next()) {
                if (first)
                    throw okv::lines::Refusal{reversedBillGoneText};
                // A part whose header was deleted from its list keeps its
                // lines: they move back unless its ledger says it was reversed.
                if (!readPostingLedger(l))
                    continue;
            } else {
                if (q.value(1).toInt() != 0) {
                    if (first)
                        throw okv::lines::Refusal{okv::reversal::refusalText(m_kind.reversalKind)};
                    continue;
                }
                l.billNo = storedText(q.text(0));
                for (qsizetype c = 0; c < columns.size(); ++c)
                    l.values.insert(columns.at(c), q.value(int(2 + c)).isNull() ? QString() : q.text(int(2 + c)));
            }
            if (!bill.lines.isEmpty())
                l.lines = okv::lines::readStoredLines(m_db, bill.lines, m_order.billId);
            nameTransactionBill(m_db, l.billNo, BillAction::Reversal);
            m_bills << l;
        }
    }

    // The number and party of a part without header, from the ledger header
    // that posted it; false when that one is flagged.
    bool readPostingLedger(Locked &l) const
    {
        Sql q(m_db, QStringLiteral("select 引用单号, 是否红冲, 相关单位, 单位编号 from 出入库单 "
                                   "where 引用ID = :id and 引用类别 = :word order by 流水号"));
        q.exec({{"id", m_order.billId}, {"word", l.bill->ledgerWord}});
        if (!q.next())
            return true;
        if (q.value(1).toInt() != 0)
            return false;
        l.billNo = storedText(q.text(0));
        const Party &p = l.bill->party;
        if (!p.unit.isEmpty())
            l.values.insert(p.unit, storedText(q.text(2)));
        if (!p.unitCode.isEmpty())
            l.values.insert(p.unitCode, storedText(q.text(3)));
        return true;
    }

    QString locationOf(const Move &m, const Locked &bill, const StoredLine &line) const
    {
        switch (m.at) {
        case Move::At::Line: return line.location;
        case Move::At::Fixed: return m.place;
        case Move::At::HeaderColumn: return bill.value(m.place);
        }
        return QString();
    }

    // Every goods row the lines move, by its trimmed key, read and locked.
    void planSteps()
    {
        for (qsizetype b = 0; b < m_bills.size(); ++b) {
            const Locked &bill = m_bills.at(b);
            for (const Move &m : bill.bill->moves)
                for (qsizetype i = 0; i < bill.lines.size(); ++i) {
                    const StoredLine &l = bill.lines.at(i);
                    const int row = m_goods->add({l.no, l.name, locationOf(m, bill, l)});
                    m_steps << Step{int(b), int(i), row, m.returns};
                }
        }
        m_goods->load();
    }

    const StoredLine &lineOf(const Step &s) const { return m_bills.at(s.bill).lines.at(s.line); }

    // All that the reversal takes off one goods row together, against its
    // stock and what the reversal returns to it; a missing row holds nothing.
    void checkStock() const
    {
        // The removals first, so that a short row names its first removing line.
        QList<const Step *> ordered;
        QList<GoodsStock::Take> takes;
        QList<bool> returnedTo(m_goods->size(), false);
        QList<double> taken(m_goods->size(), 0.0);
        for (const Step &s : m_steps) {
            if (s.returns) {
                returnedTo[s.row] = true;
                continue;
            }
            takes << GoodsStock::Take{s.row, lineOf(s).quantity};
            taken[s.row] = addStock(taken.at(s.row), lineOf(s).quantity);
            ordered << &s;
        }
        const qsizetype removals = ordered.size();
        for (const Step &s : m_steps)
            if (s.returns) {
                takes << GoodsStock::Take{s.row, -lineOf(s).quantity};
                ordered << &s;
            }
        qsizetype at = m_goods->firstShortTake(takes, GoodsStock::Tally::Whole);
        // Nothing can be taken off a row that is not there, whatever the sign.
        for (qsizetype i = 0; at < 0 && i < removals; ++i) {
            const int row = ordered.at(i)->row;
            if (!m_goods->row(row).found && !returnedTo.at(row) && taken.at(row) != 0)
                at = i;
        }
        if (at < 0)
            return;
        const StoredLine &l = lineOf(*ordered.at(at));
        throw okv::lines::Refusal{stockShortageText(l.no.trimmed(), l.name)};
    }

    // A goods row that stock is returned to and that is gone is created again
    // from the first line returning to it, empty; the returns then fill it.
    void createMissingRows()
    {
        QList<std::pair<int, NewGoods>> rows;
        QList<bool> planned(m_goods->size(), false);
        for (const Step &s : std::as_const(m_steps)) {
            if (!s.returns || m_goods->row(s.row).found || planned.at(s.row))
                continue;
            planned[s.row] = true;
            const StoredLine &l = lineOf(s);
            NewGoods n;
            n.spec = l.spec;
            n.unit = l.unit;
            n.auxUnit = l.auxUnit;
            n.barcode = l.barcode;
            n.supplier = l.supplier;
            n.category = l.category;
            n.goodsId = m_order.billId;
            n.mnemonic = ChnToPY(l.name.trimmed());
            n.price = l.price;
            // Without an auxiliary quantity the line's own ratio stands.
            n.ratio = lineRatio(l.quantity, l.auxQuantity, l.ratio);
            rows << std::pair{s.row, n};
        }
        if (rows.isEmpty())
            return;
        // A row that another workstation created meanwhile is read instead.
        m_goods->create(rows);
        for (const auto &r : std::as_const(rows))
            if (!m_goods->row(r.first).found)
                throw DbError(QStringLiteral("货品目录中找不到刚建立的货品：%1").arg(m_goods->key(r.first).no));
    }

    // The returns (or the removals) of each bill: the stock of each goods row
    // moved once by all its lines, under one ledger header of the bill.
    void post(bool returns)
    {
        for (qsizetype b = 0; b < m_bills.size(); ++b) {
            // Per goods row, in the order the lines first name it, its steps.
            QList<int> rows;
            QHash<int, QList<const Step *>> stepsOf;
            for (const Step &s : std::as_const(m_steps)) {
                // A row not there has nothing taken off it (the check allows
                // that only for nothing at all).
                if (s.bill != b || s.returns != returns || !m_goods->row(s.row).found)
                    continue;
                auto it = stepsOf.find(s.row);
                if (it == stepsOf.end()) {
                    rows << s.row;
                    it = stepsOf.insert(s.row, {});
                }
                it->append(&s);
            }
            if (rows.isEmpty())
                continue;
            const WrittenLedger header = writeLedgerHeader(m_bills.at(b), returns);
            for (const int row : std::as_const(rows))
                moveRow(header, row, stepsOf.value(row), returns);
        }
        m_ledger->flush();
    }

    WrittenLedger writeLedgerHeader(const Locked &bill, bool returns)
    {
        const Party &p = bill.bill->party;
        return LedgerWriter(m_db).writeHeader({.kind = returns ? LedgerKind::In : LedgerKind::Out,
                                               .date = *m_date,
                                               .cause = reversalWord,
                                               .billNo = bill.billNo,
                                               .billId = m_order.billId,
                                               .madeBy = storedText(m_order.operatorName),
                                               .auditor = storedText(m_order.operatorName),
                                               .remark = storedText(m_order.remark),
                                               .party = p.unitText.isEmpty() ? bill.value(p.unit) : p.unitText,
                                               .partyCode = bill.value(p.unitCode),
                                               .contact = bill.value(p.contact),
                                               .phone = bill.value(p.phone),
                                               .department = bill.value(p.department)});
    }

    // Moves one goods row by all its lines at once and writes its ledger line.
    void moveRow(const WrittenLedger &header, int row, const QList<const Step *> &steps, bool returns)
    {
        const StoredLine &first = lineOf(*steps.constFirst());
        double quantity = 0.0, auxQuantity = 0.0, amount = 0.0;
        for (const Step *s : steps) {
            quantity = addStock(quantity, lineOf(*s).quantity);
            auxQuantity = addStock(auxQuantity, lineOf(*s).auxQuantity);
            amount += lineOf(*s).amount;
        }
        const double sign = returns ? 1.0 : -1.0;
        const StockChange c = m_goods->apply(row, sign * quantity, sign * auxQuantity);
        const GoodsKey &key = m_goods->key(row);
        const GoodsRow &g = m_goods->row(row);
        // Lines of one row at several prices: the price of what moved.
        const bool onePrice = std::all_of(steps.cbegin(), steps.cend(),
                                          [&](const Step *s) { return lineOf(*s).price == first.price; });
        const double price = onePrice || quantity == 0 ? first.price : amount / quantity;
        m_ledger->add(header, {.goods = key,
                               .spec = first.spec,
                               .unit = first.unit,
                               .auxUnit = first.auxUnit,
                               .category = first.category,
                               .supplier = first.supplier,
                               .barcode = first.barcode,
                               .mnemonic = storedText(g.mnemonic),
                               .quantity = quantity,
                               .auxQuantity = auxQuantity,
                               .price = price,
                               .amount = amount,
                               .stock = c,
                               .ratio = g.ratio});
    }

    // Each bill and the ledger headers that posted it (its ID and number:
    // bills saved under one ID keep the others' headers), the reversal's own
    // among them. Headers flagged already keep their operator and remark.
    void flagBills()
    {
        for (const Locked &bill : std::as_const(m_bills)) {
            QString money;
            for (const QString &c : bill.bill->money)
                money += QStringLiteral(", %1 = 0").arg(c);
            execute(m_db,
                    QStringLiteral("update %1 set 是否红冲 = 1, 红冲操作员 = :op, %2 = :remark%3 "
                                   "where ID = :id and 是否红冲 = 0")
                        .arg(bill.bill->header, bill.bill->remark, money),
                    {{"op", storedText(m_order.operatorName)}, {"remark", storedText(m_order.remark)}, {"id", m_order.billId}});
            execute(m_db,
                    QStringLiteral("update 出入库单 set 是否红冲 = 1, 红冲操作员 = :op, 单据备注 = :remark "
                                   "where 引用ID = :id and 引用单号 = :no and 是否红冲 = 0"),
                    {{"op", storedText(m_order.operatorName)},
                     {"remark", storedText(m_order.remark)},
                     {"id", m_order.billId},
                     {"no", bill.billNo}});
        }
    }

    QSqlDatabase m_db;
    std::optional<BillDate> m_date; // the reversal's 日期, read before anything is stored
    const Kind &m_kind;
    const ReversalOrder &m_order;
    QList<Locked> m_bills;
    QList<Step> m_steps;
    // Of the current run of the transaction.
    GoodsStock *m_goods = nullptr;
    LedgerWriter *m_ledger = nullptr;
};

} // namespace

bool isReversalKind(int reversalKind, int billKind)
{
    return kindOf(reversalKind, billKind) != nullptr;
}

ReversalResult reverseBill(const QSqlDatabase &db, const ReversalOrder &order)
{
    const Kind *kind = kindOf(order.reversalKind, order.billKind);
    if (!kind)
        return {};
    return Reversal(db, *kind, order).run();
}

} // namespace okv::reversal
