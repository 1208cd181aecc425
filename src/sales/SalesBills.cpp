/*
 * Checks and stores a sales order, a direct sale or a sales return as one transaction.
 * postSalesBill hands the input to a Posting, whose run() goes through saveBill into post():
 * fields and lines are checked and read into members, then the transaction writes lines and
 * header. A sale or return also changes the goods stock and writes a ledger, in the order goods
 * rows, bill number, ledger header, lines, bill header. An order writes only its lines and header.
 * Refusals come back as a message in SaleResult, while a DbError is not caught here.
 */
#include "SalesBills.h"

#include "BillDate.h"
#include "BillLines.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "PostingLines.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"

#include <QSet>
#include <optional>

namespace okv::sales {

namespace {

using okv::lines::GridRow;
using okv::lines::LineExtras;
using okv::lines::PostedLine;
using okv::lines::Refusal;
using okv::lines::storedText;
using enum okv::lines::GridColumn;

const QString numberColumn = QStringLiteral("单据编号");

struct ModeTables {
    QString header, lines, prefix;
};

// The one place that ties a mode to its tables and number prefix. An unknown mode throws, and
// since Posting's constructor calls this, such a bill fails before anything is written.
ModeTables tablesOf(int mode)
{
    switch (mode) {
    case SaleOrder:
        return {QStringLiteral("销售订单"), QStringLiteral("销售订单明细"), QStringLiteral("XSDD-")};
    case SaleReturn:
        return {QStringLiteral("销售退货单"), QStringLiteral("销售退货明细"), QStringLiteral("XSTH-")};
    case DirectSale:
        return {QStringLiteral("销售单"), QStringLiteral("销售明细"), QStringLiteral("XSCK-")};
    }
    throw DbError(QStringLiteral("未知的销售单据类型：%1").arg(mode));
}

// The sales grid's rows in the layout the shared line checks and writers read.
QList<GridRow> gridRowsOf(const QList<SaleRow> &rows)
{
    // Each pair is the shared grid's column, then the sales grid's column it is copied from. 折扣,
    // 折后金额 and 成本价 have no place in the shared layout; saleCellsOf reads them from the sales row.
    static constexpr std::pair<int, int> columns[] = {
        {ColLineNo, SaleLineNo}, {ColNo, SaleNo}, {ColName, SaleName}, {ColSpec, SaleSpec}, {ColUnit, SaleUnit},
        {ColAuxUnit, SaleAuxUnit}, {ColAuxQuantity, SaleAuxQuantity}, {ColQuantity, SaleQuantity},
        {ColPrice, SalePrice}, {ColAmount, SaleAmount}, {ColGoodsId, SaleGoodsId}, {ColBarcode, SaleBarcode},
        {ColLocation, SaleLocation}, {ColSupplier, SaleSupplier}, {ColCategory, SaleCategory}, {ColRatio, SaleRatio}};
    QList<GridRow> grid;
    grid.reserve(rows.size());
    for (const SaleRow &r : rows) {
        GridRow g;
        for (const auto &[to, from] : columns)
            g[to] = r[from];
        grid << g;
    }
    return grid;
}

// A posted line's sales cells: 折扣 (empty: none, 1), 折后金额 (empty:
// 折扣 × 数量 × 单价) and 成本价 (the 进货价 cell, empty: 单价).
struct SaleCells {
    double discount = 1.0;
    double net = 0.0;
    double cost = 0.0;
};

SaleCells saleCellsOf(const PostedLine &l, const SaleRow &r)
{
    SaleCells c;
    c.discount = okv::lines::cellNumber(r[SaleDiscount], l.row, QStringLiteral("折扣"), 1.0);
    c.net = round4(okv::lines::cellNumber(r[SaleNetAmount], l.row, QStringLiteral("折后金额"),
                                          c.discount * l.quantity * l.price));
    c.cost = round4(okv::lines::cellNumber(r[SaleCostPrice], l.row, QStringLiteral("进货价"), l.price));
    return c;
}

// A refusal of a header field, shown as the header checks are.
struct FieldRefusal {
    QString text;
    SaleField focus;
};

// Rewraps the refusal so that post() can tell a header field, which gets the focus and an
// information box, from a refused line, which gets neither.
double headerNumber(const QString &field, const QString &name, std::optional<double> empty, SaleField focus)
{
    try {
        return okv::lines::fieldAmount(field, name, empty);
    } catch (const Refusal &r) {
        throw FieldRefusal{r.text, focus};
    }
}

// True when a sales header table holds `id`.
bool saleIdTaken(const QSqlDatabase &db, const QString &id)
{
    // An ID has to be free in all three tables, not just in the one of the bill's mode. The same
    // value is bound three times, once for each placeholder.
    return scalar(db,
                  QStringLiteral("select count(*) from (select ID from 销售订单 where ID = :a union all "
                                 "select ID from 销售单 where ID = :b union all "
                                 "select ID from 销售退货单 where ID = :c) t"),
                  {{"a", id}, {"b", id}, {"c", id}})
               .toInt()
        > 0;
}

// Stores one bill and is used for one run(). It keeps a reference to the input, which must outlive
// it, and the members filled by readInput are what the transaction works from.
class Posting {
public:
    Posting(const QSqlDatabase &db, const SaleInput &bill) : m_db(db), m_in(bill), m_tables(tablesOf(bill.mode)) {}

