/*
 * Turns the text of a transfer form into stored bills, stock changes and ledger lines. Two posting
 * classes each carry out one save: run() passes the entered content to saveBill, which calls
 * post(). There the fields are checked first; then one transaction loads the goods rows, checks
 * the quantities, and inserts the bill headers, the ledger headers and the lines, in that order.
 * Goods rows are held as indexes in lists parallel to m_lines, so position i means the same line
 * in each of them. A refusal travels as a thrown Refused, out of the transaction if need be, and
 * post() makes the result from it.
 */
#include "TransferPosting.h"

#include "BillDate.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "InternalBills.h"
#include "Pinyin.h"
#include "PostingLines.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"

#include <optional>
#include <utility>

namespace okv::transfers {

namespace {

using okv::lines::PostedLine;
using okv::lines::Refusal;
using enum okv::lines::GridColumn;

// The four header tables written here all keep their number in this column, so insertHeader takes
// no column argument.
const QString numberColumn = QStringLiteral("单据编号");
// Bills are stored in this state at once; the posting has no draft step before it.
const QString postedState = QStringLiteral("已审核");

// A refusal with the field the form focuses.
struct Refused {
    QString text;
    // None where the form is given no field to focus, as for a date that cannot be read or a
    // number that is taken.
    TransferField focus;
};

using okv::lines::storedText;

// Gives only the opening of a message. The text appended to it starts with 行, so row 3 with
// "行库存不足操作被取消" reads "第3行库存不足操作被取消".
QString rowText(int row)
{
    return QStringLiteral("第") + QString::number(row);
}

// Takes the UTC clock and converts it to the machine's time zone. Without an AM/PM mark in the
// format the hours run from 00 to 23, so five past three in the afternoon is stored as 15:05:00.
QString timeNow()
{
    return utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"));
}

// The line checks of both forms, in their order.
QString checkTransferLines(const QList<GridRow> &rows)
{
    // Filled by position, so the texts must stay in the order of the fields of RowCheckTexts.
    // Built on the first call and kept.
    static const okv::lines::RowCheckTexts texts{
        QStringLiteral("行货品不能为空"), QStringLiteral("行货品名称不能为空"), QStringLiteral("行货品数量不能为空"),
        QStringLiteral("行货品单价不能为空"), QStringLiteral("行货品金额不能为空")};
    return okv::lines::checkLines(rows, texts);
}

// The posted lines of the grid and the total, or the refusal of the first
// incomplete line or cell that is no number.
std::pair<QList<PostedLine>, double> readLines(const QList<GridRow> &rows, const QString &total)
{
    // An empty text means no complaint. This runs before the cells are read as numbers, so an
    // incomplete line is reported as incomplete and not as a bad number.
    if (const QString complaint = checkTransferLines(rows); !complaint.isEmpty())
        throw Refused{complaint, TransferField::Lines};
    QList<PostedLine> lines;
    // The lines and the total are read in separate try blocks because both fail with the same
    // Refusal type but need a different focus: the grid for a line, no field for the total.
    try {
        lines = okv::lines::postedLines(rows);
    } catch (const Refusal &r) {
        throw Refused{r.text, TransferField::Lines};
    }
    try {
        // The total comes from its own field and is not added up from the lines; the last argument
        // is what an empty field counts as.
        return {lines, okv::lines::fieldAmount(total, QStringLiteral("合计金额"), 0.0)};
    } catch (const Refusal &r) {
        throw Refused{r.text, TransferField::None};
    }
}

// Stores a header under `number` (the next of `table` when empty), raised
// while another bill holds it; returns the number stored.
QString insertHeader(const QSqlDatabase &db, const QString &table, const QString &number, const QString &prefix,
                     const QList<std::pair<QString, QVariant>> &values)
{
    // A number made up of blanks counts as empty and takes the next one.
    QString n = number.trimmed();
    if (n.isEmpty())
        n = nextBillNumber(db, table, numberColumn, prefix);
    // The number stored can be higher than n, so callers must go on with the returned one, also
    // for the ledger headers. No value means that nothing was inserted; the refusal then names n,
    // the number first tried.
    const std::optional<QString> stored = insertNumberedRow(db, table, numberColumn, n, values);
    if (!stored)
        throw Refused{QStringLiteral("单据编号已存在：%1").arg(n), TransferField::None};
    return *stored;
}

// Each line on its own against its goods row, then the lines drawing on one
// row added up in line order. `goodsOf` gives each line's row.
void checkTakes(const GoodsStock &goods, const QList<PostedLine> &lines, const QList<int> &goodsOf,
                const QString &missingText, const QString &sumShortText)
{
    QList<GoodsStock::Take> takes;
    takes.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PostedLine &l = lines.at(i);
        const int g = goodsOf.at(i);
        // Tested before the quantity, so that goods missing at the location get their own message
        // and are not reported as short stock.
        if (!goods.row(g).found)
            throw Refused{rowText(l.row) + missingText, TransferField::Lines};
        if (!goods.covers(g, l.quantity))
            throw Refused{rowText(l.row) + QStringLiteral("行库存不足操作被取消"), TransferField::Lines};
        takes << GoodsStock::Take{g, l.quantity};
    }
    // Catches lines that fit one by one but not together. With 10 in stock, lines of 6 and 7 on
    // one row each pass the check above; added up they come to 13, and the second line is named.
    // Each line adds exactly one take, so the index returned is also the index of the line.
    if (const qsizetype at = goods.firstShortTake(takes, GoodsStock::Tally::Running); at >= 0)
        throw Refused{rowText(lines.at(at).row) + sumShortText, TransferField::Lines};
}

// The 日期 field, read once before anything is stored.
BillDate readDate(const QString &typed)
{
    const std::optional<BillDate> date = BillDate::parse(typed);
    if (!date)
        throw Refused{BillDate::refusalText(QStringLiteral("日期"), typed), TransferField::None};
    return *date;
}

// One save of a workshop transfer. post() fills m_billId, m_date, m_lines and m_total before the
// transaction, and m_goodsOf inside it; the methods called from there rely on that order. The
// input is held by reference and must outlive the object.
class WorkshopPosting {
public:
    WorkshopPosting(const QSqlDatabase &db, const WorkshopTransferInput &in) : m_db(db), m_in(in) {}

