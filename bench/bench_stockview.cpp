// Times the stock view on a large catalogue: opening its list with the totals
// row, one search keystroke, and loading the category tree. Prints the median
// of several runs of each.
//
//   bench_stockview [--driver sqlite|postgresql] [--server host:port] [--user u]
//                   [--rows 100000] [--runs 15]

#include "CategoryTree.h"
#include "DbSetup.h"
#include "StockData.h"
#include "StockView.h"
#include "formDataModule.h"
#include "frmCangKu.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>
#include <QUuid>
#include <algorithm>
#include <functional>

using namespace okv::stock;

namespace {

QTextStream out(stdout);

// What the grid asks for to paint its first screen.
void readFirstScreen(const GoodsListModel &m)
{
    const int rows = std::min(m.rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < ColumnCount; ++c)
            m.data(m.index(r, c));
    for (int c = 0; c < ColumnCount; ++c)
        m.data(m.index(m.totalsRow(), c));
}

double medianMs(int runs, const std::function<void(int)> &step)
{
    step(-1); // warm-up, not counted
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void report(const QString &what, double ms)
{
    out << QStringLiteral("%1  %2 ms").arg(what, -52).arg(ms, 8, 'f', 2) << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"driver", "sqlite or postgresql", "driver", "sqlite"});
    p.addOption({"server", "PostgreSQL host[:port]", "server", "127.0.0.1:5432"});
    p.addOption({"user", "PostgreSQL user", "user", "postgres"});
    p.addOption({"password", "PostgreSQL password", "password"});
    p.addOption({"rows", "goods rows", "rows", "100000"});
    p.addOption({"runs", "timed runs per measurement", "runs", "15"});
    p.process(app);

    okv::ConnectionSettings s;
    if (!okv::parseDriverName(p.value("driver"), &s.driver)) {
        out << "unknown driver " << p.value("driver") << Qt::endl;
        return 2;
    }
    QTemporaryDir dir;
    if (s.driver == okv::Driver::SQLite) {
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
    const int runs = std::max(1, p.value("runs").toInt());

    int rc = 0;
    try {
        if (s.driver == okv::Driver::PostgreSQL)
            okv::setup::ensurePostgresDatabase(s);
        okv::connectApp(s);
        okv::setup::createSchema(okv::db());
        QElapsedTimer gen;
        gen.start();
        okv::bench::generateStockData(okv::db(), shape);
        out << QStringLiteral("%1: %2 goods rows, %3 locations, %4 categories, generated in %5 s")
                   .arg(okv::driverName(s.driver))
                   .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 货品目录")).toLongLong())
                   .arg(shape.locations)
                   .arg(shape.categories)
                   .arg(gen.elapsed() / 1000.0, 0, 'f', 1)
            << Qt::endl;
        out << QStringLiteral("median of %1 runs").arg(runs) << Qt::endl;

        report("(a) open the list with its totals row", medianMs(runs, [](int) {
                   GoodsListModel m(okv::db());
                   m.fill(GoodsFilter::all(labelSearch));
                   readFirstScreen(m);
               }));

        // Typing "hp00012" into the code search, one keystroke per run.
        const QString typed = QStringLiteral("HP00012");
        GoodsListModel typing(okv::db());
        report("(b) one search keystroke (编号 contains)", medianMs(runs, [&](int i) {
                   const int len = 1 + (i < 0 ? 0 : i) % typed.size();
                   typing.fill(searchFilter(SearchMode::Code, typed.left(len)));
                   readFirstScreen(typing);
               }));
        const QString mnemonic = QStringLiteral("QWE");
        report("    one search keystroke (助记码 contains)", medianMs(runs, [&](int i) {
                   const int len = 1 + (i < 0 ? 0 : i) % mnemonic.size();
                   typing.fill(searchFilter(SearchMode::Mnemonic, mnemonic.left(len)));
                   readFirstScreen(typing);
               }));

        report("(c) load the category tree", medianMs(runs, [](int) {
                   QTreeWidget tree;
                   CreateChildTree(makeCategoryRoot(&tree));
                   tree.expandAll();
               }));

        // Beyond the three: what the other screens of the list cost.
        GoodsListModel whole(okv::db());
        whole.fill(GoodsFilter::all(labelSearch));
        report("    jump to the last screen of the list", medianMs(runs, [&](int) {
                   whole.refresh();
                   const int last = whole.totalsRow() - 1;
                   for (int r = std::max(0, last - 40); r <= last; ++r)
                       whole.data(whole.index(r, ColCode));
               }));
        report("    re-read and find a row (WM_GOODS_CHANGED)", medianMs(runs, [&](int i) {
                   whole.refresh();
                   whole.rowOfKey(1 + (i < 0 ? 0 : i) * 6007 % std::max(1, shape.goodsRows));
               }));
        report("    open the window (trees, list, first screen)", medianMs(runs, [](int) {
                   TfrmCangKu form;
                   form.resize(1200, 700);
                   form.show();
                   QCoreApplication::processEvents();
               }));
    } catch (const okv::DbError &e) {
        out << "database error: " << e.message() << Qt::endl;
        rc = 1;
    }
    {
        QSqlDatabase d = QSqlDatabase::database(okv::appConnectionName, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(okv::appConnectionName);
    if (s.driver == okv::Driver::PostgreSQL) {
        try {
            okv::setup::dropPostgresDatabase(s);
        } catch (const okv::DbError &) {
        }
    }
    return rc;
}
