// The import dialog as a person uses it: the file, the sheet, the target,
// the mapping grid with its drop-down, the import and its messages, the keys.

#include "AdminMenu.h"
#include "TestSupport.h"
#include "formExcelInto.h"

#include "core/Clock.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty name stays empty instead of becoming the folder's path, so the data rows without a file
// really leave the file field blank.
QString fixture(const QString &name)
{
    return name.isEmpty() ? QString() : QStringLiteral(OKV_WORKBOOKS "/") + name;
}

// Takes the texts of one column from top to bottom. A cell without an item counts as an empty
// text, so the list keeps one entry per row and index n is still row n.
QStringList gridColumn(const QTableWidget *grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
    return out;
}

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A goods sheet written as a spreadsheet program writes one: the fields'
// titles in row 1, `count` goods below, and beyond the fields a column of
// `extra` (which the import never reads) on every row.
QString writeGoodsSheet(const QString &path, int count, const QString &extra = QString())
{
    okv::workbook::Table t;
    for (const QString &field : okv::admin::importFields(okv::admin::ImportTarget::Goods))
        t.columns << okv::workbook::Column{field};
    t.columns << okv::workbook::Column{QStringLiteral("附注")};
    for (int i = 1; i <= count; ++i) {
        // The row starts as null values, one per column. Cells not assigned below stay null, so a
        // goods row carries just a number, a name and a stock figure, plus the extra text when
        // there is one.
        QVariantList row(t.columns.size());
        // Padded to six digits: i = 1 gives HP000001 and i = 1000 gives HP001000, so every goods
        // number in the sheet is different.
        row[0] = QStringLiteral("HP%1").arg(i, 6, 10, QLatin1Char('0'));
        row[1] = QStringLiteral("货品%1").arg(i);
        // The indexes 0, 1 and 11 are positions in importFields for goods. If that list is
        // reordered, these three must move with it.
        row[11] = 5; // 库存
        if (!extra.isEmpty())
            row.last() = extra + QString::number(i); // each its own, as no sheet shares them
        t.rows << row;
    }
    // Hands on the writer's error text. Callers compare it with an empty QString, which stands for
    // success.
    return okv::workbook::writeXlsx(t, path);
}

// Counts the rows of a table in the test's own database. The name goes into the SQL as it is
// written, so it has to be a plain identifier such as 货品目录.
int rows(const QString &table)
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from ") + table);
}

} // namespace

