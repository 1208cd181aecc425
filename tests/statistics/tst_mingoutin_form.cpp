// The detail ledger 出入库明细帐 driven as a clerk does, over the ledger
// worked out by hand (LedgerFixture.h): the lines of the dates typed with the
// totals row first and reversed lines red, the searches and 显示全部, the
// condition builder in its detail mode, the export read back, the wheel, the
// menu item.

#include "DetailLedger.h"
#include "HeldRun.h"
#include "LedgerFixture.h"
#include "LedgerRun.h"
#include "StatisticsMenu.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formMingOutIn.h"
#include "formSelect.h"
#include "gUnitVemtrix.h"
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
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::stats;

namespace {

// Until the window's last run has delivered or failed.
void settle(const TfrmMingOutIn *f)
{
    QTRY_VERIFY(!f->ledgerRun()->busy());
}

TfrmMingOutIn *openWindow()
{
    frmMingOutIn = new TfrmMingOutIn;
    frmMingOutIn->resize(1700, 700);
    okvtest::showActive(frmMingOutIn);
    settle(frmMingOutIn);
    return frmMingOutIn;
}

// The fixture's dates typed in, then 查询.
TfrmMingOutIn *openOnFixture()
{
    TfrmMingOutIn *f = openWindow();
    okvtest::typeDate(f->DateTimePicker1, QStringLiteral("2026-12-01"));
    okvtest::typeDate(f->DateTimePicker2, QStringLiteral("2026-12-14"));
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    settle(f);
    return f;
}

QStringList numbers(const TfrmMingOutIn *f)
{
    return okvtest::columnTexts(f->DBGrid1, DcNumber);
}

// The background of a cell as drawn, sampled in its top left corner, clear of the text.
QColor background(QTableView *grid, int row, int column)
{
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    return image.pixelColor(cell.left() + 3, cell.top() + 2);
}

const QStringList allNumbers = {"合计:", "G1", "G2", "G1", "G1", "G2", "G2", "G1", "G2", "G1", "G1"};

// `lines` lines B1, B2 … of one receipt on 2026-12-13 (1 each, 金额 2) beside the fixture.
void insertManyLines(int lines)
{
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) "
                                      "values ('LEDGER-BIG', 'RK-261213-001', '入库', '2026-12-13')"));
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < :lines) "
                           "INSERT INTO 出入库明细 (ID, 编号, 名称, 类型, 数量, 金额) "
                           "SELECT 'LEDGER-BIG', 'B' || k, '批量', '入库', 1, 2 FROM n"),
            {{"lines", lines}});
}

QString totalsQuantity(const TfrmMingOutIn *f)
{
    return f->DBGrid1->model()->index(0, DcQuantity).data().toString();
}

// The fixture's dates with `lines` more lines, the cursor on a line of the
// grid; a workbook written goes to `path`.
TfrmMingOutIn *openForExport(int lines, QString *path)
{
    insertManyLines(lines);
    TfrmMingOutIn *f = openOnFixture();
    okv::workbook::setOpenerForTesting([path](const QString &p) { *path = p; });
    okvtest::clickCell(f->DBGrid1, 1, DcName);
    return f;
}

// Answers every box with OK and notes, at each box, whether the window's
// run was going.
struct Answers {
    QStringList texts;
    QList<bool> runGoing;
    explicit Answers(const TfrmMingOutIn *f)
    {
        okv::msg::setResponder([this, f](const okv::msg::Box &b) {
            texts << b.text;
            runGoing << f->ledgerRun()->busy();
            return QMessageBox::Ok;
        });
    }
    ~Answers() { okv::msg::setResponder({}); }
};

} // namespace

