/*
 * Writes stock ledger documents: a header row in 出入库单 and its lines in 出入库明细. Two tables pair each
 * column name with a function that fetches its value, and both the SQL and the bound values are
 * built by walking them, which keeps the two in step. writeHeader comes first, because the
 * WrittenLedger it returns gives the lines their ID and helps decide their 类型.
 * StockAdjustmentWriter sits on top of LedgerWriter and turns changes of held stock into lines
 * under one shared header.
 */
#include "StockLedger.h"

#include "BillLines.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "Numeric.h"
#include "RecordIds.h"
#include "gUnitVemtrix.h"

#include <QStringList>
#include <cmath>
#include <iterator>

namespace {

using okv::LedgerHeader;
using okv::LedgerKind;
using okv::LedgerLine;

const QString ledgerTable = QStringLiteral("出入库单");
const QString lineTable = QStringLiteral("出入库明细");
const QString numberColumn = QStringLiteral("单据编号");

// What the header row takes beyond the record: made by the writer.
struct HeaderRow {
    // References, not copies: a HeaderRow is built on the spot for each column in writeHeader and
    // must not outlive the values it points to.
    const LedgerHeader &h;
    const QString &id;
    const QString &billNo;
    const QString &time;
};

// The functions capture nothing, so they convert to plain pointers and the table can be constexpr.
// The position of an entry decides the place of its column, its placeholder and its value alike; a
// new column needs one new entry and no other change.
struct HeaderColumn {
    const char *column;
    QVariant (*value)(const HeaderRow &);
};

// The one place where a header's fields meet 出入库单's columns.
constexpr HeaderColumn headerColumns[] = {
    {"ID", [](const HeaderRow &r) -> QVariant { return r.id; }},
    {"引用单号", [](const HeaderRow &r) -> QVariant { return r.h.billNo; }},
    {"引用ID", [](const HeaderRow &r) -> QVariant { return r.h.billId; }},
    {"引用类别", [](const HeaderRow &r) -> QVariant { return r.h.cause; }},
    {"单据编号", [](const HeaderRow &r) -> QVariant { return r.billNo; }},
    {"制单日期", [](const HeaderRow &r) -> QVariant { return r.h.date.text(); }},
    {"制单人", [](const HeaderRow &r) -> QVariant { return r.h.madeBy; }},
    {"当前状态", [](const HeaderRow &) -> QVariant { return QStringLiteral("已审核"); }},
    {"原因", [](const HeaderRow &r) -> QVariant { return r.h.cause; }},
    {"单据类别", [](const HeaderRow &r) -> QVariant { return okv::ledgerCategory(r.h.kind); }},
    {"单据备注", [](const HeaderRow &r) -> QVariant { return r.h.remark; }},
    {"审核人", [](const HeaderRow &r) -> QVariant { return r.h.auditor; }},
    {"审核日期", [](const HeaderRow &r) -> QVariant { return r.h.date.text(); }},
    {"相关单位", [](const HeaderRow &r) -> QVariant { return r.h.party; }},
    {"单位编号", [](const HeaderRow &r) -> QVariant { return r.h.partyCode; }},
    {"联系人", [](const HeaderRow &r) -> QVariant { return r.h.contact; }},
    {"联系电话", [](const HeaderRow &r) -> QVariant { return r.h.phone; }},
    {"时间", [](const HeaderRow &r) -> QVariant { return r.time; }},
    {"相关部门", [](const HeaderRow &r) -> QVariant { return r.h.department; }},
};

// Position of 单据编号 among the header columns, 4 as the table stands (ID is 0). The entry has to
// stay in the table, since writeHeader uses the result as an index into its values.
qsizetype numberAt()
{
    for (size_t i = 0; i < std::size(headerColumns); ++i)
        if (QString::fromUtf8(headerColumns[i].column) == numberColumn)
            return qsizetype(i);
    return -1;
}

// The header insert, one ? per column.
QString headerInsert()
{
    QStringList columns;
    QStringList values;
    for (const HeaderColumn &c : headerColumns) {
        columns << QString::fromUtf8(c.column);
        values << QStringLiteral("?");
    }
    // The text appended after the values belongs with the rowsAffected test in writeHeader, where
    // an insert that adds no row counts as a number already taken.
    return QStringLiteral("insert into %1 (%2) values (%3)")
               .arg(ledgerTable, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')))
        + okv::onTakenNumberSkip(numberColumn);
}

// Joins a line with the header it goes under, for the columns that need both: ID comes from the
// header, 类型 from its kind and the line's 数量.
struct LineRow {
    const LedgerLine &l;
    const okv::WrittenLedger &header;
};

struct LineColumn {
    const char *column;
    QVariant (*value)(const LineRow &);
};

// 类型: fixed by an in or out header, by the sign of 数量 under a 盘点 one.
QString lineType(const LineRow &r)
{
    // Stocktaking and adjustment lines leave the switch for the sign test: 3 gives 入库, -3 gives 出库
    // and 0 gives 相同, whatever the 辅助数量 is.
    switch (r.header.kind) {
    case LedgerKind::In: return QStringLiteral("入库");
    case LedgerKind::Out: return QStringLiteral("出库");
    case LedgerKind::Stocktaking:
    case LedgerKind::Adjustment: break;
    }
    return r.l.quantity > 0   ? QStringLiteral("入库")
           : r.l.quantity < 0 ? QStringLiteral("出库")
                              : QStringLiteral("相同");
}

// Hands a finite value back unchanged and throws DbError naming the column for NaN or an infinity.
// 单价 and 金额 pass through here before round4; quantities and stock figures are bound as they come,
// without rounding.
QVariant number(const char *column, double v)
{
    // SQLite would keep a NaN as NULL and PostgreSQL store it: neither is a quantity.
    if (!std::isfinite(v))
        throw okv::DbError(QStringLiteral("出入库明细的%1不是数字").arg(QString::fromUtf8(column)));
    return v;
}

// The one place where a line's fields meet 出入库明细's columns.
constexpr LineColumn lineColumns[] = {
    {"编号", [](const LineRow &r) -> QVariant { return r.l.goods.no; }},
    {"名称", [](const LineRow &r) -> QVariant { return r.l.goods.name; }},
    {"规格", [](const LineRow &r) -> QVariant { return r.l.spec; }},
    {"单位", [](const LineRow &r) -> QVariant { return r.l.unit; }},
    {"单价", [](const LineRow &r) -> QVariant { return okv::round4(number("单价", r.l.price).toDouble()); }},
    {"数量", [](const LineRow &r) { return number("数量", r.l.quantity); }},
    {"金额", [](const LineRow &r) -> QVariant { return okv::round4(number("金额", r.l.amount).toDouble()); }},
    {"ID", [](const LineRow &r) -> QVariant { return r.header.id; }},
    {"仓位", [](const LineRow &r) -> QVariant { return r.l.goods.location; }},
    {"辅助数量", [](const LineRow &r) { return number("辅助数量", r.l.auxQuantity); }},
    {"辅助单位", [](const LineRow &r) -> QVariant { return r.l.auxUnit; }},
    {"类别", [](const LineRow &r) -> QVariant { return r.l.category; }},
    {"供应商", [](const LineRow &r) -> QVariant { return r.l.supplier; }},
    {"条码", [](const LineRow &r) -> QVariant { return r.l.barcode; }},
    {"结存", [](const LineRow &r) { return number("结存", r.l.stock.after); }},
    {"原有库存数量", [](const LineRow &r) { return number("原有库存数量", r.l.stock.before); }},
    {"类型", [](const LineRow &r) -> QVariant { return lineType(r); }},
    {"换算比率",
     [](const LineRow &r) { return r.l.ratio ? number("换算比率", *r.l.ratio) : QVariant(QMetaType::fromType<double>()); }},
    {"辅助库存结存", [](const LineRow &r) { return number("辅助库存结存", r.l.stock.auxAfter); }},
    {"原有辅助数量", [](const LineRow &r) { return number("原有辅助数量", r.l.stock.auxBefore); }},
    {"拼音码", [](const LineRow &r) -> QVariant { return r.l.mnemonic; }},
};

// Same order as the values LedgerWriter::add collects, as both walk lineColumns.
QStringList lineColumnNames()
{
    QStringList columns;
    for (const LineColumn &c : lineColumns)
        columns << QString::fromUtf8(c.column);
    return columns;
}

} // namespace

namespace okv {

QString ledgerPrefix(LedgerKind kind)
{
    // No default branch: a value outside the enum, such as one cast from a number, falls through
    // to the throw and never yields a document without a prefix.
    switch (kind) {
    case LedgerKind::In: return QStringLiteral("RK-");
    case LedgerKind::Out: return QStringLiteral("CK-");
    case LedgerKind::Stocktaking: return QStringLiteral("PD-");
    case LedgerKind::Adjustment: return QStringLiteral("TZ-");
    }
    throw DbError(QStringLiteral("未知的出入库类别：%1").arg(int(kind)));
}

// Stocktaking and adjustment share 盘点, so 单据类别 cannot tell them apart; the prefix of 单据编号 can, PD-
// against TZ-.
QString ledgerCategory(LedgerKind kind)
{
    switch (kind) {
    case LedgerKind::In: return QStringLiteral("入库");
    case LedgerKind::Out: return QStringLiteral("出库");
    case LedgerKind::Stocktaking:
    case LedgerKind::Adjustment: return QStringLiteral("盘点");
    }
    throw DbError(QStringLiteral("未知的出入库类别：%1").arg(int(kind)));
}

// The line insert gets its columns here, while the header insert is made at the first writeHeader.
LedgerWriter::LedgerWriter(const QSqlDatabase &db) : m_db(db), m_lines(db, lineTable, lineColumnNames())
{
}

// Inserts the header and returns the kind, ID and number that its lines and the caller need. The
// number in the result is the one stored, which can differ from the one first proposed.
WrittenLedger LedgerWriter::writeHeader(const LedgerHeader &h)
{
    // An ID given by the caller is kept, so a document can be referred to before it is written;
    // otherwise a new one is made. The number from getTaskNo is a first proposal.
    WrittenLedger written{h.kind, h.id.isEmpty() ? newRecordId() : h.id, getTaskNo(m_db, h.kind)};
    // Local time of day at the moment of writing. 制单日期 and 审核日期 come from h.date instead, so the
    // two need not belong to the same day.
    const QString time = utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"));
    QList<QVariant> values;
    values.reserve(qsizetype(std::size(headerColumns)));
    for (const HeaderColumn &c : headerColumns)
        values << c.value({h, written.id, written.billNo, time});
    // Through BulkSql: on PostgreSQL one round trip instead of a prepare, an
    // execution and a release.
    if (!m_header)
        m_header.emplace(m_db, headerInsert());
    // Looked up once per process, which holds because the column table is constant.
    static const qsizetype numberIndex = numberAt();
    // Each attempt swaps in the number offered and runs the insert again with the other values,
    // the ID included, unchanged. Returning false reports that no row went in under that number.
    written.billNo = insertWithFreeNumber(written.billNo, [&](const QString &n) {
        values[numberIndex] = n;
        m_header->exec(values);
        return m_header->rowsAffected() > 0;
    });
    return written;
}

// Expects a header that writeHeader returned, since its ID ties the line to the document. A figure
// that is not finite throws while the values are gathered, before the row reaches m_lines.
void LedgerWriter::add(const WrittenLedger &header, const LedgerLine &line)
{
    QList<QVariant> values;
    values.reserve(qsizetype(std::size(lineColumns)));
    const LineRow row{line, header};
    for (const LineColumn &c : lineColumns)
        values << c.value(row);
    m_lines.add(values);
}

QString adjustmentColumns()
{
    // stockHeld reads these by position, 编号 at 0 up to 辅助库存 at 13. Reordering, adding or removing
    // a column here means changing the offsets there.
    return QStringLiteral("编号, 名称, 仓位, 规格, 单位, 辅助单位, 类别, 供应商, 条码, 助记码, 换算比率, 进货价, 库存, 辅助库存");
}

// Reads one stock row from the current record of q, where `first` is the position of 编号 in the
// caller's select. With two columns ahead of it, first is 2 and 库存 is read from column 14. A NULL
// price or stock counts as 0.
StockAdjustment stockHeld(const Sql &q, int first)
{
    const auto text = [&](int i) { return okv::lines::storedText(q.value(first + i)); };
    const auto number = [&](int i) { return q.value(first + i).isNull() ? 0.0 : q.value(first + i).toDouble(); };
    StockAdjustment a;
    a.no = text(0);
    a.name = text(1);
    a.location = text(2);
    a.spec = text(3);
    a.unit = text(4);
    a.auxUnit = text(5);
    a.category = text(6);
    a.supplier = text(7);
    a.barcode = text(8);
    a.mnemonic = text(9);
    // A NULL ratio stays unset instead of turning into 0, and the ledger line then stores NULL in
    // 换算比率 as well.
    if (!q.value(first + 10).isNull())
        a.ratio = q.value(first + 10).toDouble();
    a.price = number(11);
    // Before and after start out equal, so a fresh record describes no change; the difference
    // arises once `after` is given the new stock.
    a.before = a.after = number(12);
    a.auxBefore = a.auxAfter = number(13);
    return a;
}

namespace {
// Stands as both 相关单位 and 单位编号 of an adjustment, which has no outside party.
const QString inHouse = QStringLiteral("公司内部");
} // namespace

StockAdjustmentWriter::StockAdjustmentWriter(const QSqlDatabase &db, const QString &cause)
    : m_cause(cause), m_ledger(db)
{
}

// Writes one ledger line for a changed stock row, under a header shared by the lines this writer
// adds.
void StockAdjustmentWriter::add(const StockAdjustment &a)
{
    // Checked before the header is made, so a run in which nothing moves leaves no empty document
    // and uses up no number.
    if (!a.moves())
        return;
    // Made at the first row that moves and kept for the later ones, so the date and the user are
    // those of that moment.
    if (!m_header)
        m_header = m_ledger.writeHeader({.kind = LedgerKind::Adjustment,
                                         .date = BillDate::of(utcNow().toLocalTime().date()),
                                         .cause = m_cause,
                                         .madeBy = currentUser,
                                         .auditor = currentUser,
                                         .remark = QStringLiteral(""),
                                         .party = inHouse,
                                         .partyCode = inHouse,
                                         .contact = QStringLiteral(""),
                                         .phone = QStringLiteral("")});
    // The signed change, after less before: stock going from 10 to 7 gives -3, which lineType
    // turns into 出库. At a price of 2 the amount is -6, so the sign carries over to 金额.
    const double quantity = addStock(a.after, -a.before);
    m_ledger.add(*m_header, {.goods = {a.no, a.name, a.location},
                             .spec = a.spec,
                             .unit = a.unit,
                             .auxUnit = a.auxUnit,
                             .category = a.category,
                             .supplier = a.supplier,
                             .barcode = a.barcode,
                             .mnemonic = a.mnemonic,
                             .quantity = quantity,
                             .auxQuantity = addStock(a.auxAfter, -a.auxBefore),
                             .price = a.price,
                             .amount = a.price * quantity,
                             .stock = {a.before, a.after, a.auxBefore, a.auxAfter},
                             .ratio = a.ratio});
}

} // namespace okv

// Proposes the next number under the kind's own prefix. It is not settled until writeHeader's
// insert has gone in with it.
QString getTaskNo(const QSqlDatabase &db, okv::LedgerKind kind)
{
    return okv::nextBillNumber(db, ledgerTable, numberColumn, okv::ledgerPrefix(kind));
}