    SaleResult run()
    {
        // The content covers the mode, the header fields that insertHeader stores and the rows. A
        // field added to insertHeader belongs here too, or two presses differing only in that
        // field would have equal content.
        const BillPress press{m_in.entry, billContent({QString::number(m_in.mode), m_in.date, m_in.clerk,
                                                      m_in.deliverer, m_in.shipper, m_in.checker, m_in.invoicer,
                                                      m_in.customer, m_in.customerCode, m_in.contact, m_in.phone,
                                                      m_in.address, m_in.remark, m_in.department,
                                                      m_in.departmentCode, m_in.discount, m_in.receivable,
                                                      m_in.received, m_in.owed, m_in.invoiceAmount,
                                                      m_in.invoiceDate, m_in.invoiceNo},
                                                     m_in.rows),
                              m_in.billNo};
        // A sales order waits for its audit, which may cancel it; a sale or a
        // return may be reversed.
        const SaveRule rule{
            .table = m_tables.header, .cancellable = m_in.mode == SaleOrder, .reversible = m_in.mode != SaleOrder};
        SaleResult result = saveBill<SaleResult>(m_db, rule, press, [&](BillSave &save) { return post(save); });
        // The answer of an earlier press is a save's answer too.
        if (result.saved)
            result.informationBox = true;
        return result;
    }

private:
    SaleResult post(BillSave &save)
    {
        SaleResult result = checkSaleBill(m_in);
        // Only an ID made here may be exchanged later if it turns out to be taken; one given by
        // the caller is used as it is.
        const bool idMadeHere = m_in.billId.isEmpty();
        m_billId = idMadeHere ? getBillID() : m_in.billId;
        // Filled in before the first return, so that a refused bill also carries its ID and number
        // back.
        result.billId = m_billId;
        result.billNo = m_in.billNo.trimmed();
        if (!result.message.isEmpty())
            return result;
        try {
            // Runs before the transaction, so an unreadable number is refused without a goods row
            // being locked.
            readInput();
        } catch (const Refusal &r) {
            result.message = r.text;
            return result;
        } catch (const FieldRefusal &r) {
            result.message = r.text;
            result.informationBox = true;
            result.focus = r.focus;
            return result;
        }

        try {
            // A transaction that the server ends for a deadlock runs again
            // from the bill as entered; nothing of the ended attempt is kept.
            save.transact([&] {
                // Lives only as long as this run of the transaction. m_goods points to it and must
                // not be used after the lambda has returned.
                std::optional<GoodsStock> goods;
                m_goods = nullptr;
                m_creators.clear();
                m_goodsOf.clear();
                m_ledger.reset();
                result.ledgerNo.clear();
                // An order is not yet a stock movement: m_goods stays null and m_ledger empty,
                // which insertHeader relies on.
                if (m_in.mode != SaleOrder) {
                    goods.emplace(m_db, true);
                    m_goods = &*goods;
                    // Locks in the order every posting takes them: goods rows
                    // by key, missing rows created, then numbers and ledger headers.
                    m_goodsOf = okv::lines::loadGoodsOf(*m_goods, m_lines);
                    // A sale cannot take goods from a row that does not exist, so checkStock
                    // refuses it; a return brings goods in and may create the row.
                    if (m_in.mode == DirectSale)
                        checkStock();
                    else
                        createMissingRows();
                }
                // Has to be settled before the lines are written, since lines, ledger and header
                // all carry m_billId.
                while (idMadeHere && saleIdTaken(m_db, m_billId))
                    m_billId = getBillID();
                // A number typed by the user is kept; blanks alone count as none and get the next
                // number.
                QString number = m_in.billNo.trimmed();
                if (number.isEmpty())
                    number = nextSaleNumber(m_db, m_in.mode);
                if (m_in.mode == SaleOrder) {
                    writeOrderLines();
                } else {
                    // The ledger header precedes the lines because their writer needs it.
                    result.ledgerNo = writeLedgerHeader(number);
                    postLines();
                }
                // May differ from number if that one was taken meanwhile, so the result reports
                // what was stored.
                result.billNo = insertHeader(number);
                return m_billId;
            });
        } catch (const Refusal &r) {
            // Set again, because the loop in the transaction may have exchanged the ID. Stock and
            // number refusals end here; the header fields were read earlier, so no FieldRefusal is
            // expected.
            result.billId = m_billId;
            result.message = r.text;
            return result;
        }
        result.billId = m_billId;
        result.informationBox = true;
        result.message = m_in.mode == SaleOrder    ? QStringLiteral("销售订单保存成功！")
                         : m_in.mode == SaleReturn ? QStringLiteral("销售退货单保存成功！")
                                                   : QStringLiteral("销售单保存成功！");
        return result;
    }