class TestMingOutInForm : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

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
        okvtest::releaseLedgerRuns();
        delete frmMingOutIn.data();
        delete frmSelect.data();
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    // The controls, this month's lines on opening, the grid's columns.
    void opening()
    {
        // One posting today, one on the last day of last month.
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        execute(m_db->fixture(), QStringLiteral("delete from 出入库明细"));
        execute(m_db->fixture(), QStringLiteral("delete from 出入库单"));
        for (const auto &[id, date] : {std::pair{"TODAY", today}, std::pair{"BEFORE", first.addDays(-1)}}) {
            execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) values (:id, :id, '入库', :d)"),
                    {{"id", QString::fromLatin1(id)}, {"d", date.toString(QStringLiteral("yyyy-MM-dd"))}});
            execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 类型, 数量) values (:id, :id, '入库', 1)"),
                    {{"id", QString::fromLatin1(id)}});
        }
        TfrmMingOutIn *f = openWindow();
        QCOMPARE(f->windowTitle(), QStringLiteral("出入库明细帐"));
        QCOMPARE(f->DateTimePicker1->date(), first);
        QCOMPARE(f->DateTimePicker2->date(), today);
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("货品编号"));
        QStringList items;
        for (int i = 0; i < f->ComboBox1->count(); ++i)
            items << f->ComboBox1->itemText(i);
        QCOMPARE(items, (QStringList{"货品编号", "货品名称", "货品仓位", "显示全部"}));
        QCOMPARE(f->SpeedButton1->text(), QStringLiteral("查询"));
        QCOMPARE(f->SpeedButton3->text(), QStringLiteral("高级统计分析"));
        QCOMPARE(f->SpeedButton2->text(), QStringLiteral("导出"));
        QCOMPARE(f->DBGrid1->toolTip(), QStringLiteral("红色表示已经做过红冲 累计数量不计"));
        QTRY_VERIFY(f->Edit1->hasFocus());
        QCOMPARE(numbers(f), (QStringList{"合计:", "TODAY"}));
        QStringList shown;
        QList<int> widths;
        for (int c = 0; c < f->DBGrid1->model()->columnCount(); ++c)
            if (!f->DBGrid1->isColumnHidden(c)) {
                shown << f->DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
                widths << f->DBGrid1->columnWidth(c);
            }
        QCOMPARE(shown, (QStringList{"编号", "名称", "类别", "规格", "仓位", "单位", "原有库存数量", "数量", "结存", "单据编号",
                                     "单据类别", "单价", "金额", "制单日期", "相关单位", "单位编号"}));
        // A title wider than its column widens it, as in every grid of the program.
        const QList<int> least = {70, 100, 60, 60, 60, 60, 60, 60, 70, 90, 70, 60, 70, 100, 100, 70};
        for (int i = 0; i < least.size(); ++i)
            QVERIFY2(widths.at(i) >= least.at(i) && widths.at(i) < least.at(i) + 40, qPrintable(shown.at(i)));
    }

    // The totals row first; every visible cell of a reversed line red, the others not.
    void linesAndColours()
    {
        TfrmMingOutIn *f = openOnFixture();
        QCOMPARE(numbers(f), allNumbers);
        QCOMPARE(f->DBGrid1->model()->index(0, DcQuantity).data().toString(), QStringLiteral("27"));
        QCOMPARE(f->DBGrid1->model()->index(0, DcAmount).data().toString(), QStringLiteral("52"));
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, DcBillNo).mid(1, 3),
                 (QStringList{"CGJH-001", "CGJH-001", "XSCK-001"}));
        okvtest::clickCell(f->DBGrid1, 0, DcNumber); // the cursor away from the lines looked at
        for (int row : {1, 4, 5, 6, 7})
            for (int c = DcNumber; c <= DcPartyCode; ++c) {
                const QColor bg = background(f->DBGrid1, row, c);
                const bool red = bg.red() > 200 && bg.green() < 60 && bg.blue() < 60;
                QVERIFY2(red == (row == 5 || row == 6), qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(c)));
            }
    }

    void search_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("货品编号, any case") << "货品编号" << "g2" << QStringList{"合计:", "G2", "G2", "G2", "G2"} << "7";
        QTest::newRow("货品名称") << "货品名称" << "丝" << QStringList{"合计:", "G1", "G1", "G1", "G1", "G1", "G1"}
                              << "20";
        QTest::newRow("货品仓位") << "货品仓位" << "二号" << QStringList{"合计:", "G1", "G1"} << "1";
        QTest::newRow("显示全部 ignores the text") << "显示全部" << "G2" << allNumbers << "27";
        QTest::newRow("a quote finds itself") << "货品名称" << "'" << QStringList{"合计:"} << "";
        QTest::newRow("% finds itself") << "货品编号" << "%" << QStringList{"合计:"} << "";
    }
    void search()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QFETCH(QString, quantity);
        TfrmMingOutIn *f = openOnFixture();
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, field, okvtest::Choose::MouseClick));
        okvtest::typeText(f->Edit1, text);
        settle(f);
        QCOMPARE(::numbers(f), numbers);
        QCOMPARE(f->DBGrid1->model()->index(0, DcQuantity).data().toString(), quantity);
    }

    // Choosing a field reruns only for 显示全部; the text, Enter and 查询 rerun.
    void fieldChoice()
    {
        TfrmMingOutIn *f = openOnFixture();
        okvtest::typeText(f->Edit1, QStringLiteral("G2"));
        settle(f);
        const QStringList g2 = {"合计:", "G2", "G2", "G2", "G2"};
        QCOMPARE(numbers(f), g2);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品仓位"), okvtest::Choose::F4Keys));
        settle(f);
        QCOMPARE(numbers(f), g2);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::AltDownKeys));
        settle(f);
        QCOMPARE(numbers(f), allNumbers);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品编号"), okvtest::Choose::MouseClick));
        settle(f);
        QCOMPARE(numbers(f), allNumbers);
        f->Edit1->setFocus();
        QTest::keyClick(f->Edit1, Qt::Key_Return);
        settle(f);
        QCOMPARE(numbers(f), g2);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品名称"), okvtest::Choose::MouseClick));
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        settle(f);
        QCOMPARE(numbers(f), QStringList{"合计:"});
    }

    // 高级统计分析: the builder in its detail mode runs over the dates shown and closes.
    void builder()
    {
        TfrmMingOutIn *f = openOnFixture();
        okvtest::ModalRecorder modal;
        bool stillOpen = true;
        modal.handler = [&](QDialog *d) {
            okvtest::showActive(d);
            auto *s = qobject_cast<TfrmSelect *>(d);
            if (!s)
                return int(QDialog::Rejected);
            if (!okvtest::chooseFromList(s->ComboBox2, QStringLiteral("制单人"), okvtest::Choose::MouseClick))
                QTest::qFail("ComboBox2 did not offer 制单人", __FILE__, __LINE__);
            okvtest::typeText(s->Edit1, QStringLiteral("张三"));
            QTest::mouseClick(s->SpeedButton2, Qt::LeftButton);
            if (!okvtest::chooseFromList(s->ComboBox1, QStringLiteral("排除"), okvtest::Choose::MouseClick))
                QTest::qFail("ComboBox1 did not offer 排除", __FILE__, __LINE__);
            if (!okvtest::chooseFromList(s->ComboBox2, QStringLiteral("货品编号"), okvtest::Choose::MouseClick))
                QTest::qFail("ComboBox2 did not offer 货品编号", __FILE__, __LINE__);
            okvtest::typeText(s->Edit1, QStringLiteral("G1"));
            QTest::mouseClick(s->SpeedButton2, Qt::LeftButton);
            QTest::mouseClick(s->SpeedButton1, Qt::LeftButton);
            stillOpen = s->isVisible();
            return s->result();
        };
        okvtest::typeText(f->Edit1, QStringLiteral("G1")); // the search is not part of the builder's run
        settle(f);
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        settle(f);
        QCOMPARE(modal.shown, QStringList{"frmSelect"});
        QCOMPARE(movementFilterMode, 1);
        QVERIFY(!stillOpen);
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, DcLedgerNo),
                 (QStringList{"", "RK-261201-001", "RK-261206-001"}));
        QCOMPARE(f->DBGrid1->model()->index(0, DcQuantity).data().toString(), QStringLiteral("8"));
    }

    // The export read back: 16 columns, the totals row first, every line, no count row.
    void exportReadBack()
    {
        execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 类型, 数量, 金额) values "
                                          "('LEDGER-6', '0012', '零件', '入库', 1, 1), ('LEDGER-6', '', '无号', '入库', 1, 1)"));
        TfrmMingOutIn *f = openOnFixture();
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        // The current row has no 编号: nothing.
        okvtest::clickCell(f->DBGrid1, 12, DcName);
        QCOMPARE(f->DBGrid1->model()->index(12, DcName).data().toString(), QStringLiteral("无号"));
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{});

        okvtest::clickCell(f->DBGrid1, 3, DcName);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        settle(f);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 1 + 1 + 12);
        QStringList captions;
        for (int c = 0; c < 16; ++c)
            captions << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(captions, (QStringList{"编号", "名称", "类别", "规格", "仓位", "单位", "原有库存数量", "数量", "结存",
                                        "单据编号", "单据类别", "单价", "金额", "制单日期", "相关单位", "单位编号"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("合计:"));
        QCOMPARE(xlsx::cellAt(rows, 1, 7).number, 29.0);
        QCOMPARE(xlsx::cellAt(rows, 1, 12).number, 54.0);
        QCOMPARE(xlsx::cellAt(rows, 1, 1).type, xlsx::Cell::Empty);
        // A line of a reversed posting, uncoloured among the others.
        QCOMPARE(xlsx::cellAt(rows, 6, 9).text, QStringLiteral("CGJH-002"));
        QCOMPARE(xlsx::cellAt(rows, 6, 7).number, 7.0);
        QCOMPARE(xlsx::cellAt(rows, 4, 14).text, QStringLiteral("O'Neil公司"));
        // 编号 as text: a number-like code keeps its zeros.
        QCOMPARE(xlsx::cellAt(rows, 12, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 12, 0).text, QStringLiteral("0012"));
        QCOMPARE(xlsx::cellAt(rows, 13, 1).text, QStringLiteral("无号"));
        QCOMPARE(xlsx::cellAt(rows, 13, 0).type, xlsx::Cell::Empty);

        // Cancel writes nothing.
        boxes.boxes.clear();
        path.clear();
        boxes.answers = {QMessageBox::Cancel};
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QVERIFY(!f->ledgerRun()->busy()); // nothing read
        QCOMPARE(boxes.texts(), QStringList{"确认导出excel表吗？"});
        QVERIFY(path.isEmpty());
    }

    // The first page shows while the totals are still summed; they fill the
    // totals row and the rows beyond the first page in the same run.
    void totalsFillAfterFirstPage()
    {
        insertManyLines(450);
        TfrmMingOutIn *f = openOnFixture();
        QCOMPARE(totalsQuantity(f), QStringLiteral("477"));
        int rowsShown = 0;
        QStringList firstRows;
        QString totalsShown = QStringLiteral("not shown");
        bool stillRunning = false;
        connect(f->ledgerRun(), &LedgerRun::deliveredEarly, f, [&] {
            rowsShown = f->DBGrid1->model()->rowCount();
            firstRows = numbers(f).mid(0, 12);
            totalsShown = totalsQuantity(f);
            stillRunning = f->ledgerRun()->busy() && f->totalsPending();
        });
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        settle(f);
        QCOMPARE(rowsShown, 1 + okv::paged::PagedListModel::pageSize);
        QCOMPARE(firstRows, allNumbers + QStringList{"B1"});
        QCOMPARE(totalsShown, QString());
        QVERIFY(stillRunning);
        QCOMPARE(f->DBGrid1->model()->rowCount(), 1 + 10 + 450);
        QCOMPARE(totalsQuantity(f), QStringLiteral("477"));
        QCOMPARE(f->DBGrid1->model()->index(0, DcAmount).data().toString(), QStringLiteral("952"));
        QCOMPARE(f->DBGrid1->model()->index(460, DcNumber).data().toString(), QStringLiteral("B450"));
        QVERIFY(!f->totalsPending());
    }

    // A search typed while the first page shows supersedes the run: its
    // totals never reach the grid, the newer run fills both parts.
    void newerRunSupersedesBothParts()
    {
        insertManyLines(450);
        TfrmMingOutIn *f = openOnFixture();
        QStringList totalsSeen;
        QAbstractItemModel *model = f->DBGrid1->model();
        const auto note = [&] { totalsSeen << totalsQuantity(f); };
        connect(model, &QAbstractItemModel::modelReset, f, note);
        connect(model, &QAbstractItemModel::dataChanged, f, note);
        bool typed = false;
        connect(f->ledgerRun(), &LedgerRun::deliveredEarly, f, [&] {
            if (!typed) {
                typed = true;
                okvtest::typeText(f->Edit1, QStringLiteral("G2"));
            }
        });
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        settle(f);
        QVERIFY(typed);
        QCOMPARE(numbers(f), (QStringList{"合计:", "G2", "G2", "G2", "G2"}));
        QCOMPARE(totalsQuantity(f), QStringLiteral("7"));
        QVERIFY2(!totalsSeen.contains(QStringLiteral("477")), qPrintable(totalsSeen.join(QLatin1Char(','))));
        QCOMPARE(totalsSeen.last(), QStringLiteral("7"));
    }

    // The export asks before it reads anything; the lines are read on the
    // window's run and the workbook written when they arrive.
    void exportAsksBeforeReading()
    {
        QString path;
        TfrmMingOutIn *f = openForExport(5000, &path);
        Answers answers(f);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        // Answered; the lines are being read, nothing written yet.
        QCOMPARE(answers.texts, QStringList{"确认导出excel表吗？"});
        QCOMPARE(answers.runGoing, QList<bool>{false});
        QVERIFY(f->ledgerRun()->busy());
        QVERIFY(path.isEmpty());
        settle(f);
        QCOMPARE(answers.texts, (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        const xlsx::Rows rows = okvtest::readWorkbook(path);
        QCOMPARE(rows.size(), 1 + 1 + 10 + 5000);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("合计:"));
        QCOMPARE(xlsx::cellAt(rows, 1, 7).number, 5027.0);
        QCOMPARE(xlsx::cellAt(rows, 1 + 10 + 5000, 0).text, QStringLiteral("B5000"));
        // The grid is as it was.
        QCOMPARE(f->DBGrid1->model()->rowCount(), 1 + 10 + 5000);
    }

    // An export whose lines are still being read ends unwritten when the
    // window closes or a newer run starts; the run serves the next reading.
    void exportCancelled_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("closing the window") << true;
        QTest::newRow("a search typed meanwhile") << false;
    }
    void exportCancelled()
    {
        QFETCH(bool, byClosing);
        QString path;
        TfrmMingOutIn *f = openForExport(20000, &path);
        Answers answers(f);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QVERIFY(f->ledgerRun()->busy());
        if (byClosing) {
            QVERIFY(f->close());
            QVERIFY(!f->ledgerRun()->busy());
            // Shown again, the window runs anew; the export never comes back.
            okvtest::showActive(f);
            QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        } else {
            okvtest::typeText(f->Edit1, QStringLiteral("G2"));
        }
        settle(f);
        QCOMPARE(answers.texts, QStringList{"确认导出excel表吗？"});
        QVERIFY(path.isEmpty());
        QCOMPARE(numbers(f).mid(0, 2), byClosing ? (QStringList{"合计:", "G1"}) : (QStringList{"合计:", "G2"}));
        QCOMPARE(totalsQuantity(f), byClosing ? QStringLiteral("20027") : QStringLiteral("7"));
    }

    // An export started while the totals are still summed reads them with
    // its lines; they fill the grid's totals row too.
    void exportBeforeTheTotals()
    {
        insertManyLines(450);
        TfrmMingOutIn *f = openOnFixture();
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        Answers answers(f);
        bool exported = false;
        connect(f->ledgerRun(), &LedgerRun::deliveredEarly, f, [&] {
            if (exported)
                return;
            exported = true;
            okvtest::clickCell(f->DBGrid1, 1, DcName);
            QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        });
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        settle(f);
        QVERIFY(exported);
        QCOMPARE(answers.texts, (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        QCOMPARE(totalsQuantity(f), QStringLiteral("477"));
        QCOMPARE(f->DBGrid1->model()->rowCount(), 1 + 10 + 450);
        const xlsx::Rows rows = okvtest::readWorkbook(path);
        QCOMPARE(rows.size(), 1 + 1 + 10 + 450);
        QCOMPARE(xlsx::cellAt(rows, 1, 7).number, 477.0);
        QCOMPARE(xlsx::cellAt(rows, 1 + 10 + 450, 0).text, QStringLiteral("B450"));
    }

    // The wheel over the focused grid moves one row at a time.
    void wheel()
    {
        TfrmMingOutIn *f = openOnFixture();
        okvtest::clickCell(f->DBGrid1, 2, DcName);
        okvtest::wheelOver(f->DBGrid1, -120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 3);
        okvtest::wheelOver(f->DBGrid1, 120);
        okvtest::wheelOver(f->DBGrid1, 120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
    }

    // A failing run shows its error and leaves the lines of the last good one.
    void failingRunKeepsTheGrid()
    {
        TfrmMingOutIn *f = openOnFixture();
        // Statements of this kind cannot be prepared on every engine.
        QSqlQuery ddl(m_db->fixture());
        QVERIFY(ddl.exec(QStringLiteral("alter table 出入库明细 rename to 出入库明细_x")));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        settle(f);
        QVERIFY(ddl.exec(QStringLiteral("alter table 出入库明细_x rename to 出入库明细")));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().icon, okv::msg::Icon::Warning);
        QVERIFY(!boxes.texts().first().isEmpty());
        QCOMPARE(numbers(f), allNumbers);
    }

    // A run over another range, held going until stopped: meanwhile the lines
    // shown stand greyed and 导出 takes nothing; 停止 or Esc puts the dates
    // back to the range those lines were read for, and 导出 then reads them.
    void stoppedRunLeavesNoStaleRows_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::addColumn<QString>("search"); // typed while the run waits
        QTest::newRow("停止 in the busy box") << false << QString();
        QTest::newRow("Esc in the search text") << true << QString();
        QTest::newRow("a search typed, then Esc") << true << QStringLiteral("HP");
    }
    void stoppedRunLeavesNoStaleRows()
    {
        QFETCH(bool, byEsc);
        QFETCH(QString, search);
        TfrmMingOutIn *f = openOnFixture();
        QCOMPARE(numbers(f), allNumbers);
        const QColor text = f->DBGrid1->palette().color(QPalette::Text);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::clickCell(f->DBGrid1, 1, DcName);
        okvtest::holdLedgerRuns();
        okvtest::typeDate(f->DateTimePicker1, QStringLiteral("2012-01-01"));
        okvtest::typeDate(f->DateTimePicker2, QStringLiteral("2026-12-16"));
        okvtest::BoxRecorder boxes;
        f->Edit1->setFocus();
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QWidget *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = f->findChild<QWidget *>(QStringLiteral("busyBox"))) && box->isVisible(), 60000);
        QVERIFY(f->DBGrid1->palette().color(QPalette::Text) != text);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{});
        QTest::keyClicks(f->Edit1, search);

        if (byEsc)
            QTest::keyClick(f->Edit1, Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("stopButton")), Qt::LeftButton);
        QVERIFY(!f->ledgerRun()->busy());
        QCOMPARE(f->DateTimePicker1->date(), okvtest::fixtureFrom);
        QCOMPARE(f->DateTimePicker2->date(), okvtest::fixtureTo);
        QCOMPARE(f->Edit1->text(), QString());
        QCOMPARE(numbers(f), allNumbers);
        QCOMPARE(f->DBGrid1->palette().color(QPalette::Text), text);
        okvtest::releaseLedgerRuns();
        QTest::qWait(200);
        QCOMPARE(numbers(f), allNumbers);
        okvtest::clickCell(f->DBGrid1, 1, DcName);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        settle(f);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        const xlsx::Rows rows = okvtest::readWorkbook(path);
        QStringList exported;
        for (int r = 1; r < rows.size(); ++r)
            exported << xlsx::cellAt(rows, r, 0).text;
        QCOMPARE(exported, allNumbers);
    }

    // 出入库明细帐 in the menu: the window maximised alone; closing clears frmMingOutIn.
    void openFromMenu()
    {
        TfrmMain main;
        frmMain = &main;
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerStatisticsMenu(&main);
        QAction *item = main.item(QStringLiteral("N53"));
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("出入库明细帐"));
        QMdiSubWindow *other = area->addSubWindow(new QWidget);
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        item->trigger();
        item->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget(), frmMingOutIn.data());
        QCOMPARE(main.panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[出入库明细帐]"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmMingOutIn.isNull());
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestMingOutInForm)
#include "tst_mingoutin_form.moc"