    TransferResult run()
    {
        // The content covers each entered value except the bill number, the entry and the ID; the
        // first two are passed beside it. A field added to the form has to be added here too if it
        // is to count as part of what was entered.
        const BillPress press{m_in.entry,
                              billContent({m_in.receiptNo, m_in.requisitionNo, m_in.manager, m_in.shipper,
                                           m_in.receiver, m_in.checker, m_in.fromDept, m_in.toDept,
                                           m_in.fromDeptCode, m_in.toDeptCode, m_in.date, m_in.remark, m_in.total},
                                          m_in.rows),
                              m_in.billNo};
        return saveBill<TransferResult>(m_db, {.table = workshopTransferTable, .reversible = true}, press,
                                        [&](BillSave &save) { return post(save); });
    }

private:
    TransferResult post(BillSave &save)
    {
        TransferResult result;
        // Chosen before the first check and kept in a member, because a refusal builds a new
        // result and still has to return the ID.
        result.billId = m_in.billId.isEmpty() ? newRecordId() : m_in.billId;
        m_billId = result.billId;
        try {
            // Blanks alone count as empty. The order of the checks decides which message comes
            // first when several fields are wrong.
            if (m_in.fromDept.trimmed().isEmpty())
                throw Refused{QStringLiteral("请输入调出车间"), TransferField::FromDept};
            if (m_in.toDept.trimmed().isEmpty())
                throw Refused{QStringLiteral("请输入调入车间"), TransferField::ToDept};
            m_date = readDate(m_in.date);
            const auto [lines, total] = readLines(m_in.rows, m_in.total);
            // Copied into members because the transaction body and the methods it calls read them
            // there. The body never changes them, which is what lets it run a second time.
            m_lines = lines;
            m_total = total;
            // A transaction that the server ends for a deadlock runs again
            // from the lines as entered.
            save.transact([&] {
                // Made anew in each run: an object kept from an ended attempt would still hold the
                // stock changes of that attempt.
                GoodsStock goods(m_db, true);
                // Locks in the order every posting takes them: goods rows by
                // key, then numbers and ledger headers.
                m_goodsOf = okv::lines::loadGoodsOf(goods, m_lines);
                // The stock held before the transfer has to cover the lines, although postLines
                // puts each quantity in before taking it out. A row with 5 in stock refuses a line
                // of 8, even though 5 + 8 - 8 would end at 5 again.
                checkTakes(goods, m_lines, m_goodsOf, QStringLiteral("行货品在此仓位不存在操作被取消"),
                           QStringLiteral("行库存不足不能进行车间调拨操作"));
                // Has to come before the ledger headers, which carry the receipt and requisition
                // numbers as stored, and these are known only after the inserts.
                insertHeaders(result);
                const WrittenLedger in = LedgerWriter(m_db).writeHeader(ledgerHeader(result.receiptNo, true));
                const WrittenLedger out = LedgerWriter(m_db).writeHeader(ledgerHeader(result.requisitionNo, false));
                result.inLedgerNo = in.billNo;
                result.outLedgerNo = out.billNo;
                postLines(goods, in, out);
                return m_billId;
            });
            // Reached only when the transaction has returned without throwing.
            result.message = transferSavedText;
        } catch (const Refused &r) {
            result = refused(r);
        }
        return result;
    }