    void readInput()
    {
        m_date = BillDate::read(m_in.date, QStringLiteral("制单日期"));
        // m_lines refers to m_grid, so the grid is filled first and must stay untouched until the
        // bill is stored.
        m_grid = gridRowsOf(m_in.rows);
        m_lines = okv::lines::postedLines(m_grid);
        m_cells.clear();
        // l.row counts the grid rows from 1, so row 3 is read at index 2. m_cells itself is
        // parallel to m_lines, and both are indexed by line from here on.
        for (const PostedLine &l : std::as_const(m_lines))
            m_cells << saleCellsOf(l, m_in.rows.at(l.row - 1));
        const bool ret = m_in.mode == SaleReturn;
        // No substitute is given for an empty amount due or paid, as checkSaleBill has already
        // refused those. An empty 挂账金额 stands for 0 and an empty 客户折扣 for 1.
        m_receivable = headerNumber(m_in.receivable, ret ? QStringLiteral("应退款") : QStringLiteral("应收款"),
                                    std::nullopt, SaleField::Receivable);
        m_received = headerNumber(m_in.received, ret ? QStringLiteral("实退款") : QStringLiteral("实收款"),
                                  std::nullopt, SaleField::Received);
        m_owed = headerNumber(m_in.owed, QStringLiteral("挂账金额"), 0.0, SaleField::None);
        m_discount = headerNumber(m_in.discount, QStringLiteral("客户折扣"), 1.0, SaleField::None);
        // A return has no invoice columns, so the amount stays 0 and insertHeader leaves it out.
        if (!ret)
            m_invoiceAmount = headerNumber(m_in.invoiceAmount, QStringLiteral("开票额"), 0.0, SaleField::None);
    }

