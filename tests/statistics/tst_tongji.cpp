// 出入库汇总帐 driven as a clerk does, over the hand-worked ledger: the
// captions, the dates, the figures and the totals row, figures in twelfths
// that balance as shown, the searches while
// typing, the search-field rule, the condition builder, the export read back,
// the wheel, a database error, and the menu item.

#include "HeldRun.h"
#include "LedgerFixture.h"
#include "LedgerRun.h"
#include "ShownText.h"
#include "StatisticsMenu.h"
#include "TestSupport.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "formSelect.h"
#include "formtongji.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::stats;

namespace {

// The caption fills the first cell and the four bars stand for the empty cells up to 仓位. Expected
// totals rows append their six figures, each with its own leading bar.
const QString totals = QStringLiteral("       合计:         ||||");
// The hand-worked figures of 2026-12-01 … 2026-12-14 (LedgerFixture.h):
// 编号|名称|规格|单位|仓位|上期结存|入库数量|入库金额|出库数量|出库金额|期末存量.
const QString g1m6 = QStringLiteral("G1|螺丝|M6|个|一号仓|5|15|30|4|12|16");
// The same goods and location as g1m6 under a second 规格: the figures are repeated on this row but
// belong to one stock.
const QString g1long = QStringLiteral("G1|螺丝|M6长|个|一号仓|5|15|30|4|12|16");
const QString g1second = QStringLiteral("G1|螺丝|M6|个|二号仓|6|0|0|1|3|5");
const QString g2 = QStringLiteral("G2|螺母|M6|个|一号仓|0|8|8|1|1|7");
// G1 at 一号仓 counts once although it fills two rows: opening 5 + 6 + 0 = 11, receipts 15 + 0 + 8 =
// 23, issues 4 + 1 + 1 = 6, closing 16 + 5 + 7 = 28, and 11 + 23 - 6 = 28.
const QString allTotals = totals + QStringLiteral("|11|23|38|6|16|28");

// Reads the model and not the painted cells, so rows and columns scrolled out of view are
// included. Each row becomes one text with bars between the cells, the form of the constants
// above.
QStringList gridRows(const Tfrmtongji *f)
{
    const QAbstractItemModel *m = f->StringGrid1->model();
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList captions(const QTableView *grid)
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

QList<int> widths(const QTableView *grid)
{
    QList<int> out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->columnWidth(c);
    return out;
}

// Where the band's captions and the grid columns they name stand apart, in
// the window's coordinates: "caption left/right vs columns left/right" for
// each caption off its columns; empty when every one stands over its columns.
QString bandOffColumns(const Tfrmtongji *f)
{
    // First and last grid column under each band caption, both included: the first caption covers
    // columns 0 to 4, the third the quantity and amount in 6 and 7.
    const QList<std::pair<int, int>> spans = {{0, 4}, {5, 5}, {6, 7}, {8, 9}, {10, 10}};
    const QHeaderView *band = f->StringGrid2->horizontalHeader();
    const QHeaderView *grid = f->StringGrid1->horizontalHeader();
    // The two headers belong to different grids, so their positions are comparable only once
    // mapped into the window. sectionViewportPosition already takes sideways scrolling into
    // account.
    const auto x = [f](const QHeaderView *h, int at) { return h->mapTo(f, QPoint(at, 0)).x(); };
    QStringList off;
    for (int b = 0; b < spans.size(); ++b) {
        const int left = x(band, band->sectionViewportPosition(b));
        const int right = left + band->sectionSize(b);
        const int last = spans[b].second;
        const int columnsLeft = x(grid, grid->sectionViewportPosition(spans[b].first));
        // The right edge is the start of the last column plus its width, so a span of several
        // columns is measured as a whole.
        const int columnsRight = x(grid, grid->sectionViewportPosition(last) + grid->sectionSize(last));
        if (left != columnsLeft || right != columnsRight)
            off << QStringLiteral("%1: %2/%3 vs %4/%5")
                       .arg(band->model()->headerData(b, Qt::Horizontal).toString().trimmed())
                       .arg(left)
                       .arg(right)
                       .arg(columnsLeft)
                       .arg(columnsRight);
    }
    return off.join(QStringLiteral("; "));
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Waits until the newest run is in the grid.
bool settled(const Tfrmtongji *f)
{
    // Waiting this way keeps the event loop turning, which a run needs to deliver its rows. It
    // returns at once when nothing is running, so call it after the action that starts the run. It
    // gives false after 60 seconds.
    return QTest::qWaitFor([f] { return !f->ledgerRun()->busy(); }, 60000);
}

} // namespace

// Each test gets its own database, since several of them add lines or even rename a column. The
// window under test is held in the global frmtongji, where cleanup() finds it however the test
// ended.
class TestTongji : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    Tfrmtongji *openWindow()
    {
        frmtongji = new Tfrmtongji;
        // The columns add up to 1082 pixels at their opening widths, so at 1400 they all fit
        // without scrolling; bandOverItsColumns() narrows the window when it wants the scroll bar.
        frmtongji->resize(1400, 600);
        okvtest::showActive(frmtongji);
        // Opening starts a run of its own. It has to finish first, or its rows could be taken for
        // those of the test's query.
        if (!settled(frmtongji))
            return nullptr;
        return frmtongji;
    }

    // The fixture's dates typed in, then 查询.
    Tfrmtongji *openOnFixture()
    {
        Tfrmtongji *f = openWindow();
        if (!f)
            return nullptr;
        // The hand-worked figures hold for these dates only. Both are typed before the click, so
        // the run sees the whole range.
        okvtest::typeDate(f->DateTimePicker1, okvtest::fixtureFrom.toString(Qt::ISODate));
        okvtest::typeDate(f->DateTimePicker2, okvtest::fixtureTo.toString(Qt::ISODate));
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        return settled(f) ? f : nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        appTitle = QStringLiteral("仓库系统");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        okvtest::insertHandWorkedLedger(m_db->fixture());
    }

    void cleanup()
    {
        // A test that failed halfway may have left runs held, so they are let go before their
        // window is deleted. The windows go before the database they read from.
        okvtest::releaseLedgerRuns();
        delete frmtongji.data();
        delete frmSelect.data();
        // Tests install an opener that captures a local variable by reference; it must not outlive
        // the test.
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    // Captions with their blanks and widths, this month until today, a first
    // run over those dates.
    void opening()
    {
        const QDate today = QDate::currentDate();
        const QDate monthStart(today.year(), today.month(), 1);
        // One receipt is dated today and one on the day before the month begins, just outside the
        // first run's range, so the grid shows whether the start date is respected.
        execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) values "
                                           "('T-IN', 'T-IN', '入库', :today), ('T-OUT', 'T-OUT', '入库', :before)"),
                {{"today", today.toString(Qt::ISODate)}, {"before", monthStart.addDays(-1).toString(Qt::ISODate)}});
        execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 类型, 数量, 金额, 原有库存数量, 结存) "
                                           "values ('T-IN', 'T1', '今天', '一号仓', '入库', 1, 1, 0, 1), "
                                           "('T-OUT', 'T0', '上月', '一号仓', '入库', 1, 1, 0, 1)"));
        Tfrmtongji *f = openWindow();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("出入库汇总帐"));
        QCOMPARE(f->DateTimePicker1->date(), monthStart);
        QCOMPARE(f->DateTimePicker2->date(), today);
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("货品编号"));
        QCOMPARE(captions(f->StringGrid2),
                 (QStringList{blanks(52) + "货品属性", blanks(13) + "上期结存" + blanks(17),
                              blanks(13) + "本期入库" + blanks(17), blanks(13) + "本期出库" + blanks(17),
                              blanks(1) + "期末存量" + blanks(15)}));
        // Each band width is the sum of the columns below it: 4 × 80 + 78 = 398 for the goods, 90
        // + 88 = 178 for receipts and for issues.
        QCOMPARE(widths(f->StringGrid2), (QList<int>{398, 178, 178, 178, 150}));
        QCOMPARE(captions(f->StringGrid1),
                 (QStringList{blanks(8) + "编号" + blanks(5), blanks(8) + "名称" + blanks(5),
                              blanks(8) + "规格" + blanks(5), blanks(8) + "单位" + blanks(5),
                              blanks(8) + "仓位" + blanks(5), blanks(14) + "数量" + blanks(17),
                              blanks(8) + "数量" + blanks(6), blanks(8) + "金额" + blanks(6),
                              blanks(8) + "数量" + blanks(6), blanks(8) + "金额" + blanks(6),
                              blanks(6) + "数量" + blanks(18)}));
        QCOMPARE(widths(f->StringGrid1), (QList<int>{80, 80, 80, 80, 78, 178, 90, 88, 90, 88, 150}));
        const QStringList numbers = okvtest::columnTexts(f->StringGrid1, 0);
        QVERIFY(numbers.contains(QStringLiteral("T1")));
        QVERIFY(!numbers.contains(QStringLiteral("T0")));
        // Dropping the four bars from the constant leaves the caption of the first cell.
        QCOMPARE(numbers.last(), totals.left(totals.size() - 4));
    }

    // Columns 5 to 10 of each goods row on each of its 规格 rows, "0" where
    // nothing moved, the totals row adding each goods row once.
    void figures()
    {
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        QCOMPARE(gridRows(f), (QStringList{g1m6, g1long, g1second, g2, allTotals}));
        // Nothing in the range: the totals row alone, six "0".
        okvtest::typeDate(f->DateTimePicker1, QStringLiteral("2026-12-15"));
        // From the 15th to the 1st is a range turned round, so no day lies in it.
        okvtest::typeDate(f->DateTimePicker2, QStringLiteral("2026-12-01"));
        // Enter in the search text starts a run as 查询 does.
        QTest::keyClick(f->Edit1, Qt::Key_Return);
        QVERIFY(settled(f));
        QCOMPARE(gridRows(f), QStringList{totals + "|0|0|0|0|0|0"});
    }

    // A box moved by twelfths: each row's and the totals' figures, as the
    // grid shows them, whole, add up (opening + receipts − issues =
    // closing); a receipt and its reversal among other receipts read 0.
    void twelfthsBalanceAsShown_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("cancelled"); // T0's receipts and their reversals all in the range
        // Over these two days T0 opens at 1, its receipts of 0.1 and 0.2 are taken back, 0.3 is
        // issued and 0.7 remains: 1 + 0 - 0.3 = 0.7.
        QTest::newRow("from nothing") << "2027-06-01" << "2027-06-02" << true;
        // T12 opens at one twelfth, receives one and issues one. For T0 only the reversals fall in
        // the range, so its receipts are negative: 1.3 - 0.3 - 0.3 = 0.7.
        QTest::newRow("from a twelfth") << "2027-06-02" << "2027-06-03" << false;
        QTest::newRow("all") << "2027-05-01" << "2027-06-30" << false;
    }
    void twelfthsBalanceAsShown()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, cancelled);
        const QSqlDatabase db = m_db->db();
        // One movement with its header. reversed goes into 是否红冲, and before and after are the
        // stocks around the movement, stored in 原有库存数量 and 结存.
        struct Line {
            const char *id, *direction, *kind, *date;
            int reversed;
            const char *goods, *type;
            double quantity, before, after;
        };
        // A twelfth has no finite decimal form, so figures rounded one by one need not add up: at
        // four places 0.0833 + 0.0833 gives 0.1666, while two twelfths round to 0.1667.
        const double twelfth = 1.0 / 12;
        // Within each goods the stocks form a chain, where before repeats the after of the
        // previous line: T0 goes 0, 1, 1.1, 1.3, 1.2, 1, 0.7. A changed quantity means changing
        // the stocks after it too.
        const Line lines[] = {{"D1", "入库", "采购进货", "2027-06-01", 0, "T12", "入库", twelfth, 0, twelfth},
                              {"D2", "入库", "采购进货", "2027-06-02", 0, "T12", "入库", twelfth, twelfth, 2 * twelfth},
                              {"D3", "出库", "货品销售", "2027-06-03", 0, "T12", "出库", twelfth, 2 * twelfth, twelfth},
                              {"E0", "入库", "采购进货", "2027-05-31", 0, "T0", "入库", 1, 0, 1},
                              {"E1", "入库", "采购进货", "2027-06-01", 1, "T0", "入库", 0.1, 1, 1.1},
                              {"E2", "入库", "采购进货", "2027-06-01", 1, "T0", "入库", 0.2, 1.1, 1.3},
                              {"E3", "出库", "红字反冲", "2027-06-02", 1, "T0", "出库", 0.1, 1.3, 1.2},
                              {"E4", "出库", "红字反冲", "2027-06-02", 1, "T0", "出库", 0.2, 1.2, 1},
                              {"E5", "出库", "货品销售", "2027-06-02", 0, "T0", "出库", 0.3, 1, 0.7}};
        // Both statements are prepared once and executed for each movement with new values; :id
        // serves as the ID and the 单据编号 alike.
        Sql header(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 引用类别, 单据类别, 制单日期, 是否红冲) "
                                      "values (:id, :id, :kind, :dir, :date, :rev)"));
        Sql line(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 规格, 单位, 类型, 数量, 单价, 金额, "
                                    "原有库存数量, 结存) values (:id, :goods, '盒件', '一号仓', '12支', '箱', :type, :q, 12, "
                                    ":a, :before, :after)"));
        for (const Line &l : lines) {
            header.exec({{"id", QString::fromLatin1(l.id)},
                         {"kind", QString::fromUtf8(l.kind)},
                         {"dir", QString::fromUtf8(l.direction)},
                         {"date", QString::fromLatin1(l.date)},
                         {"rev", l.reversed}});
            line.exec({{"id", QString::fromLatin1(l.id)},
                       {"goods", QString::fromLatin1(l.goods)},
                       {"type", QString::fromUtf8(l.type)},
                       {"q", l.quantity},
                       {"a", l.quantity * 12},
                       {"before", l.before},
                       {"after", l.after}});
        }
        Tfrmtongji *f = openWindow();
        QVERIFY(f);
        okvtest::typeDate(f->DateTimePicker1, from);
        okvtest::typeDate(f->DateTimePicker2, to);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QVERIFY(settled(f));
        QTableView *grid = f->StringGrid1;
        const QAbstractItemModel *m = grid->model();
        // At least one goods row besides the totals; otherwise the loop below could pass with
        // hardly anything to check.
        QVERIFY(m->rowCount() >= 2);
        for (int r = 0; r < m->rowCount(); ++r) {
            // Bring the row into view before reading its cells as shown.
            grid->scrollTo(m->index(r, 5));
            double shown[6];
            for (int c = 5; c <= 10; ++c) {
                const QString text = okvtest::shownCell(grid, r, c);
                // The painted text must equal the model's text, so a figure shortened to fit its
                // column fails here.
                QCOMPARE(text, m->index(r, c).data().toString()); // whole, not cut
                bool ok = false;
                shown[c - 5] = text.toDouble(&ok);
                QVERIFY2(ok, qPrintable(text));
            }
            const QString row = gridRows(f).at(r);
            // Indexes 0, 1, 3 and 5 are the opening, received, issued and closing quantities; 2
            // and 4 are amounts and take no part. The tolerance covers only the arithmetic on the
            // parsed numbers and is far too small to hide a wrong last digit.
            QVERIFY2(std::abs(shown[0] + shown[1] - shown[3] - shown[5]) < 1e-12, qPrintable(row));
            // 0.1 + 0.2 - 0.1 - 0.2 need not come to exactly zero in binary fractions. The
            // comparison is exact, so a tiny remainder shown in the quantity or the amount fails.
            if (cancelled && m->index(r, 0).data().toString() == QStringLiteral("T0"))
                QVERIFY2(shown[1] == 0 && shown[2] == 0, qPrintable(row));
        }
    }

    // Each band caption stands over the columns it names, with figures in
    // the grid, after a column is widened with the mouse, and with the grid
    // scrolled sideways in a narrow window.
    void bandOverItsColumns()
    {
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        QVERIFY2(bandOffColumns(f).isEmpty(), qPrintable(bandOffColumns(f)));

        QHeaderView *columns = f->StringGrid1->horizontalHeader();
        const int before = columns->sectionSize(1);
        // The last pixel of column 1, where the header lets its right border be dragged.
        const int edge = columns->sectionViewportPosition(2) - 1;
        const int y = columns->height() / 2;
        // The mouse events go to the viewport, the part of a header view that receives them.
        QTest::mousePress(columns->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        // The drag runs in steps of 5 pixels up to 40, as a hand would move, and the column must
        // grow by the full 40.
        for (int dx = 5; dx <= 40; dx += 5)
            QTest::mouseMove(columns->viewport(), QPoint(edge + dx, y));
        QTest::mouseRelease(columns->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
        QCOMPARE(columns->sectionSize(1), before + 40);
        QVERIFY2(bandOffColumns(f).isEmpty(), qPrintable(bandOffColumns(f)));

        // 700 pixels are fewer than the columns need, now 1122 after the drag, so there is
        // something to scroll. The events are processed first so that the layout can give the
        // scroll bar its range.
        f->resize(700, 600);
        QCoreApplication::processEvents();
        QScrollBar *sideways = f->StringGrid1->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
        QVERIFY2(bandOffColumns(f).isEmpty(), qPrintable(bandOffColumns(f)));
    }

    void search_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        // A match narrows the totals as well: with G2 alone they repeat its figures, 0 + 8 - 1 =
        // 7.
        QTest::newRow("number, any case") << "货品编号" << "g2" << QStringList{g2, totals + "|0|8|8|1|1|7"};
        // Part of a name is enough. Both locations of 螺丝 count and its second 规格 does not: opening
        // 5 + 6 = 11, issues 4 + 1 = 5, closing 16 + 5 = 21.
        QTest::newRow("name") << "货品名称" << "丝"
                              << QStringList{g1m6, g1long, g1second, totals + "|11|15|30|5|15|21"};
        QTest::newRow("location") << "货品仓位" << "二号" << QStringList{g1second, totals + "|6|0|0|1|3|5"};
        // No name contains a quote, so the totals row stands alone; a quote that broke the
        // statement would leave the old rows in the grid.
        QTest::newRow("a quote is text") << "货品名称" << "'" << QStringList{totals + "|0|0|0|0|0|0"};
        QTest::newRow("show all ignores the text") << "显示全部" << "丝"
                                                   << QStringList{g1m6, g1long, g1second, g2, allTotals};
    }
    // Every keystroke runs; the last one typed decides what the grid shows.
    void search()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        // The field is chosen while the text is still empty, and any run this starts is waited
        // for, so the typing below begins from a quiet grid.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, field, okvtest::Choose::MouseClick));
        QVERIFY(settled(f));
        okvtest::retype(f->Edit1, text);
        QVERIFY(settled(f));
        QCOMPARE(gridRows(f), rows);
    }

    // Another field waits for the text to change, Enter or 查询; 显示全部 or
    // an empty text runs at once without a filter.
    void searchFieldRule()
    {
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品名称"), okvtest::Choose::F4Keys));
        okvtest::retype(f->Edit1, QStringLiteral("螺母"));
        QVERIFY(settled(f));
        // 螺母 and the totals row.
        QCOMPARE(gridRows(f).size(), 2);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品仓位"), okvtest::Choose::F4Keys));
        // Checked without waiting: a new field with text in the box must not have started a run,
        // and the two rows stay as they were.
        QVERIFY(!f->ledgerRun()->busy());
        QCOMPARE(gridRows(f).size(), 2);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton); // 螺母 as a location: nothing
        QVERIFY(settled(f));
        QCOMPARE(gridRows(f), QStringList{totals + "|0|0|0|0|0|0"});
        // The text still says 螺母, yet all four goods rows come back with the totals, five in all.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::AltDownKeys));
        QVERIFY(settled(f));
        QCOMPARE(gridRows(f).size(), 5);
        // With the text emptied, picking an ordinary field has nothing to filter by and must give
        // the full grid too.
        okvtest::retype(f->Edit1, QString());
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品编号"), okvtest::Choose::MouseClick));
        QVERIFY(settled(f));
        QCOMPARE(gridRows(f).size(), 5);
    }

    // 高级统计分析: the builder in summary mode stays open and refills the
    // grid; a header field restricts the sums, never the stocks (张三's
    // reversed receipt of 7 counts, its reversal by 赵六 does not).
    void conditionBuilder()
    {
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        okvtest::ModalRecorder modal;
        bool stillOpen = false;
        modal.handler = [&](QDialog *d) {
            auto *s = qobject_cast<TfrmSelect *>(d);
            // The window has to set the mode before it opens the builder. With another mode or
            // another dialog the handler leaves at once, and stillOpen stays false and fails the
            // test.
            if (!s || movementFilterMode != 2)
                return 0;
            s->show();
            // The handler returns int, so QVERIFY cannot be used in it; qFail records the failure
            // and lets it run on.
            if (!okvtest::chooseFromList(s->ComboBox2, QStringLiteral("制单人"), okvtest::Choose::MouseClick))
                QTest::qFail("ComboBox2 did not offer 制单人", __FILE__, __LINE__);
            okvtest::typeText(s->Edit1, QStringLiteral("张三"));
            // The operator is left at its preset 等于(=). The first click adds the condition, the
            // second applies it.
            QTest::mouseClick(s->SpeedButton2, Qt::LeftButton);
            QTest::mouseClick(s->SpeedButton1, Qt::LeftButton);
            stillOpen = !s->isHidden();
            return 0;
        };
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(modal.shown, QStringList{"frmSelect"});
        QVERIFY(stillOpen);
        QVERIFY(settled(f));
        // These rows do not balance, and should not: for G1 5 + 13 - 0 is 18, while the closing
        // stock stays 16, because movements by others still count in the stocks. 二号仓 drops out,
        // having no movement by 张三.
        QCOMPARE(gridRows(f), (QStringList{"G1|螺丝|M6|个|一号仓|5|13|26|0|0|16", "G1|螺丝|M6长|个|一号仓|5|13|26|0|0|16",
                                           "G2|螺母|M6|个|一号仓|0|15|15|0|0|7", totals + "|5|28|41|0|0|23"}));
    }

    // The grid as the sheet: captions, the rows and the totals row, column 1
    // as text, a row without 编号 left empty; nothing for the totals alone.
    void exportReadBack()
    {
        // A receipt of 1 without a number, hung on a bill of the fixture. It raises the totals by
        // one in received quantity, received amount and closing stock.
        execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 类型, 数量, 金额, 原有库存数量, 结存) "
                                           "values ('LEDGER-1', '', '无号', '一号仓', '入库', 1, 1, 0, 1)"));
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        QString path;
        // The opener takes the path of the finished workbook instead of opening it, so the test
        // can read the file back.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        // Only the first question is answered with Cancel; the second click finds no such answer
        // waiting and goes through to the export.
        boxes.answers << QMessageBox::Cancel;
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"确认导出excel表吗？"});
        // No path means the cancelled export never got as far as opening a workbook.
        QVERIFY(path.isEmpty());
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", "确认导出excel表吗？", okvtest::exportDone(path)}));
        const xlsx::Rows rows = okvtest::readWorkbook(path);
        QStringList sheet;
        for (int r = 0; r < rows.size(); ++r)
            sheet << okvtest::sheetRow(rows, r, 11).join(QLatin1Char('|'));
        // The unnumbered goods sort first and leave a row of eleven empty cells, yet their figures
        // are in the totals: 24, 39 and 29 in place of 23, 38 and 28.
        QCOMPARE(sheet, (QStringList{"编号|名称|规格|单位|仓位|上期结存|入库数量|入库金额|出库数量|出库金额|期末结存",
                                     "||||||||||", g1m6, g1long, g1second, g2,
                                     totals + "|11|24|39|6|16|29"}));
        // Row 0 holds the captions and row 1 is the empty one, so row 2 is the first G1. Its
        // number has to be a text cell, its opening stock a numeric one.
        QCOMPARE(xlsx::cellAt(rows, 2, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 2, 5).type, xlsx::Cell::Number);

        boxes.boxes.clear();
        okvtest::retype(f->Edit1, QStringLiteral("没有这个"));
        QVERIFY(settled(f));
        // With only the totals row left the click does nothing; not even the question appears.
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // The wheel moves the focused grid one row each notch.
    void wheel()
    {
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        okvtest::clickCell(f->StringGrid1, 0, 0);
        // 120 is one notch of a common wheel and a negative value turns it down, so the current
        // row goes 0, 1, 2 and then back to 1.
        okvtest::wheelOver(f->StringGrid1, -120);
        okvtest::wheelOver(f->StringGrid1, -120);
        QCOMPARE(f->StringGrid1->currentIndex().row(), 2);
        okvtest::wheelOver(f->StringGrid1, 120);
        QCOMPARE(f->StringGrid1->currentIndex().row(), 1);
    }

    // A failed run says so and leaves the rows of the last good one.
    void databaseErrorKeepsTheGrid()
    {
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        QSqlQuery change(m_db->fixture()); // not a statement PostgreSQL prepares
        // The ledger needs this column, so the next run fails in the database itself while the
        // window and the connection stay intact.
        QVERIFY(change.exec(QStringLiteral("alter table 出入库明细 rename column 原有库存数量 to 原有库存已改")));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QVERIFY(settled(f));
        // One failed run brings one box, and its text speaks of the failure without quoting the
        // database's own message.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("仓库系统"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("统计出入库汇总帐失败：数据库未能执行此操作。"));
        QCOMPARE(gridRows(f), (QStringList{g1m6, g1long, g1second, g2, allTotals}));
    }

    // A run that takes long (here: it waits for a lock another connection
    // holds on the ledger) shows the busy box with 停止; Esc, 停止 or closing
    // the window stops its statement on the server at once, and the grid
    // keeps what it showed.
    void longRunStopped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc in the search text") << QStringLiteral("Esc");
        QTest::newRow("停止 in the busy box") << QStringLiteral("停止");
        QTest::newRow("closing the window") << QStringLiteral("close");
    }
    void longRunStopped()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("a reader waits for a writer's lock on PostgreSQL only");
        QFETCH(QString, how);
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        const QStringList shown = gridRows(f);
        // Statements of the database waiting for a lock.
        const auto waiting = [this] {
            // Counts only active statements of this test's database. The count itself waits for no
            // lock, so 1 means the ledger's statement is blocked.
            return scalar(m_db->db(), QStringLiteral("select count(*) from pg_stat_activity where datname ="
                                                     " current_database() and state = 'active' and wait_event_type = 'Lock'"))
                .toInt();
        };
        {
            // The connection and its query live in an inner block, because Qt wants them gone
            // before removeDatabase is called for that name.
            QSqlDatabase locker = openConnection(m_db->settings(), QStringLiteral("locker"));
            QSqlQuery lock(locker);
            QVERIFY(lock.exec(QStringLiteral("BEGIN")));
            // This lock conflicts even with a plain select, so the ledger's reader waits. It needs
            // the open transaction and lasts until the ROLLBACK.
            QVERIFY(lock.exec(QStringLiteral("LOCK TABLE 出入库明细 IN ACCESS EXCLUSIVE MODE")));
            okvtest::BoxRecorder boxes;
            f->Edit1->setFocus();
            QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
            QWidget *box = nullptr;
            // The box is looked up anew at each try, since it may not exist yet when the run
            // begins.
            QTRY_VERIFY_WITH_TIMEOUT((box = f->findChild<QWidget *>(QStringLiteral("busyBox"))) && box->isVisible(), 60000);
            // Go on only when the statement is really blocked on the server; stopping earlier
            // might find nothing there to cancel.
            QTRY_COMPARE_WITH_TIMEOUT(waiting(), 1, 60000);
            if (how == QLatin1String("Esc")) {
                QTest::keyClick(f->Edit1, Qt::Key_Escape);
            } else if (how == QStringLiteral("停止")) {
                auto *stop = box->findChild<QPushButton *>(QStringLiteral("stopButton"));
                QVERIFY(stop);
                QCOMPARE(stop->text(), QStringLiteral("停止"));
                QTest::mouseClick(stop, Qt::LeftButton);
            } else {
                QVERIFY(f->close());
            }
            // No waiting here: the window must count as idle as soon as the stop is given,
            // whatever the server still has to do.
            QVERIFY(!f->ledgerRun()->busy());
            QVERIFY(box->isHidden());
            // The lock is still held at this point, so the statement can only have ended by being
            // cancelled, not by getting its turn.
            QTRY_COMPARE_WITH_TIMEOUT(waiting(), 0, 60000);
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            // Time for a late answer to arrive. It must neither change the grid nor, as checked
            // next, bring up an error box, since stopping is not a failure.
            QTest::qWait(200);
            QCOMPARE(gridRows(f), shown);
            QVERIFY(boxes.boxes.isEmpty());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }

    // A run over another range, held going until stopped: meanwhile the rows
    // shown stand greyed and 导出 takes nothing; 停止 or Esc puts the dates
    // back to the range those rows were read for, and 导出 then writes them.
    void stoppedRunLeavesNoStaleRows_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("停止 in the busy box") << false;
        QTest::newRow("Esc in the search text") << true;
    }
    void stoppedRunLeavesNoStaleRows()
    {
        QFETCH(bool, byEsc);
        Tfrmtongji *f = openOnFixture();
        QVERIFY(f);
        const QStringList shown = gridRows(f);
        QCOMPARE(shown, (QStringList{g1m6, g1long, g1second, g2, allTotals}));
        // The normal text colour, taken before the run, to compare with the grey during it and the
        // restored colour after it.
        const QColor text = f->StringGrid1->palette().color(QPalette::Text);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        // The hold has to be in place before the click, or the run could finish before the busy
        // box is seen.
        okvtest::holdLedgerRuns();
        okvtest::typeDate(f->DateTimePicker1, QStringLiteral("2012-01-01"));
        okvtest::typeDate(f->DateTimePicker2, QStringLiteral("2026-12-16"));
        okvtest::BoxRecorder boxes;
        f->Edit1->setFocus();
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QWidget *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = f->findChild<QWidget *>(QStringLiteral("busyBox"))) && box->isVisible(), 60000);
        QVERIFY(f->ledgerRun()->busy());
        QVERIFY(f->StringGrid1->palette().color(QPalette::Text) != text);
        // The dates in the window no longer match the rows shown, so the export must not even ask
        // its question while the run is going.
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{});
        QVERIFY(path.isEmpty());

        if (byEsc)
            QTest::keyClick(f->Edit1, Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("stopButton")), Qt::LeftButton);
        QVERIFY(!f->ledgerRun()->busy());
        // The typed range of 2012 to the 16th is dropped, so the dates again describe the rows in
        // the grid.
        QCOMPARE(f->DateTimePicker1->date(), okvtest::fixtureFrom);
        QCOMPARE(f->DateTimePicker2->date(), okvtest::fixtureTo);
        QCOMPARE(gridRows(f), shown);
        QCOMPARE(f->StringGrid1->palette().color(QPalette::Text), text);
        okvtest::releaseLedgerRuns();
        // The stopped run is free to finish now; the wait gives its rows the chance to turn up,
        // and they must not reach the grid.
        QTest::qWait(200);
        QCOMPARE(gridRows(f), shown);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        const xlsx::Rows rows = okvtest::readWorkbook(path);
        QStringList sheet;
        // Starts at 1 to pass over the captions, leaving the goods rows and the totals to compare
        // with the grid.
        for (int r = 1; r < rows.size(); ++r)
            sheet << okvtest::sheetRow(rows, r, 11).join(QLatin1Char('|'));
        QCOMPARE(sheet, shown);
    }

    // 出入库汇总帐 in the menu: the window maximised alone; closing clears frmtongji.
    void openFromMenu()
    {
        TfrmMain main;
        frmMain = &main;
        // takeCentralWidget hands ownership to the caller. The unique_ptr is declared after main,
        // so the area and its windows are destroyed before main.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        // Without a parent the area is a window of its own and has to be shown separately; main
        // itself stays hidden.
        area->show();
        registerStatisticsMenu(&main);
        QAction *item = main.item(QStringLiteral("N52"));
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("出入库汇总帐"));
        item->trigger();
        // The second trigger must not leave a second window behind.
        item->trigger();
        // Deferred deletions normally wait for the event loop, so they are carried out here,
        // before the windows are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget(), frmtongji.data());
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[出入库汇总帐]"));
        // Let the opening run finish, so that the close below meets an idle window.
        QVERIFY(settled(frmtongji));
        subs[0]->close();
        // The closed window is also deleted later, and frmtongji can turn null only once that has
        // happened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmtongji.isNull());
        // main is a local of this test, so the global must not keep pointing to it.
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestTongji)
#include "tst_tongji.moc"