    // Starts from an empty result and puts back the numbers the form gave. A run can be refused
    // after numbers were already filled in, for example when the second run after a deadlock finds
    // the stock gone; those numbers were not stored and must not reach the form.
    TransferResult refused(const Refused &r) const
    {
        TransferResult result;
        result.billId = m_billId;
        result.billNo = m_in.billNo;
        result.receiptNo = m_in.receiptNo;
        result.requisitionNo = m_in.requisitionNo;
        result.message = r.text;
        result.focus = r.focus;
        return result;
    }

    void insertHeaders(TransferResult &result)
    {
        // Date and time are taken once, so that the three headers agree even when the clock moves
        // on between the inserts.
        const QString date = m_date->text();
        const QString time = timeNow();
        result.billNo = insertHeader(m_db, workshopTransferTable, m_in.billNo, QStringLiteral("HPDB-"),
                                     {{QStringLiteral("ID"), m_billId},
                                      {QStringLiteral("负责人"), storedText(m_in.manager)},
                                      {QStringLiteral("调出车间"), storedText(m_in.fromDept)},
                                      {QStringLiteral("调入车间"), storedText(m_in.toDept)},
                                      {QStringLiteral("日期"), date},
                                      {QStringLiteral("摘要"), storedText(m_in.remark)},
                                      {QStringLiteral("发货员"), storedText(m_in.shipper)},
                                      {QStringLiteral("收货员"), storedText(m_in.receiver)},
                                      {QStringLiteral("复核员"), storedText(m_in.checker)},
                                      {QStringLiteral("金额合计"), m_total},
                                      {QStringLiteral("当前状态"), postedState},
                                      {QStringLiteral("时间"), time}});
        // Kind 2 gives the tables and the number prefix of the receipt, kind 1 those of the
        // requisition; postLines uses the same two kinds for the lines.
        const okv::internal::KindInfo &receipt = *okv::internal::kindInfo(2);
        // The receipt sees the transfer from the issuing side: 调出车间 becomes its 相关单位 and the
        // shipper its 送货员. The receiver has no column in this header.
        result.receiptNo = insertHeader(m_db, receipt.headerTable, m_in.receiptNo, receipt.prefix,
                                        {{QStringLiteral("ID"), m_billId},
                                         {QStringLiteral("开单员"), storedText(m_in.manager)},
                                         {QStringLiteral("相关单位"), storedText(m_in.fromDept)},
                                         {QStringLiteral("单位编号"), storedText(m_in.fromDeptCode)},
                                         {QStringLiteral("日期"), date},
                                         {QStringLiteral("摘要"), storedText(m_in.remark)},
                                         {QStringLiteral("送货员"), storedText(m_in.shipper)},
                                         {QStringLiteral("复核员"), storedText(m_in.checker)},
                                         {QStringLiteral("金额合计"), m_total},
                                         {QStringLiteral("当前状态"), postedState},
                                         {QStringLiteral("时间"), time}});
        const okv::internal::KindInfo &requisition = *okv::internal::kindInfo(1);
        // The requisition sees it from the other side: 调入车间 is the 领用部门 and the receiver the 领用员,
        // with the shipper kept as 发货员.
        result.requisitionNo = insertHeader(m_db, requisition.headerTable, m_in.requisitionNo, requisition.prefix,
                                            {{QStringLiteral("ID"), m_billId},
                                             {QStringLiteral("经办人"), storedText(m_in.manager)},
                                             {QStringLiteral("领用部门"), storedText(m_in.toDept)},
                                             {QStringLiteral("部门编号"), storedText(m_in.toDeptCode)},
                                             {QStringLiteral("日期"), date},
                                             {QStringLiteral("摘要"), storedText(m_in.remark)},
                                             {QStringLiteral("发货员"), storedText(m_in.shipper)},
                                             {QStringLiteral("领用员"), storedText(m_in.receiver)},
                                             {QStringLiteral("复核员"), storedText(m_in.checker)},
                                             {QStringLiteral("金额合计"), m_total},
                                             {QStringLiteral("当前状态"), postedState},
                                             {QStringLiteral("时间"), time}});
    }