    // Each line against its goods row's stock, then the lines of one row
    // together, in grid order; a line without a row at its 仓位 stops it.
    void checkStock() const
    {
        QList<GoodsStock::Take> takes;
        takes.reserve(m_lines.size());
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_goodsOf.at(i);
            // Tested before the quantity, so that a missing row is reported as such and not as
            // short stock.
            if (!m_goods->row(g).found)
                throw Refusal{QStringLiteral("第%1行货品在此仓位不存在操作被取消").arg(l.row)};
            if (!m_goods->covers(g, l.quantity))
                throw Refusal{QStringLiteral("第%1行库存不足操作被取消").arg(l.row)};
            // One take for each line, in line order, so the index firstShortTake returns is also
            // an index into m_lines.
            takes << GoodsStock::Take{g, l.quantity};
        }
        // Catches what the single checks miss: with 10 in stock, two lines of 6 on the same goods
        // row each pass alone, but together they need 12, and the second line is named in the
        // refusal.
        if (const qsizetype at = m_goods->firstShortTake(takes, GoodsStock::Tally::Running); at >= 0)
            throw Refusal{QStringLiteral("第%1行库存不足不能进行销售开单操作").arg(m_lines.at(at).row)};
    }

    // A returned line without its goods row creates it: a sales record ID,
    // 进货价 and 出货价 the line's 单价, the line's own 供应商.
    void createMissingRows()
    {
        // Keeps the indexes of the lines that created a row; postLines writes those differently.
        m_creators = okv::lines::createMissingGoods(*m_goods, m_lines, m_goodsOf, [](const PostedLine &l) {
            NewGoods n = okv::lines::newGoodsOf(l, l.cell(ColSupplier));
            n.goodsId = getBillID();
            return n;
        });
    }

    // The order must match saleLineColumns: 折扣, 折后金额, 成本价. The values are paired with the columns
    // by position alone.
    QList<QVariant> extrasOf(qsizetype i) const
    {
        const SaleCells &c = m_cells.at(i);
        return {c.discount, c.net, c.cost};
    }

    void writeOrderLines()
    {
        QList<QList<QVariant>> extras;
        extras.reserve(m_lines.size());
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            extras << extrasOf(i);
        okv::lines::insertGoodsLines(m_db, m_tables.lines, m_lines, m_billId, std::nullopt, saleLineColumns(),
                                          extras);
    }

    QString writeLedgerHeader(const QString &billNo)
    {
        LedgerHeader h = saleLedgerHeader(m_in.mode == SaleReturn, *m_date);
        h.billNo = billNo;
        h.billId = m_billId;
        h.madeBy = storedText(m_in.clerk);
        h.auditor = storedText(m_in.checker);
        h.remark = storedText(m_in.remark);
        h.party = storedText(m_in.customer);
        h.partyCode = storedText(m_in.customerCode);
        h.contact = storedText(m_in.contact);
        h.phone = storedText(m_in.phone);
        h.department = storedText(m_in.department);
        // Kept for two later steps: postLines passes it to the line writer, and insertHeader uses
        // its id if the bill number has to change.
        m_ledger = LedgerWriter(m_db).writeHeader(h);
        return m_ledger->billNo;
    }

    void postLines()
    {
        const bool ret = m_in.mode == SaleReturn;
        // Dereferences m_ledger, so writeLedgerHeader must have run in the same transaction.
        okv::lines::PostedLineWriter writer(m_db, m_tables.lines, m_billId, *m_ledger, saleLineColumns());
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_goodsOf.at(i);
            // The ledger's 金额: a return's 金额, a sale's 折后金额.
            const LineExtras extras{extrasOf(i), ret ? std::nullopt : std::optional<double>(m_cells.at(i).net)};
            const QString supplier = l.cell(ColSupplier);
            // A line that created its goods row is written from that row as it stands and skips
            // apply(), which would count its quantity as a further change.
            if (m_creators.contains(i)) {
                writer.writeCreated(l, supplier, m_goods->row(g), extras);
                continue;
            }
            // The sign gives the direction: a sale of 5 applies -5, a return of 5 applies 5, and
            // the auxiliary quantity follows the same way.
            const StockChange c = ret ? m_goods->apply(g, l.quantity, l.auxQuantity)
                                      : m_goods->apply(g, -l.quantity, -l.auxQuantity);
            writer.write(l, supplier, l.ratio, c, m_goods->row(g).mnemonic, extras);
        }
        // Both flushes wait until the last line has been handled, and both are needed before the
        // header is stored.
        m_goods->flush();
        writer.flush();
    }

