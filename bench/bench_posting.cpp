// Times the save of a 999-line internal bill, of an out kind (车间领用) and of
// an in kind (成品入库), against a catalogue of 10,000 goods rows, through the
// posting the entry form calls. Beside each it times the bare writes such a
// save must make (header, ledger header, and per line the stock update, the
// line row and the ledger line), prepared, in one transaction, nothing else,
// and prints both medians, their ratio, and the statements each sent
// (executions, prepares and releases of prepared statements, as counted by
// the database layer; on PostgreSQL each is a round trip).
// With --latency-ms N the PostgreSQL measurement runs through a relay that
// delays every packet by N ms each way, as an office network does; the
// database is filled over a direct connection first.
//
//   bench_posting [--driver sqlite|postgresql] [--server host:port] [--user u]
//                 [--rows 10000] [--lines 999] [--runs 9] [--latency-ms N]

#include "DbSetup.h"
#include "InternalPosting.h"
#include "LatencyRelay.h"
#include "RecordIds.h"
#include "StockData.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace okv;
using namespace okv::internal;

namespace {

QTextStream out(stdout);

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

struct Goods {
    qlonglong rowKey;
    QString no, name, location, mnemonic;
};

// `count` distinct goods rows, spread over the catalogue.
QList<Goods> pickGoods(const QSqlDatabase &db, int count)
{
    QList<Goods> all;
    Sql q(db, QStringLiteral("select 流水号, 编号, 名称, 仓位, 助记码 from 货品目录 order by 流水号"));
    q.exec();
    while (q.next())
        all << Goods{q.value(0).toLongLong(), q.text(1), q.text(2), q.text(3), q.text(4)};
    std::mt19937 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(std::min<qsizetype>(count, all.size()));
    return all;
}

QList<GridRow> gridRows(const QList<Goods> &goods)
{
    QList<GridRow> rows;
    for (const Goods &g : goods) {
        GridRow r;
        r[ColLineNo] = QString::number(rows.size() + 1);
        r[ColNo] = g.no;
        r[ColName] = g.name;
        r[ColSpec] = QStringLiteral("规格");
        r[ColUnit] = QStringLiteral("个");
        r[ColAuxUnit] = QStringLiteral("箱");
        r[ColAuxQuantity] = QStringLiteral("0.25");
        r[ColQuantity] = QStringLiteral("3");
        r[ColPrice] = QStringLiteral("12.5");
        r[ColAmount] = QStringLiteral("37.5");
        r[ColGoodsId] = QStringLiteral("G");
        r[ColBarcode] = QStringLiteral("690");
        r[ColLocation] = g.location;
        r[ColSupplier] = QStringLiteral("供应商1有限公司");
        r[ColCategory] = QStringLiteral("类别1");
        r[ColRatio] = QStringLiteral("12");
        rows << r;
    }
    rows << GridRow{}; // the empty entry row
    return rows;
}

BillInput billOf(const QSqlDatabase &db, int kind, const QList<GridRow> &rows)
{
    BillInput b;
    b.kind = kind;
    b.billNo = nextBillNumber(db, kind); // made when the form is shown
    b.date = QStringLiteral("2024-03-01");
    b.total = QString::number(37.5 * (rows.size() - 1));
    b.remark = QStringLiteral("bench");
    b.controls = {{QStringLiteral("ComboBox2"), QStringLiteral("E01.张三")},
                  {QStringLiteral("ComboBox5"), QStringLiteral("D01.车间")},
                  {QStringLiteral("Edit8"), QStringLiteral("D01")},
                  {QStringLiteral("Edit4"), QStringLiteral("经理")}};
    b.rows = rows;
    return b;
}

// The writes of one save and nothing else: no reads, no checks, values known.
void bareStatements(const QSqlDatabase &db, const KindInfo &kind, const QList<Goods> &goods, int run)
{
    Transaction tx(db);
    const QString id = newRecordId();
    Sql header(db, QStringLiteral("insert into %1 (单据编号, 日期, %2, ID, 当前状态, 金额合计, 摘要, 时间) "
                                  "values (:no, :d, :c, :id, :s, :t, :r, :tm)")
                       .arg(kind.headerTable, kind.clerkColumn));
    header.exec({{"no", QStringLiteral("BARE-%1-%2").arg(kind.kind).arg(run)}, {"d", "2024-03-01"}, {"c", "E01.张三"},
                 {"id", id}, {"s", kind.state}, {"t", 37.5 * goods.size()}, {"r", "bench"}, {"tm", "10:00:00"}});
    const QString ledgerId = newRecordId();
    Sql ledger(db, QStringLiteral("insert into 出入库单 (ID, 引用单号, 引用ID, 引用类别, 单据编号, 制单日期, 制单人, 当前状态, "
                                  "原因, 单据类别, 单据备注, 审核人, 审核日期, 相关单位, 单位编号, 联系人, 联系电话, 时间) "
                                  "values (:id, :rn, :rid, :w, :no, :d, :c, :s, :w2, :cat, :r, :a, :d2, :u, :uc, :m, :ph, :tm)"));
    ledger.exec({{"id", ledgerId}, {"rn", "x"}, {"rid", id}, {"w", kind.ledgerWord},
                 {"no", QStringLiteral("BARE-L-%1-%2").arg(kind.kind).arg(run)}, {"d", "2024-03-01"}, {"c", "E01.张三"},
                 {"s", "已审核"}, {"w2", kind.ledgerWord}, {"cat", kind.ledgerCategory}, {"r", "bench"},
                 {"a", ""}, {"d2", "2024-03-01"}, {"u", "D01.车间"}, {"uc", "D01"}, {"m", "经理"}, {"ph", ""},
                 {"tm", "10:00:00"}});

    Sql update(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    QStringList holders;
    for (int i = 0; i < lineColumns().size(); ++i)
        holders << QStringLiteral(":c%1").arg(i);
    Sql line(db, QStringLiteral("insert into %1 (%2) values (%3)")
                     .arg(kind.lineTable, lineColumns().join(QLatin1Char(',')), holders.join(QLatin1Char(','))));
    Sql ledgerLine(db, QStringLiteral("insert into 出入库明细 (编号, 名称, 规格, 单位, 单价, 数量, 金额, ID, 仓位, 辅助数量, "
                                      "辅助单位, 类别, 供应商, 条码, 结存, 原有库存数量, 类型, 换算比率, 辅助库存结存, "
                                      "原有辅助数量, 拼音码) values (:no, :name, :spec, :unit, :price, :qty, :amount, :id, "
                                      ":loc, :aux, :auxUnit, :cat, :sup, :bar, :after, :before, :type, :ratio, "
                                      ":auxAfter, :auxBefore, :py)"));
    const QString type = kind.direction == Direction::Out ? QStringLiteral("出库") : QStringLiteral("入库");
    for (const Goods &g : goods) {
        update.exec({{"stock", 1000.0}, {"aux", 80.0}, {"k", g.rowKey}});
        const QVariant values[] = {g.no, g.name, "规格", "个", "箱", 0.25, 3.0, 12.5, 37.5, id, "690", g.location,
                                   "供应商1有限公司", "类别1", 1000.0, 1003.0, 12.0, 80.0, 80.25, g.mnemonic};
        for (int i = 0; i < int(std::size(values)); ++i)
            line.query().bindValue(holders.at(i), values[i]);
        line.exec();
        ledgerLine.exec({{"no", g.no}, {"name", g.name}, {"spec", "规格"}, {"unit", "个"}, {"price", 12.5},
                         {"qty", 3.0}, {"amount", 37.5}, {"id", ledgerId}, {"loc", g.location}, {"aux", 0.25},
                         {"auxUnit", "箱"}, {"cat", "类别1"}, {"sup", "供应商1有限公司"}, {"bar", "690"},
                         {"after", 1000.0}, {"before", 1003.0}, {"type", type}, {"ratio", 12.0}, {"auxAfter", 80.0},
                         {"auxBefore", 80.25}, {"py", g.mnemonic}});
    }
    tx.commit();
}

struct Measure {
    QList<double> ms;
    StatementCounts statements; // of the last run

    // Runs `work` once, timed, with the statements it sends counted.
    void run(const std::function<void()> &work, bool keep)
    {
        resetStatementCounts();
        QElapsedTimer t;
        t.start();
        work();
        const double elapsed = t.nsecsElapsed() / 1e6;
        statements = statementCounts();
        if (keep)
            ms << elapsed;
    }
};

QString statementsText(const StatementCounts &c)
{
    return QStringLiteral("%1 statements + %2 prepares + %3 frees").arg(c.executed).arg(c.prepared).arg(c.freed);
}

void report(const QString &what, const Measure &posting, const Measure &bare)
{
    const double p = median(posting.ms);
    const double b = median(bare.ms);
    out << QStringLiteral("%1  posting %2 ms (%3)   bare %4 ms (%5)   ratio %6")
               .arg(what, -28)
               .arg(p, 9, 'f', 2)
               .arg(statementsText(posting.statements))
               .arg(b, 9, 'f', 2)
               .arg(statementsText(bare.statements))
               .arg(p / b, 0, 'f', 2)
        << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"driver", "sqlite or postgresql", "driver", "sqlite"});
    p.addOption({"server", "PostgreSQL host[:port]", "server", "127.0.0.1:5432"});
    p.addOption({"user", "PostgreSQL user", "user", "postgres"});
    p.addOption({"password", "PostgreSQL password", "password"});
    p.addOption({"rows", "goods rows", "rows", "10000"});
    p.addOption({"lines", "lines per bill", "lines", "999"});
    p.addOption({"runs", "timed runs per measurement", "runs", "9"});
    p.addOption({"latency-ms", "PostgreSQL through a relay adding this one-way latency", "ms", "0"});
    p.process(app);