    // The receipt side's header ("成品入库", the issuing department) or the
    // issue side's ("车间领用", the receiving department).
    LedgerHeader ledgerHeader(const QString &billNo, bool receipt) const
    {
        // Party, code and contact must switch together with the kind: issuing department and
        // shipper for the receipt, receiving department and receiver for the issue. m_date can be
        // dereferenced because post() sets it before the transaction starts.
        return {.kind = receipt ? LedgerKind::In : LedgerKind::Out,
                .date = *m_date,
                .cause = receipt ? QStringLiteral("成品入库") : QStringLiteral("车间领用"),
                .billNo = billNo,
                .billId = m_billId,
                .madeBy = storedText(m_in.manager),
                .auditor = QStringLiteral(""),
                .remark = storedText(m_in.remark),
                .party = storedText(receipt ? m_in.fromDept : m_in.toDept),
                .partyCode = storedText(receipt ? m_in.fromDeptCode : m_in.toDeptCode),
                .contact = storedText(receipt ? m_in.shipper : m_in.receiver),
                .phone = QStringLiteral("")};
    }

    // Every line into its goods row (成品入库明细), then every line out
    // again (车间领用明细, 调拨明细), each with its ledger line.
    void postLines(GoodsStock &goods, const WrittenLedger &inLedger, const WrittenLedger &outLedger)
    {
        const okv::internal::KindInfo &receipt = *okv::internal::kindInfo(2);
        const okv::internal::KindInfo &requisition = *okv::internal::kindInfo(1);
        // Writes the receipt's detail line and its ledger line together, hence the ledger header
        // among its arguments. The issue needs separate writers, since its loop also fills the
        // transfer's own lines.
        okv::lines::PostedLineWriter receiptLines(m_db, receipt.lineTable, m_billId, inLedger);
        RowInserter issueLines(m_db, requisition.lineTable, okv::lines::postedLineColumns());
        RowInserter transferLines(m_db, workshopTransferLineTable, okv::lines::postedLineColumns());
        LedgerWriter outLines(m_db);
        // All lines go in before the first goes out, so each row ends where it began. With 10 in
        // stock and two lines of 4 and 3 on one row, this loop records 10 to 14 and 14 to 17; the
        // next records 17 to 13 and 13 to 10.
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_goodsOf.at(i);
            const StockChange c = goods.apply(g, l.quantity, l.auxQuantity);
            receiptLines.write(l, l.cell(ColSupplier), l.ratio, c, goods.row(g).mnemonic);
        }
        // The issue's ledger lines go a batch at a time as well: the receipt's
        // last ones are sent first, so that a row's ledger lines follow its stock.
        receiptLines.flush();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_goodsOf.at(i);
            const QString supplier = l.cell(ColSupplier);
            // The issue and transfer lines take the mnemonic made from the name on the line, the
            // ledger line the one kept on the goods row; the two can differ.
            const QString pinyin = ChnToPY(l.cell(ColName));
            const StockChange c = goods.apply(g, -l.quantity, -l.auxQuantity);
            issueLines.add(okv::lines::postedLineRow(l, m_billId, supplier, l.ratio, c, pinyin));
            // The transfer's line holds the stock the issue left, before and after.
            const StockChange left{c.after, c.after, c.auxAfter, c.auxAfter};
            // When the issue takes a row from 14 to 10, the issue line stores that change, while
            // this line stores 10 as both the stock before and the stock after.
            transferLines.add(okv::lines::postedLineRow(l, m_billId, supplier, l.ratio, left, pinyin));
            outLines.add(outLedger,
                         okv::lines::ledgerLine(l, l.cell(ColLocation), supplier, c, goods.row(g).mnemonic, l.ratio));
        }
        // The writers may still hold a last batch, so each must be flushed before the transaction
        // body returns. A writer added above needs its own flush here.
        goods.flush();
        issueLines.flush();
        transferLines.flush();
        outLines.flush();
    }

    QSqlDatabase m_db;
    const WorkshopTransferInput &m_in;
    QString m_billId;
    std::optional<BillDate> m_date; // read before anything is stored
    QList<PostedLine> m_lines;
    double m_total = 0.0;
    // Parallel to m_lines. The indexes are valid only for the GoodsStock of the current run and
    // are replaced by the next.
    QList<int> m_goodsOf;
};