    // The header last; a number another workstation stored meanwhile is
    // raised, and the ledger header then names the number stored.
    QString insertHeader(const QString &number)
    {
        const bool ret = m_in.mode == SaleReturn;
        // The same value goes to a different column in a return, for example 应退款 for 应收款 and 负责人
        // for 经办人. An order starts as 待审核, whereas a sale or return is stored as 已审核 at once,
        // since its stock has already been moved.
        QList<std::pair<QString, QVariant>> values{
            {QStringLiteral("日期"), m_date->text()},
            {ret ? QStringLiteral("应退款") : QStringLiteral("应收款"), m_receivable},
            {ret ? QStringLiteral("实退款") : QStringLiteral("实收款"), m_received},
            {QStringLiteral("挂账金额"), m_owed},
            {ret ? QStringLiteral("退回单位") : QStringLiteral("购买单位"), storedText(m_in.customer)},
            {QStringLiteral("联系电话"), storedText(m_in.phone)},
            {QStringLiteral("联系人"), storedText(m_in.contact)},
            {QStringLiteral("地址"), storedText(m_in.address)},
            {QStringLiteral("备注"), storedText(m_in.remark)},
            {ret ? QStringLiteral("负责人") : QStringLiteral("经办人"), storedText(m_in.clerk)},
            {QStringLiteral("客户折扣"), m_discount},
            {QStringLiteral("ID"), m_billId},
            {QStringLiteral("单位编号"), storedText(m_in.customerCode)},
            {QStringLiteral("当前状态"), m_in.mode == SaleOrder ? QStringLiteral("待审核") : QStringLiteral("已审核")},
            {QStringLiteral("单据类别"), ret ? QStringLiteral("销售退货") : QStringLiteral("销售出库")},
            {QStringLiteral("销售单位"), storedText(m_in.department)},
            {QStringLiteral("销售单位编号"), storedText(m_in.departmentCode)},
            {QStringLiteral("送货员"), storedText(m_in.deliverer)},
            {QStringLiteral("发货员"), storedText(m_in.shipper)},
            {QStringLiteral("复核员"), storedText(m_in.checker)},
        };
        // Appended only for orders and sales; naming these columns for a return would address a
        // table that is not given them anywhere here.
        if (!ret)
            values << std::pair{QStringLiteral("开票员"), QVariant(storedText(m_in.invoicer))}
                   << std::pair{QStringLiteral("发票号码"), QVariant(storedText(m_in.invoiceNo))}
                   << std::pair{QStringLiteral("开票金额"), QVariant(m_invoiceAmount)}
                   << std::pair{QStringLiteral("开票日期"), QVariant(storedText(m_in.invoiceDate))};
        values << std::pair{QStringLiteral("时间"),
                            QVariant(utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss")))};
        // An order has no ledger and passes an empty ID, which makes insertSaleHeader skip the
        // ledger update.
        return insertSaleHeader(m_db, m_tables.header, number, values, m_ledger ? m_ledger->id : QString());
    }

    QSqlDatabase m_db;
    const SaleInput &m_in;
    const ModeTables m_tables;
    QString m_billId;
    std::optional<BillDate> m_date; // read before anything is stored
    std::optional<WrittenLedger> m_ledger;
    QList<GridRow> m_grid; // the lines point into it
    QList<PostedLine> m_lines;
    QList<SaleCells> m_cells; // per line
    double m_receivable = 0.0, m_received = 0.0, m_owed = 0.0, m_discount = 1.0, m_invoiceAmount = 0.0;
    QList<int> m_goodsOf;          // per line, its row in m_goods
    QSet<qsizetype> m_creators;    // returned lines that created their goods row
    GoodsStock *m_goods = nullptr; // of the current run of the transaction
};

} // namespace

const QStringList &saleLineColumns()
{
    static const QStringList columns{QStringLiteral("折扣"), QStringLiteral("折后金额"), QStringLiteral("成本价")};
    return columns;
}

LedgerHeader saleLedgerHeader(bool isReturn, const BillDate &date)
{
    const QString word = isReturn ? QStringLiteral("销售退货") : QStringLiteral("货品销售");
    // Seen from the stock: returned goods come in, sold goods go out.
    return {.kind = isReturn ? LedgerKind::In : LedgerKind::Out, .date = date, .cause = word};
}

QString insertSaleHeader(const QSqlDatabase &db, const QString &table, const QString &number,
                         const QList<std::pair<QString, QVariant>> &values, const QString &ledgerId)
{
    const std::optional<QString> stored = insertNumberedRow(db, table, numberColumn, number, values);
    // No stored number means that the row could not be placed. Throwing inside the transaction
    // keeps the bill from being reported as saved.
    if (!stored)
        throw Refusal{QStringLiteral("单据编号已被占用：%1").arg(number)};
    // The ledger header was written with the number first asked for. If the bill was stored under
    // another one, 引用单号 has to follow, or the ledger would refer to the wrong bill.
    if (*stored != number && !ledgerId.isEmpty())
        execute(db, QStringLiteral("update 出入库单 set 引用单号 = :no where ID = :id"),
                {{"no", *stored}, {"id", ledgerId}});
    return *stored;
}

QString saleHeaderTable(int mode)
{
    return tablesOf(mode).header;
}

QString saleLineTable(int mode)
{
    return tablesOf(mode).lines;
}

// Reads a proposal and reserves nothing. Another workstation may store the same number first,
// which is settled when insertSaleHeader writes the row.
QString nextSaleNumber(const QSqlDatabase &db, int mode)
{
    const ModeTables t = tablesOf(mode);
    return nextBillNumber(db, t.header, numberColumn, t.prefix);
}

// Stops at the first fault, lines before header. A faulty line gives only a message, while a
// header field also sets informationBox and the field to focus. Numbers are not parsed here;
// readInput does that for the header amounts and the sales cells.
SaleResult checkSaleBill(const SaleInput &bill)
{
    static const okv::lines::RowCheckTexts texts{
        QStringLiteral("行货品编号不能为空"), QStringLiteral("行货品名称不能为空"), QStringLiteral("行货品数量不能为空"),
        QStringLiteral("行货品单价不能为空"), QStringLiteral("行货品金额不能为空")};
    SaleResult r;
    r.billNo = bill.billNo.trimmed();
    r.billId = bill.billId;
    r.message = okv::lines::checkLines(gridRowsOf(bill.rows), texts);
    if (!r.message.isEmpty())
        return r;
    const bool ret = bill.mode == SaleReturn;
    // The order of the entries is the order in which empty fields are reported. The references
    // point into bill, which outlives this local table.
    const struct {
        const QString &field;
        QString text;
        SaleField focus;
    } headerChecks[] = {
        {bill.clerk, QStringLiteral("经办人不能为空！"), SaleField::Clerk},
        {bill.receivable, ret ? QStringLiteral("应退款不能为空！") : QStringLiteral("应收款不能为空！"),
         SaleField::Receivable},
        {bill.received, ret ? QStringLiteral("实退款不能为空！") : QStringLiteral("实收款不能为空！"),
         SaleField::Received},
        {bill.customer, QStringLiteral("客户名称不能为空！"), SaleField::Customer},
    };
    // Trimmed first, so a field holding only spaces is refused like an empty one.
    for (const auto &c : headerChecks)
        if (c.field.trimmed().isEmpty()) {
            r.message = c.text;
            r.informationBox = true;
            r.focus = c.focus;
            return r;
        }
    return r;
}

SaleResult postSalesBill(const QSqlDatabase &db, const SaleInput &bill)
{
    // The temporary Posting keeps only a reference to bill, which lasts for the whole call.
    return Posting(db, bill).run();
}

} // namespace okv::sales
