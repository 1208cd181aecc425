// The goods-receipt form driven as a storekeeper drives it: lines picked,
// scanned and imported from purchase bills, merged by location, edited,
// deleted and cleared; the amounts paid and owed; the keys; saving into stock
// with the print of the stored receipt, refusals that keep the form, and a
// second 确定 that posts nothing.

#include "AppConfig.h"
#include "CommitRelay.h"
#include "BillFormDialogs.h"
#include "Clock.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "LineEditor.h"
#include "Numeric.h"
#include "PurchasingMenu.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formPuStore.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"
#include "platform/db/PostgresLink.h"
#include "platform/db/ServerAddress.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QScopeGuard>
#include <QtTest>

using namespace okv;
using namespace okv::lines;
using okvtest::textsOf;

namespace {

// An audited purchase bill; each line is "编号 名称 仓位 数量 单价 供应商" (单价 "-": none).
void addPurchaseBill(const QSqlDatabase &db, const QString &id, const QString &billNo, const QStringList &lines)
{
    // The bill is stored as 已审核, the state in which the tests import it. Its header total stays 0,
    // so the totals a test sees after an import can only come from the lines.
    execute(db,
            QStringLiteral("insert into 采购单 (ID, 单据编号, 当前状态, 日期, 负责人, 供应商, 金额合计, 备注) "
                           "values (:id, :no, '已审核', '2024-03-01', 'E01.张三', 'DW001.东方五金', 0, '')"),
            {{"id", id}, {"no", billNo}});
    // A line is cut at single spaces into exactly six words, so a name must not contain a space
    // and a missing price needs its "-" to keep the supplier in sixth place.
    for (const QString &l : lines) {
        const QStringList v = l.split(QLatin1Char(' '));
        // Without a price both price and amount are bound as NULL, not 0, which is what
        // lineRefusal() needs. "10 2" gives an amount of 20.
        const QVariant price = v[4] == QLatin1String("-") ? QVariant() : QVariant(v[4].toDouble());
        const QVariant amount = price.isNull() ? QVariant() : QVariant(v[3].toDouble() * v[4].toDouble());
        // 辅助数量 is fixed at 1 and 换算比率 at 10 whatever the quantity. An imported line of 4 therefore
        // shows 1/4 in the grid, which tells an auxiliary quantity taken from the bill from one
        // worked out anew, which would be 0.4.
        execute(db,
                QStringLiteral("insert into 采购明细 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 条码, "
                               "仓位, 供应商, 类别, 换算比率) values (:id, :no, :name, 'M8', '个', '箱', 1, :q, :p, :a, "
                               "'', :loc, :supplier, '紧固件', 10)"),
                {{"id", id}, {"no", v[0]}, {"name", v[1]}, {"loc", v[2]}, {"q", v[3].toDouble()},
                 {"p", price}, {"a", amount}, {"supplier", v[5]}});
    }
}

} // namespace

// Drives the real form with mouse and keys while BillFormDialogs supplies the database, the main
// window and answer(), which plays the user in each modal dialog. A test prepares that answer in
// members such as m_bill, m_quantity or m_picks, acts on the form, then checks the grid, the
// message boxes, the printed texts and the tables. A ModalRecorder has to be in place before a
// button opens a dialog, and it must outlive that call.
class TestPuStoreForm : public BillFormDialogs {
    Q_OBJECT

    std::unique_ptr<TfrmPuStore> openForm() { return openBillForm(frmPuStore); }

    // Enters a code in the 条码/编号 field; quantity is what the line editor is then given. An empty
    // quantity stands for cancelling the editor, which leaves the scanned line in the grid with
    // its first quantity.
    void scan(TfrmPuStore *form, const QString &code, const QString &quantity = QStringLiteral("1"))
    {
        scanInto(form->Edit3, code, quantity);
    }

    // Goes through the goods picker and then the line editor. The location is part of the choice
    // because HP001 is in the catalogue twice, once for each location.
    void pick(TfrmPuStore *form, const QString &no, const QString &location, const QString &quantity)
    {
        pickWith(form->SpeedButton6, db(), no, location, quantity);
    }

    // The bill number is stored before the click, because the picker opens and is answered inside
    // the click.
    void importBill(TfrmPuStore *form, const QString &billNo)
    {
        m_bill = billNo;
        QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    }

    void clickRow(TfrmPuStore *form, int row) { clickGridRow(form->StringGrid1, row); }

    // Fills the header in the ways a user can: lists opened by F4, by mouse and by Alt+Down, one
    // text typed and one pasted. The staff flagged in init() match the boxes they are chosen in,
    // E02 for delivery and second check, E03 for inspection and receiving. Both texts contain an
    // apostrophe, which must reach the table unchanged.
    void fillHeader(TfrmPuStore *form)
    {
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox1, QStringLiteral("E02.李四"), okvtest::Choose::MouseClick));
        QVERIFY(okvtest::chooseFromList(form->ComboBox4, QStringLiteral("E03.王五"), okvtest::Choose::AltDownKeys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox6, QStringLiteral("E03.王五"), okvtest::Choose::F4Keys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox7, QStringLiteral("E02.李四"), okvtest::Choose::F4Keys));
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton); // the supplier picker answers its first row
        form->Edit8->setFocus();
        QTest::keyClicks(form->Edit8, QStringLiteral("YS-'7"));
        okvtest::pasteInto(form->EditMemo, QStringLiteral("月底'结"));
    }

    // A receipt of five HP001 into 一号仓, its header filled, ready to save.
    std::unique_ptr<TfrmPuStore> openFilledForm()
    {
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("5"));
        fillHeader(form.get());
        return form;
    }

    // Puts a relay in front of the test server so a test can break the link at a chosen moment.
    // The result is returned as a temporary, so under C++17 it is constructed directly in the
    // caller's variable without a move.
    okvtest::CommitRelay relayToServer()
    {
        const ServerAddress server = serverAddress(m_db->settings().server);
        return okvtest::CommitRelay(server.host.toStdString(), server.port);
    }

    // The form's connection goes through `relay` until the guard goes.
    auto throughRelay(const okvtest::CommitRelay &relay)
    {
        // Reopens the connection under its existing name, so the form and the checks made through
        // db() both pass the relay from here on. The returned guard must be kept in a named
        // variable, since a discarded one would switch back at once. Callers declare it after the
        // relay, so the direct connection is restored before the relay is destroyed.
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        openConnection(relayed, db().connectionName());
        return qScopeGuard([this] { openConnection(m_db->programSettings(), db().connectionName()); });
    }