// One save of a warehouse transfer. Unlike a workshop transfer it stores a single bill, whose
// number serves both ledger headers, and gives each line two goods rows. The locations are trimmed
// once in the constructor, so that comparing, finding rows and storing all use the same text.
class WarehousePosting {
public:
    WarehousePosting(const QSqlDatabase &db, const WarehouseTransferInput &in)
        : m_db(db), m_in(in), m_from(storedText(in.fromLocation).trimmed()), m_to(storedText(in.toLocation).trimmed())
    {
    }

    TransferResult run()
    {
        // Takes the trimmed locations, so blanks typed around them do not make the content differ.
        const BillPress press{m_in.entry,
                              billContent({m_in.manager, m_from, m_to, m_in.date, m_in.remark, m_in.total}, m_in.rows),
                              m_in.billNo};
        return saveBill<TransferResult>(m_db, {.table = warehouseTransferTable, .reversible = true}, press,
                                        [&](BillSave &save) { return post(save); });
    }

private:
    TransferResult post(BillSave &save)
    {
        TransferResult result;
        result.billId = m_in.billId.isEmpty() ? newRecordId() : m_in.billId;
        m_billId = result.billId;
        try {
            // First, so that two empty fields give it too. Goods rows are
            // found by their trimmed location, so blanks make no other place.
            if (m_from == m_to)
                throw Refused{QStringLiteral("调出库和调入库不能为同一个仓库"), TransferField::ToLocation};
            // After the test for equality at most one of the two can be empty, so this message and
            // the next each point at the one field to fill.
            if (m_from.isEmpty())
                throw Refused{QStringLiteral("请输入调出仓库"), TransferField::FromLocation};
            if (m_to.isEmpty())
                throw Refused{QStringLiteral("请输入调入仓库"), TransferField::ToLocation};
            m_date = readDate(m_in.date);
            const auto [lines, total] = readLines(m_in.rows, m_in.total);
            m_lines = lines;
            m_total = total;
            save.transact([&] {
                GoodsStock goods(m_db, true);
                readGoods(goods);
                // Only the rows at 调出库 must exist and cover the lines. A row missing at 调入库 is no
                // refusal, as it is created next.
                checkTakes(goods, m_lines, m_fromRow, QStringLiteral("行调出仓库不存在操作被取消"),
                           QStringLiteral("行库存不足不能进行货品调拨操作"));
                // Missing destination rows, each made by the first line of its goods.
                const QSet<qsizetype> creators =
                    okv::lines::createMissingGoods(goods, m_lines, m_toRow, [](const PostedLine &l) {
                        NewGoods n = okv::lines::newGoodsOf(l, l.cell(ColSupplier));
                        // Set from the line that makes the row, not from the sum. If lines of 5
                        // and 3 go to one new row, its alert is 5 while its stock ends at 8.
                        n.alert = l.quantity;
                        return n;
                    });
                result.billNo = insertHeader(m_db, warehouseTransferTable, m_in.billNo, QStringLiteral("CKDB-"),
                                             {{QStringLiteral("ID"), m_billId},
                                              {QStringLiteral("负责人"), storedText(m_in.manager)},
                                              {QStringLiteral("调出仓位"), m_from},
                                              {QStringLiteral("调入仓位"), m_to},
                                              {QStringLiteral("日期"), m_date->text()},
                                              {QStringLiteral("摘要"), storedText(m_in.remark)},
                                              {QStringLiteral("金额合计"), m_total},
                                              {QStringLiteral("当前状态"), postedState},
                                              {QStringLiteral("时间"), timeNow()}});
                // Both ledger headers carry the same stored bill number and cause; only the kind
                // tells the outgoing side from the incoming one.
                const WrittenLedger out = LedgerWriter(m_db).writeHeader(ledgerHeader(result.billNo, LedgerKind::Out));
                const WrittenLedger in = LedgerWriter(m_db).writeHeader(ledgerHeader(result.billNo, LedgerKind::In));
                result.outLedgerNo = out.billNo;
                result.inLedgerNo = in.billNo;
                postLines(goods, creators, out, in);
                return m_billId;
            });
            result.message = transferSavedText;
        } catch (const Refused &r) {
            // Drops the numbers an earlier run may have filled in, as these were not stored.
            result = TransferResult{};
            result.billId = m_billId;
            result.billNo = m_in.billNo;
            result.message = r.text;
            result.focus = r.focus;
        }
        return result;
    }

