#pragma once
// The stock ledger that every posting writes inside its own transaction: one
// header in 出入库单 per posting direction and one line in 出入库明细 per
// goods line, the lines carrying the header's record ID. Routines fill typed
// records; which column each field fills is said once, in StockLedger.cpp.
//
//   okv::Transaction t(okv::db());
//   okv::LedgerWriter ledger(okv::db());
//   const okv::WrittenLedger header = ledger.writeHeader({.kind = okv::LedgerKind::In,
//                                                         .date = date, // read once, before the transaction
//                                                         .cause = QStringLiteral("采购进货"), ...});
//   for (...) ledger.add(header, line);     // lines go a batch a statement
//   ledger.flush();
//   t.commit();

#include "BatchWrites.h"
#include "BillDate.h"
#include "GoodsStock.h"
#include "platform/db/Database.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace okv {

// The four kinds of ledger header. The kind alone gives the number's prefix,
// the header's 单据类别 and its lines' 类型, so the three cannot disagree.
enum class LedgerKind {
    In = 1,          // "RK-", 单据类别 入库, lines 入库
    Out = 2,         // "CK-", 单据类别 出库, lines 出库
    Stocktaking = 3, // "PD-", 单据类别 盘点, lines by the sign of 数量
    Adjustment = 4,  // "TZ-": stock changed outside a bill, counted as a stocktake is
};

// "RK-", "CK-", "PD-", "TZ-"; throws DbError for a value outside the four.
QString ledgerPrefix(LedgerKind kind);
// 单据类别: 入库, 出库, or 盘点 for the last two.
QString ledgerCategory(LedgerKind kind);

// A ledger header as a posting describes it. Texts are stored as given: a
// null QString is NULL (a column the posting leaves unset), so routines pass
// what a clerk typed through lines::storedText. No default: every header has
// its kind and a checked date.
struct LedgerHeader {
    LedgerKind kind;
    BillDate date;        // 制单日期 and 审核日期
    QString cause{};      // 引用类别 and 原因: what posted it (采购进货, 红字反冲, …)
    QString billNo{};     // 引用单号
    QString billId{};     // 引用ID
    QString madeBy{};     // 制单人
    QString auditor{};    // 审核人
    QString remark{};     // 单据备注
    QString party{};      // 相关单位
    QString partyCode{};  // 单位编号
    QString contact{};    // 联系人
    QString phone{};      // 联系电话
    QString department{}; // 相关部门
    QString id{};         // ID; empty for a new record ID
};

// A header as stored: what its lines need.
struct WrittenLedger {
    LedgerKind kind;
    QString id{};     // the header's ID, which its lines carry
    QString billNo{}; // its number as stored
};

// A ledger line: one change of one goods row. 类型 follows from the kind of
// the header it is written under. Texts as in LedgerHeader.
struct LedgerLine {
    GoodsKey goods{};         // 编号, 名称, 仓位 as the bill's line names them
    QString spec{};           // 规格
    QString unit{};           // 单位
    QString auxUnit{};        // 辅助单位
    QString category{};       // 类别
    QString supplier{};       // 供应商
    QString barcode{};        // 条码
    QString mnemonic{};       // 拼音码
    // Under RK- and CK- the bill line's quantities; under PD- and TZ- 数量 is
    // after − before, signed (a stocktake's 辅助数量 is the book's).
    double quantity = 0.0;    // 数量
    double auxQuantity = 0.0; // 辅助数量
    double price = 0.0;       // 单价, stored to 4 decimals
    double amount = 0.0;      // 金额, stored to 4 decimals
    StockChange stock{};      // 原有库存数量 → 结存, 原有辅助数量 → 辅助库存结存
    std::optional<double> ratio{}; // 换算比率; none is NULL
};

// Writes ledger headers at once and their lines many a statement, inside the
// caller's transaction. The lines of one goods row reach the table in the
// order of add(); flush() before commit.
class LedgerWriter {
public:
    explicit LedgerWriter(const QSqlDatabase &db);

    // Stores a header under the next number of its kind (getTaskNo), raised
    // while another posting holds it; 时间 is the local time of writing and
    // 当前状态 "已审核".
    WrittenLedger writeHeader(const LedgerHeader &header);
    // Queues a line of `header`; a full batch is sent. Throws DbError for a
    // number that is not finite.
    void add(const WrittenLedger &header, const LedgerLine &line);
    // Sends the lines queued.
    void flush() { m_lines.flush(); }

private:
    QSqlDatabase m_db;
    std::optional<BulkSql> m_header; // made with the first header
    RowInserter m_lines;
};

// A goods row's stock as changed outside a bill: the goods dialogs, the
// import, a goods row deleted, the goods rows cleared. The row's columns as
// its ledger line names them, and its stock before and after.
struct StockAdjustment {
    QString no, name, location, spec, unit, auxUnit, category, supplier, barcode, mnemonic;
    std::optional<double> ratio;
    double price = 0.0; // 进货价: the line's 单价
    double before = 0.0, after = 0.0, auxBefore = 0.0, auxAfter = 0.0;
    bool moves() const { return before != after || auxBefore != auxAfter; }
};

// The goods-row columns that stockHeld() reads, in its order, for a select or
// a RETURNING.
QString adjustmentColumns();
// The row of a statement over adjustmentColumns() at column `first` on: the
// stock it holds as before and after (a caller sets what it becomes).
StockAdjustment stockHeld(const Sql &q, int first = 0);

// The ledger of stock changed outside a bill, inside the caller's
// transaction, so that the ledger explains every unit: one "TZ-" header
// dated the day it is made and named for what made it (引用类别 and 原因),
// with 单据类别 "盘点" so that its lines count as a stocktaking difference
// does (a gain with the receipts, a loss with the issues); no bill stands
// behind it, so nothing offers it for reversal. One line per change: 数量
// and 辅助数量 after − before, 类型 "入库" for a gain, "出库" for a loss and
// "相同" when only the auxiliary stock moved.
class StockAdjustmentWriter {
public:
    StockAdjustmentWriter(const QSqlDatabase &db, const QString &cause);
    // Queues the line of a change; one that moves nothing writes nothing.
    // The header is written with the first line.
    void add(const StockAdjustment &a);
    // Sends the lines queued; call it before commit.
    void flush() { m_ledger.flush(); }
    // The header's number, empty while no line was added.
    QString billNo() const { return m_header ? m_header->billNo : QString(); }

private:
    QString m_cause;
    LedgerWriter m_ledger;
    std::optional<WrittenLedger> m_header;
};

} // namespace okv

// The next ledger number of `kind` ("RK-240301-001").
QString getTaskNo(const QSqlDatabase &db, okv::LedgerKind kind);
