#pragma once
// The stock ledger that every posting writes inside its own transaction: one
// header in 出入库单 per posting direction and one line in 出入库明细 per
// goods line, the lines carrying the header's record ID.
//
//   okv::Transaction t(okv::db());
//   okv::LedgerHeaderWriter header(okv::db());
//   header.insert(1);                       // "RK-" number, new ID, 时间, 当前状态
//   header.bind({{"jinchuyinyongdanhao", no}, {"danjuleibie", "入库"}, ...});
//   header.exec();                          // a number taken meanwhile is raised
//   okv::LedgerLineWriter line(okv::db());
//   for (...) { line.insertintoming(); line.bind({{"onlyID", header.id()}, ...}); line.exec(); }
//   line.flush();                           // lines go a batch a statement
//   t.commit();

#include "BatchWrites.h"
#include "platform/Database.h"

#include <QSqlDatabase>
#include <array>
#include <QString>
#include <QVariant>
#include <optional>

namespace okv {

// Ledger number prefix of a ledger kind: 1 "RK-" (in), 2 "CK-" (out), 3 "PD-"
// (stocktaking), 4 "TZ-" (stock changed outside a bill). Throws DbError for
// any other kind.
QString ledgerPrefix(int kind);

// Writes ledger headers. Parameters are the insert's own names without the
// colon (jinchuID, jinchuyinyongdanhao, ... bumen); a value not bound is
// stored as NULL.
class LedgerHeaderWriter {
public:
    explicit LedgerHeaderWriter(const QSqlDatabase &db);

    // Prepares the next header: the next number of `kind` (getTaskNo, kept in
    // ledgerBillNo), a new record ID (getDbIDField, kept in ledgerBillId),
    // clears every value, then sets 单据编号, 时间 (local "hh:mm:ss"),
    // 当前状态 "已审核" and jinchuID (the new ID, which the caller may replace).
    void insert(int kind);
    LedgerHeaderWriter &bind(const char *name, const QVariant &value);
    LedgerHeaderWriter &bind(Binds binds);
    // Stores the header. When another posting has taken the number since
    // insert(), the number is raised until free; billNo() and ledgerBillNo
    // then hold the number stored. Each insert() allows one exec().
    void exec();

    QString billNo() const { return m_billNo; }
    QString id() const { return m_id; }

private:
    QSqlDatabase m_db;
    BulkSql m_sql;
    QList<QVariant> m_values; // one per parameter, in the insert's order
    QString m_billNo;
    QString m_id;
    bool m_ready = false;
};

// Writes ledger lines, many lines a statement, in the order of their exec().
// Parameters are pjNo ... pinyinma without the colon; numbers may come as
// numbers or as text (blank text is 0); 单价 and 金额 are kept to 4 decimals.
class LedgerLineWriter {
public:
    explicit LedgerLineWriter(const QSqlDatabase &db);

    // Starts the next line: every value of the previous line is cleared (NULL).
    void insertintoming();
    LedgerLineWriter &bind(const char *name, const QVariant &value);
    LedgerLineWriter &bind(Binds binds);
    // Queues the line (a full batch is sent); each insertintoming() allows one exec().
    void exec();
    // Sends the lines queued; call it before commit.
    void flush() { m_rows.flush(); }

private:
    RowInserter m_rows;
    QList<QVariant> m_values;
    std::array<bool, 21> m_bound{};
    size_t m_nextParam = 0; // where bind() looks first
    bool m_ready = false;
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
    void flush() { m_lines.flush(); }
    // The header's number, empty while no line was added.
    QString billNo() const { return m_billNo; }

private:
    QSqlDatabase m_db;
    QString m_cause;
    LedgerLineWriter m_lines;
    QString m_id;
    QString m_billNo;
};

} // namespace okv

// The next ledger number of `kind` ("RK-240301-001"), also kept in ledgerBillNo.
QString getTaskNo(const QSqlDatabase &db, int kind);