// Drives the dialog with mouse and key events and judges it from outside: by the texts of the
// message boxes, by what the widgets show and by the rows in PostgreSQL. Each test, and each data
// row of a test, gets its own database from init() and its own dialog from open(), so no row count
// depends on what ran before.
class TestExcelInto : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // A QPointer turns null when the dialog is deleted elsewhere, so the delete in cleanup()
    // cannot hit it a second time.
    QPointer<TfrmExcelInto> m_form;

    // The dialog has no parent, so m_form is what lets cleanup() delete it. It is made active
    // because the tests rely on keyboard focus.
    TfrmExcelInto *open()
    {
        m_form = new TfrmExcelInto;
        okvtest::showActive(m_form);
        return m_form;
    }

    // Types the path and leaves the field, as a person does; then picks the sheet.
    void chooseFile(TfrmExcelInto *f, const QString &path, const QString &sheet = QString())
    {
        f->Edit1->setFocus(Qt::TabFocusReason);
        okvtest::typeText(f->Edit1, path);
        // Leaving the field is what gets the workbook read: the tests look at the sheet list, or
        // at the refusal, straight after this call.
        QTest::keyClick(f->Edit1, Qt::Key_Tab);
        if (!sheet.isEmpty())
            QVERIFY(okvtest::chooseFromList(f->ComboBox1, sheet, okvtest::Choose::MouseClick));
    }

    // A click on the button's circle.
    void clickRadio(TfrmExcelInto *f, const QString &name)
    {
        // The button is found by object name, so a data row can name its target as plain text. A
        // misspelt name gives null and is caught by the next check.
        auto *r = f->findChild<QRadioButton *>(name);
        QVERIFY(r);
        // Aims 6 pixels from the left edge at half height. The default click point is the widget's
        // centre, which in a wide radio button can lie beyond its text and do nothing.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
        QVERIFY(r->isChecked());
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, since every test needs a database.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // Set before the main window is made. captionsAndDefaults() expects this title in front of
        // -[数据导入] in the main window's panel 5.
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
        // The clock stands still, so nothing that depends on the current day differs between runs.
        // cleanupTestCase() puts an empty function back.
        okv::setClockForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC); });
    }
    void cleanupTestCase()
    {
        okv::setClockForTesting({});
        delete frmMain;
    }
    // Runs before each data row too, which is why the tests can expect exact totals such as 4
    // rows, or 0 after a refusal.
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }
    void cleanup()
    {
        // The dialog goes first, while the database it works on still exists. Deleting null is
        // harmless when a test opened no dialog through open().
        delete m_form.data();
        // The chooser is static and outlives the dialog. Without this reset, the one set by
        // fileButtonFillsTheField() would still be there for later tests.
        TfrmExcelInto::setFileChooserForTesting({});
        m_db.reset();
    }

    void captionsAndDefaults()
    {
        TfrmExcelInto *f = open();
        QCOMPARE(f->windowTitle(), QStringLiteral("数据导入"));
        QVERIFY(f->CheckBox1->isChecked());
        QCOMPARE(f->CheckBox1->text(), QStringLiteral("所导入的数据第一行作为标题"));
        for (QRadioButton *r : {f->RadioButton1, f->RadioButton2, f->RadioButton3})
            QVERIFY(!r->isChecked());
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{f->RadioButton1->text(), f->RadioButton2->text(), f->RadioButton3->text()}),
                 (QStringList{"货品资料", "客户信息", "往来单位"}));
        QCOMPARE(f->GroupBox1->title(), QStringLiteral("选择要导入的资料"));
        QCOMPARE(f->GroupBox2->title(), QStringLiteral("资料数据库字段映射"));
        QCOMPARE((QStringList{f->Button1->text(), f->Button2->text(), f->Button3->text()}),
                 (QStringList{"资料数据库字段对应", "导入数据", "取消"}));
        // The grid has no rows until Button1 is clicked, which fills it with the fields of the
        // chosen target.
        QCOMPARE(f->StringGrid1->rowCount(), 0);
        QCOMPARE(f->StringGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("      导入到    "));
        QCOMPARE(f->StringGrid1->columnWidth(0), 200);
        QCOMPARE(f->StringGrid1->columnWidth(1), 120);
        QCOMPARE(f->StringGrid1->columnWidth(2), 200);
        QVERIFY(!f->ComboBox2->isVisible());
        QVERIFY(f->Memo1->toPlainText().contains(QStringLiteral("5.点击导入数据 确认导入")));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[数据导入]"));
    }

    void importsAsAPersonDoes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("titleRow");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("done");
        QTest::addColumn<int>("stored");
        QTest::newRow("goods from .xls") << "goods.xls" << "货品" << "RadioButton1" << true
                                         << QStringList{"货品", "说明"} << "货品目录" << "货品目录数据导入完成!" << 4;
        QTest::newRow("goods from .xlsx") << "goods.xlsx" << "货品" << "RadioButton1" << true
                                          << QStringList{"货品", "说明"} << "货品目录" << "货品目录数据导入完成!" << 4;
        QTest::newRow("customers") << "customers.xlsx" << "客户" << "RadioButton2" << true << QStringList{"客户"}
                                   << "客户目录" << "客户目录数据导入完成!" << 1;
        // With the title box unticked, row 1 is imported like any other row, so the 3 stored rows
        // include the titles.
        QTest::newRow("suppliers, title row imported too") << "suppliers.xls" << "往来单位" << "RadioButton3" << false
                                                           << QStringList{"往来单位"} << "往来单位"
                                                           << "往来单位数据导入完成!" << 3;
    }
    void importsAsAPersonDoes()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QString, target);
        QFETCH(bool, titleRow);
        QFETCH(QStringList, sheets);
        QFETCH(QString, table);
        QFETCH(QString, done);
        QFETCH(int, stored);
        // Made before the dialog opens, so a box that came up during any step would be in the list
        // compared at the end.
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        clickRadio(f, target);
        // No sheet is passed here, so the list of sheets can be checked before one is picked.
        chooseFile(f, fixture(file));
        QCOMPARE(items(f->ComboBox1), sheets);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, sheet, okvtest::Choose::MouseClick));
        // The box starts ticked, so a single click unticks it. The click lands on the square at
        // the left, 5 pixels in.
        if (!titleRow)
            QTest::mouseClick(f->CheckBox1, Qt::LeftButton, {}, QPoint(5, f->CheckBox1->height() / 2));
        QCOMPARE(f->CheckBox1->isChecked(), titleRow);
        QTest::mouseClick(f->Button1, Qt::LeftButton);
        // Any name other than the first two falls through to the suppliers, so a new data row for
        // another target needs its own branch here.
        const auto kind = target == u"RadioButton1"   ? okv::admin::ImportTarget::Goods
                          : target == u"RadioButton2" ? okv::admin::ImportTarget::Customers
                                                      : okv::admin::ImportTarget::Suppliers;
        const QStringList fields = okv::admin::importFields(kind);
        QCOMPARE(f->StringGrid1->rowCount(), fields.size());
        // The grid starts as the sheet's columns in order, each beside its field.
        QCOMPARE(gridColumn(f->StringGrid1, 0), fields);
        // The third column shows the field's name with five spaces before it and three after it.
        // Only the first row is checked.
        QCOMPARE(gridColumn(f->StringGrid1, 2).first(), QStringLiteral("     ") + fields.first() + QStringLiteral("   "));
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        // Comparing the whole list means that an additional warning fails the test as surely as a
        // missing message.
        QCOMPARE(boxes.texts(), QStringList{done});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(rows(table), stored);
    }

    // An .xls whose every column is a formula stores what the sheet shows.
    void formulaResultsFromXls()
    {
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        clickRadio(f, QStringLiteral("RadioButton1"));
        chooseFile(f, fixture(QStringLiteral("goods-formula-results.xls")), QStringLiteral("货品"));
        QTest::mouseClick(f->Button1, Qt::LeftButton);
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"货品目录数据导入完成!"});
        // Results of different kinds are expected as text: 2.5 and 350.5 as numbers, 0690 with its
        // leading zero, an error as #DIV/0! and a truth value as TRUE. The empty place in the
        // second row is a blank 条码.
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 编号, 名称, 进货价, 库存, 条码, 备注 from 货品目录 "
                                                             "order by 流水号")),
                 (QStringList{"HP101|公式名称|2.5|6|0690|#DIV/0!", "HP102|长长长|350.5|12||TRUE"}));
    }

    // A column chosen from the drop-down over a cell of the grid's first column.
    void mappingChosenInTheGrid()
    {
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        clickRadio(f, QStringLiteral("RadioButton1"));
        chooseFile(f, fixture(QStringLiteral("goods.xlsx")), QStringLiteral("货品"));
        QTest::mouseClick(f->Button1, Qt::LeftButton);
        // The drop-down offers every field plus a blank entry at the end. Choosing the blank
        // leaves the target field unfilled.
        QCOMPARE(items(f->ComboBox2), QStringList(okv::admin::importFields(okv::admin::ImportTarget::Goods)) << "");

        // Row 2, column 0. Rows follow the order of the fields, so this is the third field, and
        // the drop-down opens showing the name the cell holds.
        okvtest::clickCell(f->StringGrid1, 2, 0); // 规格
        QVERIFY(f->ComboBox2->isVisible());
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("规格"));
        const QRect cell = f->StringGrid1->visualRect(f->StringGrid1->model()->index(2, 0));
        // The list lies exactly over the cell: 200 wide, the same as column 0, and one pixel
        // taller than the cell. A change to the column's width has to be made here as well.
        QCOMPARE(f->ComboBox2->geometry(), QRect(cell.x(), cell.y(), 200, cell.height() + 1));
        // Picking an entry writes it into the cell and hides the list. From here on 规格 is filled
        // from the sheet's 备注 column.
        QVERIFY(okvtest::chooseFromList(f->ComboBox2, QStringLiteral("备注"), okvtest::Choose::MouseClick));
        QCOMPARE(f->StringGrid1->item(2, 0)->text(), QStringLiteral("备注"));
        QVERIFY(!f->ComboBox2->isVisible());

        okvtest::clickCell(f->StringGrid1, 8, 0); // 保修期 from the blank entry: nothing
        // Uses the keyboard, where the choice above used the mouse, so both ways of picking are
        // covered.
        QVERIFY(okvtest::chooseFromList(f->ComboBox2, QString(), okvtest::Choose::F4Keys));
        QCOMPARE(f->StringGrid1->item(8, 0)->text(), QString());

        // A click on another column hides the list.
        okvtest::clickCell(f->StringGrid1, 0, 0);
        QVERIFY(f->ComboBox2->isVisible());
        okvtest::clickCell(f->StringGrid1, 0, 2);
        QVERIFY(!f->ComboBox2->isVisible());

        QTest::mouseClick(f->Button2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"货品目录数据导入完成!"});
        // The fields are joined with a bar. In 007|含'引号%_| the 规格 is 含'引号%_, taken from 备注, and
        // the last bar precedes the empty 保修期. The quote, percent sign and underscore must arrive
        // unchanged, and 007 must keep its zeros.
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 编号, 规格, 保修期 from 货品目录 order by 流水号")),
                 (QStringList{"HP001||", "007|含'引号%_|", "HP003|前后有空格|", "HP004||"}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("target");
        // All the boxes from choosing the file to clicking import, in order. The row without a
        // file expects two: one about the file and one about the sheet.
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("no target") << "goods.xlsx" << "货品" << QString() << QStringList{"请选择要导入的类别"};
        QTest::newRow("no file") << QString() << QString() << "RadioButton1"
                                 << QStringList{"请选择您要导入的Excel 表格", "请选择数据表sheet"};
        QTest::newRow("an .xls FreeXL cannot read")
            << "goods-empty-text-cells.xls" << QString() << "RadioButton1"
            << QStringList{okv::sheet::xlsUnreadableText(), "请选择数据表sheet"};
        // The first message names the row and column, the second says that the import was called
        // off. The count of 0 afterwards shows that good rows ahead of the bad one are not kept
        // either.
        QTest::newRow("a bad row") << "goods-bad-row.xlsx" << "货品" << "RadioButton1"
                                   << QStringList{"导入数据的时候第3行第7列数据格式不正确",
                                                  "导入已取消，没有导入任何数据"};
    }
    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QString, target);
        QFETCH(QStringList, texts);
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        if (!target.isEmpty())
            clickRadio(f, target);
        chooseFile(f, fixture(file), sheet);
        // Button1 is not clicked first: the import must reach its own checks, even down to a bad
        // cell, without the mapping having been shown.
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), texts);
        QCOMPARE(rows(QStringLiteral("货品目录")), 0);
        QVERIFY(f->isVisible());
    }

    // A workbook of a few dozen kilobytes that would inflate to 30 MB is
    // refused when its sheets are listed, saying why; nothing is imported.
    void oversizedWorkbookIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("inflating.xlsx"));
        // 1000 rows of 30000 letters make 30 million characters, yet runs of one letter pack very
        // tightly. The row number after each run keeps the texts different, so they cannot be
        // stored once and shared.
        QCOMPARE(writeGoodsSheet(path, 1000, QString(30000, QLatin1Char('x'))), QString());
        // Makes sure the file itself is under 1 MiB, so the refusal must come from its unpacked
        // size and not from its size on disk.
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        clickRadio(f, QStringLiteral("RadioButton1"));
        chooseFile(f, path);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("解压后有")), qPrintable(boxes.texts().first()));
        // A refused workbook leaves no sheet to pick, which is why the import click below ends at
        // the message about the sheet.
        QCOMPARE(f->ComboBox1->count(), 0);
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("请选择数据表sheet"));
        QCOMPARE(rows(QStringLiteral("货品目录")), 0);
        QVERIFY(f->isVisible());
    }

    // While rows go in the window answers and shows how far it is; 停止
    // leaves nothing of the import, and the window imports again afterwards.
    void stopLeavesNothingAndTheWindowAnswers()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("many.xlsx"));
        const int count = 1000;
        QCOMPARE(writeGoodsSheet(path, count), QString());
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        clickRadio(f, QStringLiteral("RadioButton1"));
        chooseFile(f, path, QStringLiteral("Sheet1"));
        QTest::mouseClick(f->Button1, Qt::LeftButton);

        // What a person sees and does while the import runs: the events
        // reach the window only if it answers.
        QString shown;
        bool formShown = false;
        QTimer person;
        // An interval of zero fires whenever the event loop gets a turn. During the import that
        // happens only if the import lets events through, which is what this test is after.
        person.setInterval(0);
        connect(&person, &QTimer::timeout, this, [&] {
            auto *progress = f->findChild<QProgressDialog *>(QStringLiteral("importProgress"));
            if (!progress || !progress->isVisible())
                return;
            // Stopped before the click, so the handler is not entered again while the click is
            // being dealt with.
            person.stop();
            // Text and visibility are noted now, while the import runs, and checked after it ends,
            // because a failed check in this lambda would leave the lambda and not the test.
            shown = progress->labelText();
            formShown = f->isVisible();
            const auto buttons = progress->findChildren<QPushButton *>();
            const auto stop = std::find_if(buttons.begin(), buttons.end(),
                                           [](QPushButton *b) { return b->text() == u"停止"; });
            QVERIFY(stop != buttons.end());
            QTest::mouseClick(*stop, Qt::LeftButton);
        });
        person.start();
        // This click returns when the import is over. The timer's handler runs inside it, and the
        // results are read right after it.
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        // Needed when the progress box never came up: the timer would otherwise still be running
        // during the second import.
        person.stop();
        // The number must begin with 1 to 9, so 已导入 0 行 does not match. At least one row had gone
        // in before the stop, and so the zero counts below show that rows were taken back.
        static const QRegularExpression someRows(QStringLiteral("已导入 [1-9][0-9]* 行"));
        QVERIFY2(someRows.match(shown).hasMatch(), qPrintable(shown));
        QVERIFY(formShown);
        QCOMPARE(boxes.texts(), QStringList{"导入已停止，没有导入任何数据"});
        QCOMPARE(rows(QStringLiteral("货品目录")), 0);
        QCOMPARE(rows(QStringLiteral("出入库单")), 0);
        QCOMPARE(rows(QStringLiteral("出入库明细")), 0);

        QVERIFY(f->isVisible());
        // The timer is off, so this second import runs to its end, with the same file, sheet and
        // target still chosen.
        QTest::mouseClick(f->Button2, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("货品目录数据导入完成!"));
        QCOMPARE(rows(QStringLiteral("货品目录")), count);
        // Each of the 1000 goods has a stock of 5, and one 出入库明细 row is expected for each.
        QCOMPARE(rows(QStringLiteral("出入库明细")), count);
    }

    // The workbook is read once, on a thread of its own under a box whose
    // 停止 is there before the first byte comes, while the window answers;
    // the sheets, the mapping and the import take what was read. The file
    // is a pipe that gives its bytes only when the person's side writes
    // them, and only once: a second opening would show a second box.
    void workbookReadOnceOffTheWindowsThread_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("read once for the sheets, the mapping and the import") << false;
        QTest::newRow("stopped before its first byte") << true;
    }
    void workbookReadOnceOffTheWindowsThread()
    {
        QFETCH(bool, stop);
        QFile goods(fixture(QStringLiteral("goods.xlsx")));
        QVERIFY(goods.open(QIODevice::ReadOnly));
        const QByteArray bytes = goods.readAll();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("slow.xlsx"));
        const QByteArray name = QFile::encodeName(path);
        // Opening a pipe for reading waits until someone opens it for writing. A dialog that read
        // it on the window's own thread would hang here, and the timer below would never fire.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);

        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        clickRadio(f, QStringLiteral("RadioButton1"));
        int openings = 0;
        QString shown;
        bool stopOffered = false;
        // Remembers the box already served, so later ticks leave it alone. Being a QPointer it
        // turns null once that box is deleted, so a new box at the same address would still count
        // as a new opening.
        QPointer<QProgressDialog> handled;
        QTimer person;
        person.setInterval(0);
        connect(&person, &QTimer::timeout, this, [&] {
            auto *box = f->findChild<QProgressDialog *>(QStringLiteral("openProgress"));
            if (!box || !box->isVisible() || box == handled)
                return;
            // Once the program waits at the pipe for its bytes.
            const int pipe = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening for writing fails while no reader is there. The tick then
            // gives up and the next one tries again; a blocking open would freeze the window's
            // thread.
            if (pipe < 0)
                return;
            handled = box;
            ++openings;
            shown = box->labelText();
            const auto buttons = box->findChildren<QPushButton *>();
            const auto stopButton = std::find_if(buttons.begin(), buttons.end(),
                                                 [](QPushButton *b) { return b->text() == u"停止"; });
            stopOffered = stopButton != buttons.end();
            // In the stop case nothing is written. Closing the pipe afterwards gives the waiting
            // reader its end of file, so it does not wait for good.
            if (stop && stopOffered)
                QTest::mouseClick(*stopButton, Qt::LeftButton);
            // The whole workbook has to go in with one write, which on a non-blocking pipe works
            // only if it fits the pipe's buffer. A larger fixture would be written in part and
            // fail this comparison.
            if (!stop)
                QCOMPARE(::write(pipe, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(pipe);
        });
        person.start();
        chooseFile(f, path);
        // Exactly one opening by the time the sheets are listed. The timer goes on running, so an
        // opening in any later step would be counted as well.
        QCOMPARE(openings, 1);
        QCOMPARE(shown, QStringLiteral("正在读取 slow.xlsx …"));
        QVERIFY(stopOffered);
        QVERIFY(f->isVisible());
        if (stop) {
            // Stopped, nothing to say: the sheet box stays empty, also when entered again.
            QCOMPARE(items(f->ComboBox1), QStringList{});
            f->ComboBox1->setFocus(Qt::TabFocusReason);
            QTest::mouseClick(f->Button2, Qt::LeftButton);
            // The one message is about the missing sheet. The stop itself brings up no box, as the
            // person asked for it.
            QCOMPARE(boxes.texts(), QStringList{"请选择数据表sheet"});
        } else {
            QCOMPARE(items(f->ComboBox1), (QStringList{"货品", "说明"}));
            QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("货品"), okvtest::Choose::MouseClick));
            QTest::mouseClick(f->Button1, Qt::LeftButton);
            QCOMPARE(f->StringGrid1->rowCount(), okv::admin::importFields(okv::admin::ImportTarget::Goods).size());
            QTest::mouseClick(f->Button2, Qt::LeftButton);
            QCOMPARE(boxes.texts(), QStringList{"货品目录数据导入完成!"});
            QCOMPARE(rows(QStringLiteral("货品目录")), 4);
        }
        // Stopped only now, after the import, so the count below covers the sheets, the mapping
        // and the import together.
        person.stop();
        QCOMPARE(openings, 1);
    }

    void enterMovesOn_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("file field") << "Edit1" << "ComboBox1";
        // Enter goes through the targets in the order RadioButton2, RadioButton1, RadioButton3 and
        // then on to Button2, which differs from the order of their numbers.
        QTest::newRow("客户信息") << "RadioButton2" << "RadioButton1";
        QTest::newRow("货品资料") << "RadioButton1" << "RadioButton3";
        QTest::newRow("往来单位") << "RadioButton3" << "Button2";
    }
    void enterMovesOn()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        // The path is set directly, without typing or leaving the field. It is there so that
        // entering the sheet box finds a workbook to list and no message comes up.
        f->Edit1->setText(fixture(QStringLiteral("goods.xls")));
        QWidget *start = f->findChild<QWidget *>(from);
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(f->isVisible());
        // Entering the sheet box lists the sheets.
        if (to == u"ComboBox1")
            QCOMPARE(items(f->ComboBox1), (QStringList{"货品", "说明"}));
    }

    void keysAndButtonsClose()
    {
        okvtest::BoxRecorder boxes;
        TfrmExcelInto *f = open();
        f->Button2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f->Button2, Qt::Key_Return); // Enter presses the focused button
        // The message about the missing target proves that Enter reached the import button. It
        // also shows that the window survives the refusal, so Escape has something to close.
        QCOMPARE(boxes.texts(), QStringList{"请选择要导入的类别"});
        QTest::keyClick(f->Button2, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        // A second dialog is needed because Escape has closed the first, and the cancel button is
        // tried on its own.
        TfrmExcelInto *g = open();
        QTest::mouseClick(g->Button3, Qt::LeftButton);
        QVERIFY(!g->isVisible());
    }

    void fileButtonFillsTheField()
    {
        // Stands in for the system's file dialog, which a test cannot operate, and returns a fixed
        // path at once.
        TfrmExcelInto::setFileChooserForTesting([](QWidget *) { return fixture(QStringLiteral("suppliers.xlsx")); });
        TfrmExcelInto *f = open();
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        // The field shows the path with the platform's own separators, so the expected path is
        // converted in the same way.
        QCOMPARE(f->Edit1->text(), QDir::toNativeSeparators(fixture(QStringLiteral("suppliers.xlsx"))));
    }

    void menuOpensAFreshDialog()
    {
        okvtest::ModalRecorder modals;
        // Answers every modal dialog with Rejected, so a menu click comes back without anyone
        // closing the window.
        modals.handler = [](QDialog *) { return int(QDialog::Rejected); };
        registerAdminMenu(frmMain);
        frmMain->item(QStringLiteral("FileSaveItem"))->trigger();
        // Held in a QPointer so that it can be seen to turn null: the second click must delete the
        // first dialog and make a new one, not show the old one again.
        const QPointer<TfrmExcelInto> first = frmExcelInto;
        QVERIFY(first);
        frmMain->item(QStringLiteral("FileSaveItem"))->trigger();
        QCOMPARE(modals.shown, (QStringList{"frmExcelInto", "frmExcelInto"}));
        QVERIFY(!first);
        QVERIFY(frmExcelInto);
        // This dialog came from the menu and not from open(), so m_form does not know it and
        // cleanup() would leave it behind.
        delete frmExcelInto.data();
    }
};

QTEST_MAIN(TestExcelInto)
#include "tst_excel_into.moc"