private slots:
    void initTestCase()
    {
        // With no test server set up, the skip here keeps every test function from running against
        // missing members.
        if (!setUpBillForms())
            QSKIP("PostgreSQL test server not configured");
    }

    void cleanupTestCase() { tearDownBillForms(); }

    void init()
    {
        // Clearing and refilling happen in one transaction, so the catalogue is replaced as a
        // whole before each test and each data row.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "员工目录", "往来单位", "采购单", "采购明细", "采购入库单", "采购入库明细", "出入库单",
                              "出入库明细", "基本信息"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // HP001 exists in two locations with a different barcode for each. Its ratio of 12 and
        // price of 2.5 explain the grid lines below: a quantity of 6 gives 0.5 auxiliary units and
        // an amount of 15.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 12, 2.5);
        // A ratio of 0 cannot be divided by; the tests expect the auxiliary quantity to equal the
        // quantity instead, as in 3/3x1=3.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), QStringLiteral("0"), 1);
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), 4, 4);
        // The four flags decide who is offered for which duty: E02 delivers and rechecks, E03
        // inspects and receives, E01 has none of them.
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 送货员, 验收员, 收货员, 复核员) values "
                                     "('E01', '张三', 0, 0, 0, 0), ('E02', '李四', 1, 0, 0, 1), ('E03', '王五', 0, 1, 1, 0)"));
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW001', '东方五金')"));
        // The company name is needed by the printout, whose title is expected as 甲公司采购入库单.
        execute(fixture(), QStringLiteral("insert into 基本信息 (公司名称) values ('甲公司')"));
        clear.commit();
        // These are globals of the program that outlive a form. Left as they were, the line count
        // or the chosen supplier of one test would show up in the next.
        currentFit = repairFit{};
        currentCustom = Custom{};
        resetDialogs();
        printSignature = 0;
        // Receipt numbers take their day from this clock, so the first free number is always
        // CGJH-240301-001 after the tables are emptied.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    // Runs after a failed test as well, so the clock and the program directory are put back even
    // when a test returned early.
    void cleanup()
    {
        frmPuStore = nullptr;
        setClockForTesting({});
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // A total longer than its field shows from its first digit, as do the
    // fields that take it over, in the project's font.
    void totalsShowTheirLeadingDigits()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        // Adds HP009 at a price high enough for a seven-digit total, so one piece is enough to
        // fill the amount field.
        addDearGoods(okvtest::TestDatabase::fixture());
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP009"), QStringLiteral("一号仓"), QStringLiteral("1"));
        QVERIFY2(form->Edit1->text().startsWith(QStringLiteral("1003135")), qPrintable(form->Edit1->text()));
        // 实际付款 takes over the total, so it has to show the same leading digits as 合计应付.
        for (QLineEdit *field : {form->Edit1, form->Edit2})
            QVERIFY2(leadingDigitsMissing(field).isEmpty(), qPrintable(leadingDigitsMissing(field)));
    }

    void barcodeShowsWhole()
    {
        // Thirteen digits are the longest usual retail barcode, so the field has to be wide enough
        // for all of them.
        auto form = openForm();
        QCOMPARE(shownBarcode(form->Edit3), QStringLiteral("6901234567892"));
    }

    void menuOpensTheForm()
    {
        okvtest::ModalRecorder modal;
        QString panel5, number, date;
        bool printTicked = false, importShown = false, focusOnOriginalNo = false;
        // The form can be inspected only while its modal call runs, so the handler copies what is
        // needed and the comparisons follow after the trigger. QVERIFY cannot stand inside this
        // lambda: it expands to a bare return, and the handler must return an int. Hence the
        // direct call of qFail.
        modal.handler = [&](QDialog *d) {
            d->show();
            if (!QTest::qWaitForWindowActive(d))
                QTest::qFail("the form did not become active", __FILE__, __LINE__);
            panel5 = m_main->panelText(5);
            if (auto *f = qobject_cast<TfrmPuStore *>(d)) {
                number = f->EditStoreNo->text();
                date = f->Edit1Date->text();
                printTicked = f->CheckBox2->isChecked();
                importShown = f->SpeedButton3->isVisible() && f->SpeedButton3->isEnabled();
                // Read once the window is active, so it shows the field in which a user would
                // start typing.
                focusOnOriginalNo = f->focusWidget() == f->Edit8;
            }
            d->hide();
            return int(QDialog::Rejected);
        };
        appTitle = QStringLiteral("仓库系统");
        // Set to another value first, so the later check for 1 proves that the menu item changes
        // it.
        storeMode = 0;
        QAction *item = m_main->item(QStringLiteral("WindowTileItem2"));
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(modal.shown, QStringList{"frmPuStore"});
        QCOMPARE(storeMode, 1);
        QCOMPARE(panel5, QStringLiteral("仓库系统-[验收入库]"));
        // The number follows the test clock, while the date field is compared with the machine's
        // own date.
        QCOMPARE(number, QStringLiteral("CGJH-240301-001"));
        QCOMPARE(date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(printTicked);
        QVERIFY(importShown);
        QVERIFY(focusOnOriginalNo);
        // The menu leaves the form alive after it closes. Deleting it here empties the guarded
        // pointer and keeps the form from reaching into the next test.
        delete frmPuStore.data();
    }

    // Actions: "pick NO LOCATION QTY", "scan CODE QTY" (QTY "-": the editor cancelled).
    void linesAsATable_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("payable");
        QTest::addColumn<QStringList>("dialogs");

        // The short names stand for the line editor and the goods picker, in the order in which
        // they are expected to open.
        const QString mdf = QStringLiteral("TfrmMdf"), fit = QStringLiteral("TfrmSelectFit");
        // The second pick sets the quantity to 6 and does not add it to 4: 6 / 12 = 0.5 auxiliary
        // units, 6 × 2.5 = 15.
        QTest::newRow("a re-picked goods opens its line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 一号仓 6"}
            << QStringList{"HP001@一号仓 0.5/6x2.5=15"} << "15" << QStringList{fit, mdf, fit, mdf};
        // Goods number and location together identify a line. The parts are 4 / 12 and 2 / 12, and
        // the amounts 10 + 5 make 15.
        QTest::newRow("another location is another line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 二号仓 2"}
            << QStringList{"HP001@一号仓 0.333333333333333/4x2.5=10", "HP001@二号仓 0.166666666666667/2x2.5=5"}
            << "15" << QStringList{fit, mdf, fit, mdf};
        // The editor is opened and cancelled, yet the line stays with a quantity of 1.
        QTest::newRow("barcode, ratio 0: one auxiliary unit")
            << QStringList{"scan 690002 -"} << QStringList{"HP002@一号仓 1/1x1=1"} << "1" << QStringList{mdf};
        QTest::newRow("barcode, ratio 4: a quarter")
            << QStringList{"scan 690003 -"} << QStringList{"HP003@一号仓 0.25/1x4=4"} << "4" << QStringList{mdf};
        // The goods number and its barcode lead to the same line. The second scan opens that line
        // and sets 3, so 3 / 4 = 0.75 and 3 × 4 = 12.
        QTest::newRow("number typed, then scanned again: one line")
            << QStringList{"scan HP003 -", "scan 690003 3"} << QStringList{"HP003@一号仓 0.75/3x4=12"} << "12"
            << QStringList{mdf, mdf};
        // An unknown code opens no editor and adds no line.
        QTest::newRow("no such goods") << QStringList{"scan 999 -"} << QStringList{} << "0" << QStringList{};
    }
    void linesAsATable()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        QFETCH(QString, payable);
        QFETCH(QStringList, dialogs);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        for (const QString &a : actions) {
            // The words of an action are separated by single spaces; a pick has four of them, a
            // scan three.
            const QStringList w = a.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("pick"))
                pick(form.get(), w[1], w[2], w[3]);
            else
                scan(form.get(), w[1], w[2] == QLatin1String("-") ? QString() : w[2]);
        }
        QCOMPARE(gridLines(form->StringGrid1), lines);
        // The grid always keeps one empty row below its lines, so an empty receipt has one row.
        QCOMPARE(form->StringGrid1->rowCount(), lines.size() + 1);
        QCOMPARE(form->Edit1->text(), payable);
        // As long as nobody types a payment, the paid amount follows the total and nothing is
        // owed.
        QCOMPARE(form->Edit2->text(), payable);
        QCOMPARE(form->Edit9->text(), QStringLiteral("0"));
        QCOMPARE(m_dialogs, dialogs);
        QCOMPARE(currentFit.fitLineCount, int(lines.size()));
        if (lines.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList{"没有此货品"});
            // The rejected code stays in the field, so the user can correct it without typing it
            // again.
            QCOMPARE(form->Edit3->text(), QStringLiteral("999"));
        } else {
            QVERIFY(boxes.texts().isEmpty());
        }
    }

    // A bill imported twice adds its lines twice, unmerged and unedited; the
    // supplier is the last line's.
    void billImportedTwice()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        // The two lines have different suppliers, so the test can tell which one the header takes.
        // One import brings 20 + 6 = 26 in amount and 10 + 4 = 14 in quantity.
        addPurchaseBill(okvtest::TestDatabase::fixture(), QStringLiteral("P1"), QStringLiteral("CG-240301-001"),
                        {QStringLiteral("HP001 六角螺栓 一号仓 10 2 DW001.东方五金"),
                         QStringLiteral("HP002 垫片 一号仓 4 1.5 DW002.西山机械")});
        auto form = openForm();
        importBill(form.get(), QStringLiteral("CG-240301-001"));
        importBill(form.get(), QStringLiteral("CG-240301-001"));
        QCOMPARE(m_pickerCaption, QStringLiteral("选择采购单"));
        QCOMPARE(m_pickerPrompt, QStringLiteral("双击选择采购单"));
        QCOMPARE(gridLines(form->StringGrid1),
                 (QStringList{"HP001@一号仓 1/10x2=20", "HP002@一号仓 1/4x1.5=6", "HP001@一号仓 1/10x2=20",
                              "HP002@一号仓 1/4x1.5=6"}));
        // Imported lines go into the grid without the line editor, unlike picked or scanned ones.
        QVERIFY(!m_dialogs.contains(QStringLiteral("TfrmMdf")));
        QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("DW002.西山机械"));
        // Two imports give 2 × 26 = 52 in amount, 2 × 14 = 28 in quantity and four auxiliary
        // units, one for each line.
        QCOMPARE(form->Edit1->text(), QStringLiteral("52"));
        QCOMPARE(form->Label7->text(), QStringLiteral("28"));
        QCOMPARE(form->Label12->text(), QStringLiteral("4"));
        QCOMPARE(form->StringGrid1->currentRow(), 4); // the empty row after the last line
        QCOMPARE(currentFit.fitLineCount, 4);
    }

    void payment()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        // 40 × 2.5 = 100, a round total for the payments below.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("40"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("100"));
        retype(form->Edit2, QStringLiteral("80"));
        QCOMPARE(form->Edit9->text(), QStringLiteral("20"));
        // A second point is refused.
        QTest::keyClicks(form->Edit2, QStringLiteral(".5.5"));
        // The keys are added behind the 80. The first point and both fives are accepted, the
        // second point is dropped, so 80.55 is left and 100 - 80.55 = 19.45 is owed.
        QCOMPARE(form->Edit2->text(), QStringLiteral("80.55"));
        QCOMPARE(form->Edit9->text(), QStringLiteral("19.45"));
        // Emptied: nothing paid, all owed.
        retype(form->Edit2, QString());
        QCOMPARE(form->Edit2->text(), QStringLiteral("0"));
        QCOMPARE(form->Edit9->text(), QStringLiteral("100"));
        // A line edit pays all again.
        clickRow(form.get(), 0);
        // answer() types this into the line editor when SpeedButton7 opens it for the clicked row.
        // The new total of 20 × 2.5 = 50 replaces the payment typed earlier.
        m_quantity = QStringLiteral("20");
        QTest::mouseClick(form->SpeedButton7, Qt::LeftButton);
        QCOMPARE(form->Edit1->text(), QStringLiteral("50"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("50"));
        QCOMPARE(form->Edit9->text(), QStringLiteral("0"));
        // 合计应付 and 挂账金额 take typing; nothing recomputes from them.
        retype(form->Edit1, QStringLiteral("60"));
        retype(form->Edit9, QStringLiteral("7"));
        // The typed total of 60 leaves the payment at 50, and the typed 7 stays although the
        // difference would be 10.
        QCOMPARE(form->Edit2->text(), QStringLiteral("50"));
        QCOMPARE(form->Edit9->text(), QStringLiteral("7"));
    }

    void deleteThenClear()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("13"));

        clickRow(form.get(), 0);
        // Only one answer is queued, so it serves the first question. The second click finds the
        // queue used up and the default answer lets the deletion go ahead.
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(gridLines(form->StringGrid1).size(), 2);
        QCOMPARE(form->Edit1->text(), QStringLiteral("13"));
        clickRow(form.get(), 0);
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "您确实要删除吗?"}));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("系统提示"));
        // A deleted line leaves a blank row, shown as "-", and the lines below keep their places.
        // Code that walks the grid therefore has to skip blank rows instead of stopping at the
        // first one.
        QCOMPARE(gridLines(form->StringGrid1), (QStringList{"-", "HP002@一号仓 3/3x1=3"}));
        QCOMPARE(form->Edit1->text(), QStringLiteral("3"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("3"));
        // The quantity total drops to the 3 pieces of HP002, in step with the amount.
        QCOMPARE(form->Label7->text(), QStringLiteral("3"));
        // The next line goes below the blanked one.
        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"), QStringLiteral("1"));
        QCOMPARE(gridLines(form->StringGrid1), (QStringList{"-", "HP002@一号仓 3/3x1=3", "HP003@一号仓 0.25/1x4=4"}));

        // The header is filled before 清空 so that the checks below can tell cleared fields from
        // those that were empty all along.
        fillHeader(form.get());
        const QString number = form->EditStoreNo->text();
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        for (QLineEdit *e : {form->Edit1, form->Edit2, form->Edit9})
            QCOMPARE(e->text(), QStringLiteral("0"));
        // 清空 empties these three boxes but keeps the inspector, receiver and rechecker. Saving
        // clears a different set, as saveThenSaveAgain() shows, so the two must not be merged into
        // one routine without keeping this difference.
        for (QComboBox *c : {form->ComboBox2, form->ComboBox3, form->ComboBox1})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        QVERIFY(form->EditMemo->text().isEmpty());
        QVERIFY(!form->CheckBox2->isChecked());
        // No receipt was stored, so the number shown is still free and stays.
        QCOMPARE(form->EditStoreNo->text(), number);
        QCOMPARE(form->Edit8->text(), QStringLiteral("YS-'7"));
        QCOMPARE(form->ComboBox4->currentText(), QStringLiteral("E03.王五"));
        QCOMPARE(form->ComboBox6->currentText(), QStringLiteral("E03.王五"));
        QCOMPARE(form->ComboBox7->currentText(), QStringLiteral("E02.李四"));
    }

    // 打印 prints the grid as entered: 辅助单位, the blanked row skipped.
    void printFromTheGrid()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        // Printing an empty form is allowed: a preview opens, with no goods lines in it.
        QTest::mouseClick(form->SpeedButton17, Qt::LeftButton);
        QCOMPARE(m_previews, 1);
        QVERIFY(textsOf(m_printed, QStringLiteral("Memo18")).isEmpty());

        // The amounts are 10, 8 and 3. The middle line is then deleted, so the blank row lies
        // between two lines that must both print, and the total is 13.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"), QStringLiteral("2"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
        clickRow(form.get(), 1);
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        fillHeader(form.get());
        retype(form->Edit2, QStringLiteral("10"));
        QTest::mouseClick(form->SpeedButton17, Qt::LeftButton);
        QCOMPARE(m_previews, 2);
        // Both lines around the blank row appear, with nothing printed for the row itself.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), (QStringList{"六角螺栓", "垫片"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), (QStringList{"箱", "箱"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo1")).value(0), QStringLiteral("甲公司采购入库单"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo3")).value(0), QStringLiteral("DW001.东方五金"));
        // These fields hold the paid 10, the owed 13 - 10 = 3, the quantity 4 + 3 = 7 and the
        // total 13, so the deleted line counts in none of them.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo8")).value(0), QStringLiteral("10"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo11")).value(0), QStringLiteral("3"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo26")).value(0), QStringLiteral("7"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("13"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo29")).value(0), QStringLiteral("验收员:E03.王五"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), form->EditStoreNo->text());
        // Printing from the grid must not store the receipt.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 0);
    }

    // A line's 金额 is 数量 × 单价 as the receipt stores it, to four decimals:
    // the grid, the totals, the printouts and the stored receipt agree.
    void amountsShowAsStored()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        // The two prices give products with more than four decimals: 0.333 × 3.333 = 1.109889 and
        // 2 × 1.23456 = 2.46912.
        addGoods(okvtest::TestDatabase::fixture(), QStringLiteral("HP009"), QStringLiteral("销钉"), QStringLiteral("一号仓"), QStringLiteral("690009"),
                 10, 3.333);
        addGoods(okvtest::TestDatabase::fixture(), QStringLiteral("HP010"), QStringLiteral("铆钉"), QStringLiteral("一号仓"), QStringLiteral("690010"),
                 10, 1.23456);
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP009"), QStringLiteral("一号仓"), QStringLiteral("0.333"));
        scan(form.get(), QStringLiteral("690010"), QStringLiteral("2"));
        // Rounded to four decimals in the grid already, so the user sees the figures that will be
        // stored. The total is the sum of the rounded amounts, 1.1099 + 2.4691 = 3.579.
        QCOMPARE(gridCell(form->StringGrid1, 0, ColAmount), QStringLiteral("1.1099"));
        QCOMPARE(gridCell(form->StringGrid1, 1, ColAmount), QStringLiteral("2.4691"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("3.579"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("3.579"));

        fillHeader(form.get());
        retype(form->Edit2, QStringLiteral("3"));
        // 3.579 - 3 must show as 0.579, without the stray digits that binary subtraction can
        // leave.
        QCOMPARE(form->Edit9->text(), QStringLiteral("0.579"));
        QTest::mouseClick(form->SpeedButton17, Qt::LeftButton);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo24")), (QStringList{"1.1099", "2.4691"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("3.579"));

        // 打印单据 is ticked from the start: the stored receipt prints after the save.
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});
        // One preview came from the print button and one from the save.
        QCOMPARE(m_previews, 2);
        // Read in the order of storage, which has to match the order of the grid.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 金额 from 采购入库明细 order by 流水号")),
                 (QStringList{"1.1099", "2.4691"}));
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 合计应付, 挂账金额 from 采购入库单")), QStringList{"3.579|0.579"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo24")), (QStringList{"1.1099", "2.4691"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("3.579"));
    }

    // 确定: the stock rises, the receipt is stored, it prints from its stored
    // lines, and the form is cleared for the next receipt; pressing 确定
    // again posts nothing.
    void saveThenSaveAgain()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        // 5 × 2.5 = 12.5 and 4 × 1 = 4 make the total of 16.5; with 10 paid, 6.5 remains owed.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("5"));
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("4"));
        fillHeader(form.get());
        // Choosing the supplier also sets the partner code in this global; the stored header is
        // expected to carry the same code in 供应商编号.
        QCOMPARE(currentCustom.partnerCode, QStringLiteral("DW001"));
        retype(form->Edit2, QStringLiteral("10"));
        m_dialogs.clear();
        // The date picker is answered with the day before the clock's. The receipt must store the
        // chosen date, while its number keeps the clock's 240301.
        QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-29"));

        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});
        QCOMPARE(boxes.boxes.first().title, appTitle);
        const QVariantMap h = okvtest::readRow(db(), QStringLiteral("select * from 采购入库单"));
        QCOMPARE(h["单据编号"].toString(), QStringLiteral("CGJH-240301-001"));
        QCOMPARE(h["开单日期"].toString(), QStringLiteral("2024-02-29"));
        QCOMPARE(h["开单人"].toString(), QStringLiteral("E01.张三"));
        QCOMPARE(h["供应商"].toString(), QStringLiteral("DW001.东方五金"));
        QCOMPARE(h["供应商编号"].toString(), QStringLiteral("DW001"));
        QCOMPARE(h["送货员"].toString(), QStringLiteral("E02.李四"));
        QCOMPARE(h["验收员"].toString(), QStringLiteral("E03.王五"));
        QCOMPARE(h["收货员"].toString(), QStringLiteral("E03.王五"));
        QCOMPARE(h["复核员"].toString(), QStringLiteral("E02.李四"));
        QCOMPARE(h["原始编号"].toString(), QStringLiteral("YS-'7"));
        QCOMPARE(h["备注"].toString(), QStringLiteral("月底'结"));
        QCOMPARE(h["合计应付"].toDouble(), 16.5);
        QCOMPARE(h["实际付款"].toDouble(), 10.0);
        QCOMPARE(h["挂账金额"].toDouble(), 6.5);
        QCOMPARE(h["当前状态"].toString(), QStringLiteral("已入库"));
        // The stock was 5 in each case, so receiving 5 and 4 gives 10 and 9. The location matters
        // for HP001, which has a second row in 二号仓.
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")).toDouble(), 10.0);
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP002'")).toDouble(), 9.0);
        // Each receipt line also writes one movement line; a missing or doubled one would show
        // here.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2);

        // Printed from the stored lines: their 单位, once each, in order.
        QCOMPARE(m_previews, 1);
        // The goods name and the unit come from the stored receipt, which is why 个 is printed here
        // while printFromTheGrid() finds 箱.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), (QStringList{"六角螺栓", "垫片"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), (QStringList{"个", "个"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), QStringLiteral("CGJH-240301-001"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo11")).value(0), QStringLiteral("6.5"));

        // Cleared: 原始编号, 制单日期 and 送货员 stay; a new number.
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-002"));
        QCOMPARE(form->Edit8->text(), QStringLiteral("YS-'7"));
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-29"));
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("E02.李四"));
        // Here the inspector, receiver and rechecker are cleared too, though 清空 leaves them alone.
        for (QComboBox *c : {form->ComboBox2, form->ComboBox3, form->ComboBox4, form->ComboBox6, form->ComboBox7})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        for (QLineEdit *e : {form->Edit1, form->Edit2, form->Edit9})
            QCOMPARE(e->text(), QStringLiteral("0"));
        QVERIFY(!form->CheckBox2->isChecked());
        QCOMPARE(currentFit.fitLineCount, 0);

        // The recorder is emptied so that the next comparison sees only the box of the second
        // press. The cleared grid holds no goods, so that press is refused before anything is
        // written.
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"请输入货品"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库明细")), 2);
        QCOMPARE(m_previews, 1);
    }

    // The connection to PostgreSQL drops while COMMIT is under way, after
    // the server took it. With the server back at once the form carries on as
    // saved; with the server out of reach it says that it cannot tell whether
    // the receipt was saved, naming it, and keeps the lines.
    void commitAnswerLost_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server reached again") << true;
        QTest::newRow("server out of reach") << false;
    }

    void commitAnswerLost()
    {
        QFETCH(bool, reachable);
        // The skip comes before the relay is built, because with SQLite there is no server address
        // to relay to.
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        okvtest::CommitRelay relay = relayToServer();
        const auto direct = throughRelay(relay);

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openFilledForm();
        // Armed only after the form is filled, so the next COMMIT on this link is the one of the
        // save.
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
        // Must be set before the click: the form tries to reach the server again within the same
        // call, and this decides whether it succeeds.
        relay.refuseConnections(!reachable);
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        // Exactly one cut proves that the failure really happened. Without this check the
        // reachable case would also pass on an undisturbed save.
        QCOMPARE(relay.cuts(), 1);
        // The checks below use db(), which still goes through the relay, so connections have to be
        // let in again first.
        relay.refuseConnections(false);

        // The receipt is stored in both cases, because the server had taken the COMMIT; only the
        // form's knowledge of it differs.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from 采购入库单")), QStringList{"CGJH-240301-001"});
        QCOMPARE(boxes.texts().size(), 1);
        if (reachable) {
            QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});
            QCOMPARE(form->StringGrid1->rowCount(), 1);
            QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-002"));
        } else {
            QVERIFY2(boxes.texts().first().contains(QStringLiteral("不能确定单据CGJH-240301-001是否已保存")),
                     qPrintable(boxes.texts().first()));
            // The one line and the empty row below it: nothing was cleared while the outcome was
            // unknown.
            QCOMPARE(form->StringGrid1->rowCount(), 2);
        }
    }

    // 保存 pressed again, with the server back, after the form said it could
    // not tell whether the receipt was saved. The same receipt: one the
    // server stored is named as saved and the form settles as after a save
    // (the stored receipt printed, cleared, a new number); one whose COMMIT
    // never reached the server is posted now, once. Other goods typed after
    // 清空, which keeps the number: never "已保存", but a receipt of their
    // own, under the next number when the first took this one.
    void savePressedAgainAfterUnknownOutcome_data()
    {
        QTest::addColumn<bool>("firstStored");
        QTest::addColumn<bool>("otherGoods");
        QTest::newRow("first stored, its answer lost; the same receipt") << true << false;
        QTest::newRow("first never reached the server; the same receipt") << false << false;
        QTest::newRow("first stored, its answer lost; other goods after 清空") << true << true;
        QTest::newRow("first never reached the server; other goods after 清空") << false << true;
    }

    void savePressedAgainAfterUnknownOutcome()
    {
        QFETCH(bool, firstStored);
        QFETCH(bool, otherGoods);
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        okvtest::CommitRelay relay = relayToServer();
        const auto direct = throughRelay(relay);
        // Reads the stock in 一号仓 only, the location into which these receipts go.
        const auto stockOf = [this](const QString &no) {
            return scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = :no and 仓位 = '一号仓'"), {{"no", no}})
                .toDouble();
        };
        const double hp002 = stockOf(QStringLiteral("HP002"));

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openFilledForm();
        // The print at the end is part of what is checked, so the box is ticked explicitly instead
        // of relying on its first state.
        form->CheckBox2->setChecked(true);
        relay.cutAtNextCommit(firstStored ? okvtest::CommitRelay::Cut::AnswerLost : okvtest::CommitRelay::Cut::CommitLost);
        // Refused in all four cases, so the form cannot look the receipt up and has to report an
        // unknown outcome, whether or not the first COMMIT arrived.
        relay.refuseConnections(true);
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(relay.cuts(), 1);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("不能确定单据CGJH-240301-001是否已保存")),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-001"));
        // A receipt that may not exist must not be printed.
        QCOMPARE(m_previews, 0);

        relay.refuseConnections(false);
        if (otherGoods) {
            QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
            QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-001"));
            pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("4"));
            // 清空 has unticked the print box, and without the tick the preview expected below would
            // not open.
            form->CheckBox2->setChecked(true);
        }
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        // Only the same receipt, already stored, may be reported as saved without being posted
        // again. In the other three cases the second press really stores something.
        const bool namedSaved = firstStored && !otherGoods;
        // Other goods after the first receipt took the number shown: stored
        // under the next, which the notice names.
        const QString notice = namedSaved                  ? QStringLiteral("单据CGJH-240301-001已保存")
                               : firstStored && otherGoods ? QStringLiteral("采购货品已经入库，单据编号为CGJH-240301-002"
                                                                            "（原显示的CGJH-240301-001已被其他单据使用）")
                                                           : QStringLiteral("采购货品已经入库");
        QCOMPARE(boxes.texts(), QStringList{notice});

        // What the server holds: the first receipt once, the other goods in their own.
        QStringList receipts;
        // Builds the expected content for the four cases: HP001 alone when the same receipt is
        // pressed again, stored earlier or now; HP001 under 001 and HP002 under 002 when both went
        // in; HP002 alone under 001 when the first never arrived.
        if (firstStored)
            receipts << QStringLiteral("CGJH-240301-001:HP001");
        if (otherGoods)
            receipts << (firstStored ? QStringLiteral("CGJH-240301-002:HP002") : QStringLiteral("CGJH-240301-001:HP002"));
        else if (!firstStored)
            receipts << QStringLiteral("CGJH-240301-001:HP001");
        // The join gives one row for each receipt line, so a receipt posted twice, or a line
        // attached to the wrong header, would change the list.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select h.单据编号 || ':' || l.编号 from 采购入库单 h "
                                                        "join 采购入库明细 l on l.ID = h.ID order by h.单据编号")),
                 receipts);
        // One movement header for each receipt: a second press that only recognises a stored
        // receipt must not move the stock again.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), int(receipts.size()));
        QCOMPARE(stockOf(QStringLiteral("HP001")), firstStored || !otherGoods ? 10.0 : 5.0); // 5 held, 5 received once
        QCOMPARE(stockOf(QStringLiteral("HP002")), otherGoods ? hp002 + 4 : hp002);

        // Settled as after a save: the receipt just named or stored printed
        // from its stored lines, the form cleared, the next number.
        QCOMPARE(m_previews, 1);
        // The last entry is the receipt the second press named or stored; the part before the
        // colon is its number.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), receipts.last().section(QLatin1Char(':'), 0, 0));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")),
                 QStringList{otherGoods ? QStringLiteral("垫片") : QStringLiteral("六角螺栓")});
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        // One stored receipt leads to 002, two lead to 003.
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-00%1").arg(receipts.size() + 1));
    }

    // Other workstations took the number the form showed before 保存: the
    // receipt went in under the next free one. When the outcome cannot be
    // learnt, the number field shows the number the message names, and the
    // same form pressed again with the server back finds that receipt.
    void unknownOutcomeShowsTheNumberNamed()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        okvtest::CommitRelay relay = relayToServer();
        const auto direct = throughRelay(relay);

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openFilledForm();
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-001"));
        // These rows are added after the form has chosen 001, over the fixture's connection, so
        // the form learns of them only when it saves. The save then has to pass 001, 002 and 003.
        for (int taken = 1; taken <= 3; ++taken)
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 采购入库单 (单据编号, ID) values (:no, :id)"),
                    {{"no", QStringLiteral("CGJH-240301-00%1").arg(taken)}, {"id", QStringLiteral("ELSEWHERE-%1").arg(taken)}});
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
        relay.refuseConnections(true);
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(relay.cuts(), 1);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("不能确定单据CGJH-240301-004是否已保存")),
                 qPrintable(boxes.texts().first()));
        // The field has moved to the number actually tried. If it still showed 001, the next press
        // would look for a receipt that belongs to somebody else.
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-004"));
        QCOMPARE(form->StringGrid1->rowCount(), 2);

        relay.refuseConnections(false);
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("单据CGJH-240301-004已保存")});
        // Three rows from the other workstations and one from this form; a second posting would
        // make five.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 4);
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-005"));
    }

    // The server stops between two saves on one connection and starts again:
    // 保存 pressed while it is down says the connection is lost and stores
    // nothing; the first 保存 once it answers saves.
    void serverRestartedBetweenSaves()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite has no server to stop.");
        okvtest::CommitRelay relay = relayToServer();
        const auto direct = throughRelay(relay);

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        // No header is filled here, and the save still succeeds, so a receipt with one complete
        // line is enough.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("5"));
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});

        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("3"));
        // New connections are refused before the open ones are closed, so there is no moment in
        // which the form could reconnect.
        relay.refuseConnections(true);
        relay.closeLinks();
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        // The link was gone before this save reached its COMMIT, so the form can state that
        // nothing was done and need not report an unknown outcome.
        QCOMPARE(boxes.texts(),
                 QStringList{"与数据库的连接已断开，本次操作未完成。请确认网络和数据库服务器正常后再试。"});

        relay.refuseConnections(false);
        boxes.boxes.clear();
        // The same lines are still in the grid, and this press has to open a new connection by
        // itself.
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});
        // The press that failed used up no number: the second receipt is 002.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from 采购入库单 order by 单据编号")),
                 (QStringList{"CGJH-240301-001", "CGJH-240301-002"}));
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")).toDouble(),
                 13.0); // 5 held, 5 and 3 received
    }

    // A refusal shows its text, stores nothing, focuses its field and keeps
    // the form; the corrected receipt then posts once.
    // 确定 pressed again while the success notice of a save is still open
    // posts nothing.
    void pressedAgainDuringTheNotice()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        QStringList texts;
        // A responder of its own replaces the recorder, because the button has to be pressed while
        // the box is still being answered. The test on the list size allows one nested press only;
        // without it, a second notice would press again, and so on.
        okv::msg::setResponder([&](const okv::msg::Box &b) {
            texts << b.text;
            if (b.text == QStringLiteral("采购货品已经入库") && texts.size() == 1)
                QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
            return QMessageBox::Ok;
        });
        // The responder refers to local variables, so it has to be removed before they go. The
        // guard is declared after them and therefore runs first, also when a check fails.
        const auto restore = qScopeGuard([] { okv::msg::setResponder({}); });
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        // One text in all: the nested press showed no box of its own, not even a refusal.
        QCOMPARE(texts, QStringList{"采购货品已经入库"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 1);
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")).toDouble(), 9.0);
    }

    // A line imported without its price is refused by its row.
    void lineRefusal()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        // The first line is complete and the second has no price, so a save that posted line by
        // line would leave the first one behind.
        addPurchaseBill(okvtest::TestDatabase::fixture(), QStringLiteral("P1"), QStringLiteral("CG-240301-001"),
                        {QStringLiteral("HP001 六角螺栓 一号仓 10 2 DW001.东方五金"),
                         QStringLiteral("HP002 垫片 一号仓 4 - DW001.东方五金")});
        auto form = openForm();
        importBill(form.get(), QStringLiteral("CG-240301-001"));
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        // The import accepts the line; the missing price is noticed only when saving.
        QCOMPARE(boxes.texts(), QStringList{"第2行货品单价不能为空"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 0);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 0);
        // Still the 5 pieces from the start, so the good first line was not received either.
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")).toDouble(), 5.0);
        QCOMPARE(gridLines(form->StringGrid1).size(), 2);
        QCOMPARE(m_previews, 0);
    }

    // An emptied 合计应付 is refused with the focus on it; nothing is stored,
    // the form keeps its lines, and the corrected receipt posts once.
    void refusalKeepsTheForm()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        QLineEdit *edit = form->Edit1;
        // Emptied by keys, as a user would do it. 合计应付 then stays empty, whereas 实际付款 turns an
        // emptied field into 0, as payment() shows.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        form->CheckBox2->setFocus();
        // Unticks printing through the keyboard, so the corrected save at the end is expected to
        // open no preview.
        QTest::keyClick(form->CheckBox2, Qt::Key_Space);
        QVERIFY(!form->CheckBox2->isChecked());
        // Widgets hold the keyboard focus only in an active window, so the window is activated
        // before the focus set by the refusal is checked.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"合计应付金额不能为空"});
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(edit));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 0);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 0);
        QCOMPARE(gridLines(form->StringGrid1), QStringList{"HP001@一号仓 0.333333333333333/4x2.5=10"});

        // Typed without setting the focus again; the refusal has already placed it in this field.
        QTest::keyClicks(edit, QStringLiteral("10"));
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 1);
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")).toDouble(), 9.0);
        QCOMPARE(m_previews, 0);
    }

    // The receipt is kept when its print fails; the form is cleared and the
    // print's error shown.
    void failedPrintStillClears()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        QTemporaryDir noReports;
        // Points the program at an empty directory, so the report template cannot be found when
        // the print starts. cleanup() sets the real directory again.
        config::setExecutableDir(noReports.path());
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        // First the notice of the save, then the print error naming the template. The order
        // matters: the user must learn that the receipt is stored before reading about the
        // failure.
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(boxes.texts().at(0), QStringLiteral("采购货品已经入库"));
        QVERIFY2(boxes.texts().at(1).contains(QStringLiteral("tongyong2")), qPrintable(boxes.texts().at(1)));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库单")), 1);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        // The failed print must not keep the form on the old receipt, from where a further press
        // could post the goods again.
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CGJH-240301-002"));
    }

    // Enter walks the header, opening each field's picker; Up walks back;
    // the staff and supplier boxes refuse typing; Esc closes.
    void keys()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->Edit8));
        // The expected order of the header fields, used forwards with Enter and backwards with Up.
        const QStringList walk = {"Edit8", "EditStoreNo", "ComboBox2", "Edit1Date", "ComboBox1", "ComboBox4",
                                  "ComboBox3", "ComboBox6", "ComboBox7", "EditMemo"};
        for (int i = 1; i < walk.size(); ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Return);
            QCOMPARE(form->focusWidget()->objectName(), walk.at(i));
        }
        // Seven of the ten fields have a picker; 原始编号, the receipt number and 备注 open none.
        QCOMPARE(m_dialogs, (QStringList{"TfrmYuanGongMuLu", "TfrmTime", "TfrmYuanGongMuLu", "TfrmYuanGongMuLu",
                                         "TfrmChooseGYS", "TfrmYuanGongMuLu", "TfrmYuanGongMuLu"}));
        QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("E01.张三")); // the picker's first row
        QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("DW001.东方五金"));
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-29"));
        // 备注: the goods picker, then the grid.
        m_picks << goodsRowKey(db(), QStringLiteral("HP003"), QStringLiteral("一号仓"));
        QTest::keyClick(form->EditMemo, Qt::Key_Return);
        // The first seven entries belong to the walk above, so only the dialogs opened since then
        // are compared.
        QCOMPARE(m_dialogs.mid(7), (QStringList{"TfrmSelectFit", "TfrmMdf"}));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        QCOMPARE(gridLines(form->StringGrid1).size(), 1);
        for (int i = walk.size() - 1; i > 0; --i) {
            // Each field is focused directly before its Up key, so a failure points to that one
            // field.
            form->findChild<QWidget *>(walk.at(i))->setFocus();
            QTest::keyClick(form->focusWidget(), Qt::Key_Up);
            QCOMPARE(form->focusWidget()->objectName(), walk.at(i - 1));
        }
        // The footer: 条码/编号 → 合计应付 → 实际付款 → 挂账金额 → 打印单据, and back.
        const QStringList footer = {"Edit3", "Edit1", "Edit2", "Edit9", "CheckBox2"};
        form->Edit3->setFocus();
        for (int i = 1; i < footer.size(); ++i) {
            // Down and Right are used in turn, Down from the first and third field and Right from
            // the second and fourth, so both keys are shown to move forward.
            QTest::keyClick(form->focusWidget(), i % 2 ? Qt::Key_Down : Qt::Key_Right);
            QCOMPARE(form->focusWidget()->objectName(), footer.at(i));
        }
        // Starts at 挂账金额 and goes back to 条码/编号, with Left and Up in turn.
        for (int i = footer.size() - 2; i > 0; --i) {
            form->findChild<QWidget *>(footer.at(i))->setFocus();
            QTest::keyClick(form->focusWidget(), i % 2 ? Qt::Key_Left : Qt::Key_Up);
            QCOMPARE(form->focusWidget()->objectName(), footer.at(i - 1));
        }
        QTest::keyClick(form->Edit3, Qt::Key_Up);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        // Pick-only boxes.
        for (QComboBox *box : {form->ComboBox4, form->ComboBox3}) {
            // The typed E0 is the beginning of real staff entries, so a box that accepted or
            // completed typing would change its text.
            const QString before = box->currentText();
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("E0"));
            QCOMPARE(box->currentText(), before);
        }
        QTest::keyClick(form->EditMemo, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
    }

    // The link goes quiet at COMMIT, dropping everything both ways without a
    // word (no reset, no close). With short link limits the form answers
    // within them, stores nothing and keeps its lines; the server has ended
    // the dead session, so another workstation can lock the goods row at once.
    void quietLinkAtCommit()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("an SQLite database has no network link");
        okvtest::CommitRelay relay = relayToServer();
        const QString stockSql = QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'");
        const double stock = scalar(db(), stockSql).toDouble();
        // With these values keepalives give up after about 1 + 2 × 1 = 3 seconds, unanswered data
        // after 2, and the server ends a session idle in its transaction after 2.
        LinkLimits limits;
        limits.keepaliveIdleSeconds = 1;
        limits.keepaliveIntervalSeconds = 1;
        limits.keepaliveCount = 2;
        limits.userTimeoutMs = 2000;
        limits.idleInTransactionMs = 2000;
        // Set before throughRelay(), which opens the connection that has to work under these
        // limits.
        setLinkLimits(limits);
        const auto usual = qScopeGuard([] { setLinkLimits(LinkLimits()); });
        const auto direct = throughRelay(relay);

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openFilledForm();
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::Quiet);
        QElapsedTimer waited;
        waited.start();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        const qint64 answered = waited.elapsed();
        qInfo("answered after %lld ms", answered);
        QCOMPARE(relay.cuts(), 1);
        // Leaves room above the limits of 2 to 3 seconds, but stays far below the minutes a silent
        // link can hang with system defaults.
        QVERIFY2(answered < 8000, qPrintable(QString::number(answered)));
        // Not reported as unknown: the swallowed COMMIT never reached the server, and the form
        // could establish that nothing was stored.
        QCOMPARE(boxes.texts(), QStringList{"与数据库的连接已断开，本次操作未完成。请确认网络和数据库服务器正常后再试。"});
        QCOMPARE(form->StringGrid1->rowCount(), 2);

        const QString other = QStringLiteral("quiet_other");
        // Runs after the transaction and the handle declared below are gone, since Qt wants no
        // copy of a connection in use when it is removed. The false keeps the lookup from opening
        // the connection again.
        const auto remove = qScopeGuard([other] {
            QSqlDatabase::database(other, false).close();
            QSqlDatabase::removeDatabase(other);
        });
        const QSqlDatabase elsewhere = openConnection(m_db->settings(), other);
        // If the dead session still held the row, the select below would fail after half a second
        // instead of waiting until the lock was released.
        QVERIFY(QSqlQuery(elsewhere).exec(QStringLiteral("SET lock_timeout = 500")));
        Transaction tx(elsewhere);
        // The value equals the one read at the start, so the lost save left no trace in the stock.
        QCOMPARE(scalar(elsewhere, stockSql + QStringLiteral(" for update")).toDouble(), stock);
        QVERIFY2(waited.elapsed() < 9000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(okvtest::count(elsewhere, QStringLiteral("select count(*) from 采购入库单")), 0);
    }

    // Another workstation's link goes quiet at its COMMIT while it holds
    // HP001's row: its session sits idle in its transaction until the server
    // ends it. A colleague saving HP001 meanwhile waits (busy) and is not
    // refused: the server ends the dead session within the colleague's lock
    // wait, and the first press stores the receipt.
    void colleagueWaitsOutAQuietCommit()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("an SQLite database has no network link");
        okvtest::CommitRelay relay = relayToServer();
        const QString stockSql = QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'");
        const double stock = scalar(db(), stockSql).toDouble();
        // Short waits for the test. Both ends notice the quiet link by their
        // keepalives after about 5 s, well after the colleague's wait.
        const int usualWait = lockWaitMs();
        setLockWaitMs(2500);
        // Keepalives need 4 + 1 = 5 seconds here, twice the colleague's lock wait of 2.5, so they
        // cannot be what frees the row in time. The limit for idle transactions keeps the default
        // of LinkLimits.
        LinkLimits limits;
        limits.keepaliveIdleSeconds = 4;
        limits.keepaliveIntervalSeconds = 1;
        limits.keepaliveCount = 1;
        limits.userTimeoutMs = 2000;
        setLinkLimits(limits);
        // The connection is reopened last, once the usual values are back, so the following tests
        // do not inherit a link opened with the short ones.
        const auto usual = qScopeGuard([this, usualWait] {
            setLockWaitMs(usualWait);
            setLinkLimits(LinkLimits());
            openConnection(m_db->programSettings(), db().connectionName());
        });
        // Reopened so that the colleague's connection takes up the short waits. It goes straight
        // to the server; only the other workstation uses the relay.
        openConnection(m_db->programSettings(), db().connectionName());

        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::Quiet);
        // Locks the goods row, changes it and commits into the cut link. The added 100 is a
        // marker: if that transaction ever took effect, the stock compared at the end would show
        // it.
        okvtest::SecondWorkstation dead(relayed, [&stockSql](const QSqlDatabase &odb) {
            Transaction tx(odb);
            scalar(odb, stockSql + dialect::forUpdate(odb));
            execute(odb, QStringLiteral("update 货品目录 set 库存 = 库存 + 100 where 编号 = 'HP001' and 仓位 = '一号仓'"));
            tx.commit();
        });
        dead.go();

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openFilledForm();
        // Waits until the COMMIT has been swallowed, when the row is certainly locked. Pressing
        // earlier could let the colleague go first and never meet the lock.
        QTRY_COMPARE_WITH_TIMEOUT(relay.cuts(), 1, 60000);
        QElapsedTimer waited;
        waited.start();
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        const qint64 answered = waited.elapsed();
        qInfo("answered after %lld ms", answered);
        QCOMPARE(boxes.texts(), QStringList{"采购货品已经入库"});
        // Must stay below the lock wait of 2500 ms, so the save got the row by waiting and not by
        // trying again after a refusal.
        QVERIFY2(answered < 2500, qPrintable(QString::number(answered)));
        // The error text is written by the other workstation, so it is read only after that one
        // has finished.
        dead.join();
        qInfo("dead workstation answered after %lld ms: %s", waited.elapsed(), qPrintable(dead.error()));
        QVERIFY(!dead.error().isEmpty());
        // Only the colleague's 5 pieces were added; the change of 100 was rolled back with its
        // session.
        QCOMPARE(scalar(db(), stockSql).toDouble(), stock + 5);
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from 采购入库单")), QStringList{"CGJH-240301-001"});
    }
};

// Built with Qt Widgets, this macro creates a QApplication, which the form and its dialogs need
// before the first widget is made.
QTEST_MAIN(TestPuStoreForm)
#include "tst_pustore_form.moc"