    // Every line's goods row at both locations, locked.
    void readGoods(GoodsStock &goods)
    {
        // The transaction body can run again. Without clearing, the new indexes would be appended
        // behind the old ones, and position i would still give a row of the earlier GoodsStock.
        m_fromRow.clear();
        m_toRow.clear();
        for (const PostedLine &l : std::as_const(m_lines)) {
            // The location comes from the form's two fields, not from the line's own 仓位 cell.
            m_fromRow << goods.add({l.cell(ColNo), l.cell(ColName), m_from});
            m_toRow << goods.add({l.cell(ColNo), l.cell(ColName), m_to});
        }
        // Called once, after the keys of both locations are added, so that their rows are locked
        // together. Transfers from A to B and from B to A then take them in the same order.
        goods.load();
    }

    LedgerHeader ledgerHeader(const QString &billNo, LedgerKind kind) const
    {
        // partyCode and contact are not named here and keep their defaults, as the goods stay
        // inside the company.
        return {.kind = kind,
                .date = *m_date,
                .cause = QStringLiteral("货品调拨"),
                .billNo = billNo,
                .billId = m_billId,
                .madeBy = storedText(m_in.manager),
                .auditor = QStringLiteral(""),
                .remark = storedText(m_in.remark),
                .party = QStringLiteral("公司内部货品调拨"),
                .phone = QStringLiteral("")};
    }