    ConnectionSettings s;
    if (!parseDriverName(p.value("driver"), &s.driver)) {
        out << "unknown driver " << p.value("driver") << Qt::endl;
        return 2;
    }
    QTemporaryDir dir;
    if (s.driver == Driver::SQLite) {
        s.server = dir.filePath("bench.db");
        QFile f(s.server);
        f.open(QIODevice::WriteOnly);
    } else {
        s.server = p.value("server");
        s.user = p.value("user");
        s.password = p.value("password");
        s.database = QStringLiteral("okvbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
    okv::bench::StockDataShape shape;
    shape.goodsRows = p.value("rows").toInt();
    const int lines = std::max(1, p.value("lines").toInt());
    const int runs = std::max(1, p.value("runs").toInt());
    const double latencyMs = p.value("latency-ms").toDouble();
    std::unique_ptr<okv::bench::LatencyRelay> relay;

    int rc = 0;
    try {
        if (s.driver == Driver::PostgreSQL)
            setup::ensurePostgresDatabase(s);
        connectApp(s);
        setup::createSchema(okv::db());
        okv::bench::generateStockData(okv::db(), shape);
        // Enough stock for every out run.
        execute(okv::db(), QStringLiteral("update 货品目录 set 库存 = 1000000, 辅助库存 = 100000"));
        QString through;
        if (s.driver == Driver::PostgreSQL && latencyMs > 0) {
            const QString server = s.server;
            const int colon = server.lastIndexOf(QLatin1Char(':'));
            relay = std::make_unique<okv::bench::LatencyRelay>(
                (colon > 0 ? server.left(colon) : server).toStdString(), colon > 0 ? server.mid(colon + 1).toInt() : 5432,
                std::chrono::microseconds(qRound64(latencyMs * 1000)));
            ConnectionSettings relayed = s;
            relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay->port());
            connectApp(relayed);
            through = QStringLiteral(", through a relay adding %1 ms each way").arg(latencyMs);
        }
        const QSqlDatabase db = okv::db();
        const QList<Goods> goods = pickGoods(db, lines);
        const QList<GridRow> rows = gridRows(goods);
        out << QStringLiteral("%1%5: %2 goods rows, bills of %3 lines, median of %4 runs")
                   .arg(driverName(s.driver))
                   .arg(scalar(db, QStringLiteral("select count(*) from 货品目录")).toLongLong())
                   .arg(goods.size())
                   .arg(runs)
                   .arg(through)
            << Qt::endl;

        for (int kind : {1, 2}) {
            const KindInfo &k = *kindInfo(kind);
            Measure posting, bare;
            // Alternating, so that both meet tables of the same size; the first pair warms up.
            for (int run = -1; run < runs; ++run) {
                const BillInput bill = billOf(db, kind, rows);
                posting.run(
                    [&] {
                        const PostingResult r = postInternalBill(db, bill);
                        if (!r.saved)
                            throw DbError(QStringLiteral("posting refused: ") + r.message);
                    },
                    run >= 0);
                bare.run([&] { bareStatements(db, k, goods, run + 1); }, run >= 0);
            }
            report(QStringLiteral("%1 (%2, %3)").arg(k.caption, k.ledgerCategory, k.lineTable), posting, bare);
        }
    } catch (const DbError &e) {
        out << "database error: " << e.message() << Qt::endl;
        rc = 1;
    }
    {
        QSqlDatabase d = QSqlDatabase::database(appConnectionName, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(appConnectionName);
    if (s.driver == Driver::PostgreSQL) {
        try {
            setup::dropPostgresDatabase(s);
        } catch (const DbError &) {
        }
    }
    return rc;
}
