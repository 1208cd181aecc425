// Times the save of a 999-line purchase order through the routine the entry
// form calls (saveOrder), against the bare writes such a save must make (the
// header and one insert per line, prepared, in one transaction, nothing
// else), alternating the two, and prints both medians and their ratio. The
// same for the approval of such an order through the routine the audit
// window calls (approvePurchaseOrder: the order re-read under lock, marked,
// the purchase bill under a free number, every line copied) against its bare
// writes (the order's update, the bill's insert and one insert per line).
// With --latency-ms N the PostgreSQL measurements run through a relay that
// delays every packet by N ms each way, as an office network does.
//
//   bench_purchase [--driver sqlite|postgresql] [--server host:port] [--user u]
//                  [--lines 999] [--runs 15] [--latency-ms N]

#include "BatchWrites.h"
#include "BenchRun.h"
#include "BillFixtures.h"
#include "Numeric.h"
#include "PurchaseAudit.h"
#include "PurchaseOrders.h"
#include "RecordIds.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <algorithm>

using namespace okv;
using namespace okv::lines;
using namespace okv::purchasing;
using okv::bench::compare;
using okv::bench::out;

namespace {

// Lines of goods not in any catalogue: an order needs none.
QList<GridRow> orderRows(int lines)
{
    QList<GridRow> rows;
    for (int i = 1; i <= lines; ++i)
        rows << okv::bench::goodsLine(i, {0, QStringLiteral("HP%1").arg(i, 5, 10, QLatin1Char('0')),
                                          QStringLiteral("货品%1").arg(i), QStringLiteral("一号仓"), QString()});
    rows << GridRow{}; // the empty entry row
    return rows;
}

OrderInput orderOf(const QSqlDatabase &db, const QList<GridRow> &rows)
{
    OrderInput o;
    o.orderNo = nextOrderNumber(db); // proposed when the form is shown
    o.date = QStringLiteral("2024-03-01");
    o.manager = QStringLiteral("E01.张三");
    o.applicant = QStringLiteral("E02.李四");
    o.supplier = QStringLiteral("DW001.东方五金");
    o.clerk = QStringLiteral("E02.李四");
    o.remark = QStringLiteral("bench");
    o.total = numberText(37.5 * (rows.size() - 1));
    o.rows = rows;
    return o;
}

// The writes of one save and nothing else: no checks, values known.
void bareOrder(const QSqlDatabase &db, const QList<GridRow> &rows, int run)
{
    Transaction tx(db);
    const QString id = newRecordId();
    Sql header(db, QStringLiteral("insert into 采购订单 (单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人, 原始编号) "
                                  "values (:no, :d, :m, :s, :t, :id, :r, :st, :c, :a, '')"));
    header.exec({{"no", QStringLiteral("BARE-%1").arg(run)}, {"d", "2024-03-01"}, {"m", "E01.张三"},
                 {"s", "DW001.东方五金"}, {"t", 37.5 * (rows.size() - 1)}, {"id", id}, {"r", "bench"},
                 {"st", "待审核"}, {"c", "E02.李四"}, {"a", "E02.李四"}});
    Sql line(db, QStringLiteral("insert into 采购订单明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, "
                                "条码, 仓位, 供应商, 类别, 换算比率) values (:no, :name, :spec, :unit, :auxUnit, :aux, :qty, "
                                ":price, :amount, :id, :bar, :loc, :sup, :cat, :ratio)"));
    for (const GridRow &r : rows) {
        if (r[ColNo].isEmpty())
            continue;
        line.exec({{"no", r[ColNo]}, {"name", r[ColName]}, {"spec", r[ColSpec]}, {"unit", r[ColUnit]},
                   {"auxUnit", r[ColAuxUnit]}, {"aux", 0.25}, {"qty", 3.0}, {"price", 12.5}, {"amount", 37.5},
                   {"id", id}, {"bar", r[ColBarcode]}, {"loc", r[ColLocation]}, {"sup", "DW001.东方五金"},
                   {"cat", r[ColCategory]}, {"ratio", 12.0}});
    }
    tx.commit();
}

// The writes of one approval and nothing else: no reads, no checks, values known.
void bareApproval(const QSqlDatabase &db, const QString &id, const QList<GridRow> &rows, int run)
{
    Transaction tx(db);
    execute(db, QStringLiteral("update 采购订单 set 当前状态 = :st, 审核人 = :a, 审核日期 = :d where ID = :id"),
            {{"st", "已审核"}, {"a", "王审核"}, {"d", "2024-03-01"}, {"id", id}});
    execute(db,
            QStringLiteral("insert into 采购单 (单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人) "
                           "values (:no, :d, :m, :s, :t, :id, :r, :st, :c, :a)"),
            {{"no", QStringLiteral("BARE-CG-%1").arg(run)}, {"d", "2024-03-01"}, {"m", "E01.张三"},
             {"s", "DW001.东方五金"}, {"t", 37.5 * (rows.size() - 1)}, {"id", id}, {"r", "bench"}, {"st", "已审核"},
             {"c", "E02.李四"}, {"a", "E02.李四"}});
    Sql line(db, QStringLiteral("insert into 采购明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, "
                                "条码, 仓位, 供应商, 类别, 换算比率) values (:no, :name, :spec, :unit, :auxUnit, :aux, :qty, "
                                ":price, :amount, :id, :bar, :loc, :sup, :cat, :ratio)"));
    for (const GridRow &r : rows) {
        if (r[ColNo].isEmpty())
            continue;
        line.exec({{"no", r[ColNo]}, {"name", r[ColName]}, {"spec", r[ColSpec]}, {"unit", r[ColUnit]},
                   {"auxUnit", r[ColAuxUnit]}, {"aux", 0.25}, {"qty", 3.0}, {"price", 12.5}, {"amount", 37.5},
                   {"id", id}, {"bar", r[ColBarcode]}, {"loc", r[ColLocation]}, {"sup", "DW001.东方五金"},
                   {"cat", r[ColCategory]}, {"ratio", 12.0}});
    }
    tx.commit();
}

// The lines alone through the batched writer the save uses, in one transaction.
void batchedLines(const QSqlDatabase &db, const QList<GridRow> &rows)
{
    Transaction tx(db);
    const QString id = newRecordId();
    RowInserter lines(db, QStringLiteral("采购订单明细"),
                      {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                       QStringLiteral("辅助单位"), QStringLiteral("辅助数量"), QStringLiteral("数量"), QStringLiteral("单价"),
                       QStringLiteral("金额"), QStringLiteral("ID"), QStringLiteral("条码"), QStringLiteral("仓位"),
                       QStringLiteral("供应商"), QStringLiteral("类别"), QStringLiteral("换算比率")});
    for (const GridRow &r : rows)
        if (!r[ColNo].isEmpty())
            lines.add({r[ColNo], r[ColName], r[ColSpec], r[ColUnit], r[ColAuxUnit], 0.25, 3.0, 12.5, 37.5, id,
                       r[ColBarcode], r[ColLocation], QStringLiteral("DW001.东方五金"), r[ColCategory], 12.0});
    lines.flush();
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    okv::bench::addRelayOption(p);
    p.addOption({"lines", "lines per order", "lines", "999"});
    p.process(app);
    const int runs = okv::bench::runsOption(p);
    const int lines = std::max(1, p.value("lines").toInt());
    try {
        okv::bench::BenchDatabase database(p);
        const QString through = database.throughRelay(p);
        const QSqlDatabase db = okv::db();
        const QList<GridRow> rows = orderRows(lines);
        out() << QStringLiteral("%1%4: orders of %2 lines, median of %3 runs")
                     .arg(driverName(database.driver()))
                     .arg(lines)
                     .arg(runs)
                     .arg(through)
              << Qt::endl;
        OrderInput next;
        compare(QStringLiteral("save of a purchase order"), runs,
                // The form proposes its number when it is shown, before the save.
                [&](int) { next = orderOf(db, rows); },
                [&](int) {
                    const SaveResult r = saveOrder(db, next);
                    if (!r.saved)
                        throw DbError(QStringLiteral("save refused: ") + r.message);
                },
                [&](int run) { bareOrder(db, rows, run + 1); });
        // Where the save's time goes: its lines alone through the batched writer.
        compare(QStringLiteral("  its lines through RowInserter alone"), runs, [](int) {},
                [&](int) { batchedLines(db, rows); }, [&](int run) { bareOrder(db, rows, runs + run + 2); });

        // Pending orders saved beforehand, one per run of each side, the first pair included.
        QStringList toApprove, toWrite;
        for (int run = -1; run < runs; ++run) {
            toApprove << saveOrder(db, orderOf(db, rows)).billId;
            toWrite << saveOrder(db, orderOf(db, rows)).billId;
        }
        compare(QStringLiteral("approval of a purchase order"), runs, [](int) {},
                [&](int run) {
                    OrderApproval a;
                    a.orderId = toApprove.at(run + 1);
                    a.auditor = QStringLiteral("王审核");
                    a.approvalDate = QStringLiteral("2024-03-01");
                    a.manager = QStringLiteral("E01.张三");
                    a.supplier = QStringLiteral("DW001.东方五金");
                    a.remark = QStringLiteral("bench");
                    a.editing = HeaderField::Remark;
                    const OrderApprovalResult r = approvePurchaseOrder(db, a);
                    if (!r.approved || r.lineCount != lines)
                        throw DbError(QStringLiteral("approval refused"));
                },
                [&](int run) { bareApproval(db, toWrite.at(run + 1), rows, run + 1); });
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