    // Each line off its row at 调出库 (货品调拨明细 keeps the line's own
    // 仓位, the ledger the row's), then onto its row at 调入库.
    void postLines(GoodsStock &goods, const QSet<qsizetype> &creators, const WrittenLedger &outLedger,
                   const WrittenLedger &inLedger)
    {
        RowInserter transferLines(m_db, warehouseTransferLineTable, okv::lines::postedLineColumns());
        LedgerWriter ledger(m_db);
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_fromRow.at(i);
            const QString supplier = l.cell(ColSupplier);
            // The two locations differ, so the passes work on different rows. With 20 at 调出库, 5 at
            // 调入库 and a line of 4, this one records 20 to 16 and the second 5 to 9.
            const StockChange c = goods.apply(g, -l.quantity, -l.auxQuantity);
            const QString &pinyin = goods.row(g).mnemonic;
            transferLines.add(okv::lines::postedLineRow(l, m_billId, supplier, l.ratio, c, pinyin));
            ledger.add(outLedger, okv::lines::ledgerLine(l, m_from, supplier, c, pinyin, l.ratio));
        }
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_toRow.at(i);
            const GoodsRow &row = goods.row(g);
            // createMissingGoods has already put this line's quantity on the new row, so applying
            // it again would count it twice. If lines of 5 and 3 share a new row, the first
            // records 0 to 5 without a change, and the second applies 3 and records 5 to 8. This
            // needs the loop to run in line order.
            if (creators.contains(i)) {
                // The row this line made holds its quantities; nothing before.
                StockChange c;
                c.after = row.stock;
                c.auxAfter = row.auxStock;
                ledger.add(inLedger, okv::lines::ledgerLine(l, m_to, l.cell(ColSupplier), c, row.mnemonic, row.ratio));
                continue;
            }
            const StockChange c = goods.apply(g, l.quantity, l.auxQuantity);
            ledger.add(inLedger, okv::lines::ledgerLine(l, m_to, l.cell(ColSupplier), c, goods.row(g).mnemonic, l.ratio));
        }
        // As in the workshop transfer, held-back rows must be sent before the transaction body
        // returns.
        goods.flush();
        transferLines.flush();
        ledger.flush();
    }

    QSqlDatabase m_db;
    const WarehouseTransferInput &m_in;
    QString m_from;
    QString m_to;
    QString m_billId;
    std::optional<BillDate> m_date; // read before anything is stored
    QList<PostedLine> m_lines;
    double m_total = 0.0;
    QList<int> m_fromRow; // per line, its goods row at 调出库
    QList<int> m_toRow;   // and at 调入库
};

} // namespace

// Reserves nothing: another save can take the number first, and insertHeader then raises it. The
// prefix must match the one used in insertHeaders.
QString nextWorkshopTransferNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, workshopTransferTable, numberColumn, QStringLiteral("HPDB-"));
}

// A proposal as well; its prefix must match the one given to insertHeader in WarehousePosting.
QString nextWarehouseTransferNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, warehouseTransferTable, numberColumn, QStringLiteral("CKDB-"));
}

// The posting object lives only for this call, so its reference to the transfer stays valid and no
// state passes from one save to the next.
TransferResult postWorkshopTransfer(const QSqlDatabase &db, const WorkshopTransferInput &transfer)
{
    return WorkshopPosting(db, transfer).run();
}

TransferResult postWarehouseTransfer(const QSqlDatabase &db, const WarehouseTransferInput &transfer)
{
    return WarehousePosting(db, transfer).run();
}

} // namespace okv::transfers
