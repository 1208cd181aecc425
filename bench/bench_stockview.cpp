// Times the stock view on a large catalogue: opening its list with the totals
// row, one search keystroke, and loading the category tree. Prints the median
// of several runs of each.
//
//   bench_stockview [--driver sqlite|postgresql] [--server host:port] [--user u]
//                   [--rows 100000] [--runs 15]

#include "CategoryTree.h"
#include "BenchRun.h"
#include "StockData.h"
#include "StockView.h"
#include "formDataModule.h"
#include "frmCangKu.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>

using namespace okv::stock;
using okv::bench::medianMs;
using okv::bench::out;
using okv::bench::report;

namespace {

// What the grid asks for to paint its first screen.
void readFirstScreen(const GoodsListModel &m)
{
    // Caps the read at 40 rows; a shorter list is read to its end and an empty one skips the loop.
    const int rows = std::min(m.rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < ColumnCount; ++c)
            m.data(m.index(r, c));
    // With more than 40 goods rows the loop above stops before the totals row, so its cells are
    // asked for separately, which puts the cost of the totals into the measured time.
    for (int c = 0; c < ColumnCount; ++c)
        m.data(m.index(m.totalsRow(), c));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication is constructed, because Qt picks its platform plugin there.
    // A value already in the environment wins, so the same run can be made on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"rows", "goods rows", "rows", "100000"});
    p.process(app);
    okv::bench::StockDataShape shape;
    shape.goodsRows = p.value("rows").toInt();
    const int runs = okv::bench::runsOption(p);

    try {
        okv::bench::BenchDatabase database(p);
        QElapsedTimer gen;
        gen.start();
        okv::bench::generateStockData(okv::db(), shape);
        out() << QStringLiteral("%1: %2 goods rows, %3 locations, %4 categories, generated in %5 s")
                   .arg(okv::driverName(database.driver()))
                   .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 货品目录")).toLongLong())
                   .arg(shape.locations)
                   .arg(shape.categories)
                   .arg(gen.elapsed() / 1000.0, 0, 'f', 1)
            << Qt::endl;
        out() << QStringLiteral("median of %1 runs").arg(runs) << Qt::endl;

        // Each run builds its own model, so no run starts from rows an earlier model holds.
        report("(a) open the list with its totals row", medianMs(runs, [](int) {
                   GoodsListModel m(okv::db());
                   m.fill(GoodsFilter::all(labelSearch));
                   readFirstScreen(m);
               }));

        // Typing "hp00012" into the code search, one keystroke per run.
        const QString typed = QStringLiteral("HP00012");
        // One model serves both searches below, so each run refills a list that is already in use,
        // as typing does.
        GoodsListModel typing(okv::db());
        report("(b) one search keystroke (编号 contains)", medianMs(runs, [&](int i) {
                   // The prefix grows by one character per run and then starts over: run 0
                   // searches "H", run 6 the whole "HP00012", run 7 "H" again. A negative run
                   // number counts as 0, which keeps the length at 1 or more.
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
                   // Starts at 0 when the list has fewer than 41 goods rows, so no negative row is
                   // asked for.
                   for (int r = std::max(0, last - 40); r <= last; ++r)
                       whole.data(whole.index(r, ColCode));
               }));
        report("    re-read and find a row (WM_GOODS_CHANGED)", medianMs(runs, [&](int i) {
                   whole.refresh();
                   // The stride of 6007 spreads the keys over the table, wrapping within 1 to
                   // goodsRows: with 100000 rows, run 1 looks for key 6008 and run 17 for 2120.
                   // The max() prevents a division by zero when --rows is 0 or not a number.
                   whole.rowOfKey(1 + (i < 0 ? 0 : i) * 6007 % std::max(1, shape.goodsRows));
               }));
        report("    open the window (trees, list, first screen)", medianMs(runs, [](int) {
                   TfrmCangKu form;
                   form.resize(1200, 700);
                   form.show();
                   // Handles the events that show() left pending, so that their work falls inside
                   // the measured time.
                   QCoreApplication::processEvents();
               }));
    } catch (const okv::DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
