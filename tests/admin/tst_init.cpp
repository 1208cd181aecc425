// 初始化数据: the groups of tables cleared after the question, nothing at all
// on No, a failure or an operator without the right; the company row inserted
// once and updated after; the signature setting in force at once; the Enter
// chain; the menu item.

#include "AdminMenu.h"
#include "SystemInit.h"
#include "TestSupport.h"
#include "formInit.h"

#include "core/Clock.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using okv::execute;
using okv::admin::clearGroups;

namespace {

// Tables that no group clears, checked to stay.
const QStringList keptTables = {QStringLiteral("基本信息"), QStringLiteral("用户管理"), QStringLiteral("权限组")};

// Flattens the groups into one list of table names. init() seeds from it and counts() reads from
// it, so a table added to a group is covered by these tests without further listing.
QStringList groupTables()
{
    QStringList all;
    for (const okv::admin::ClearGroup &g : clearGroups())
        all += g.tables;
    return all;
}

// One row in a table, with the columns it cannot do without.
void addRow(const QString &table)
{
    // Columns to be filled for tables that need more than the ID pair below. Each one receives the
    // text T0, T1 and so on by position, so 级别 in 类别目录 gets T3.
    static const QHash<QString, QStringList> special = {
        {QStringLiteral("货品目录"), {"编号", "名称"}},
        {QStringLiteral("类别目录"), {"流水号", "类别", "父项", "级别"}},
        {QStringLiteral("客户目录"), {"客户编号"}},
        {QStringLiteral("员工目录"), {"工号"}},
        {QStringLiteral("部门资料"), {"部门编号"}},
        {QStringLiteral("权限组"), {"组"}},
        {QStringLiteral("用户管理"), {"姓名"}}};
    // Tables that take a row made of column defaults alone. The company row starts out this way
    // and init() fills it afterwards.
    static const QStringList plain = {"客户地域", "仓位目录", "单位", "日志", "往来单位", "基本信息"};
    QStringList columns = special.value(table);
    // A table in neither list is taken for a document. 出入库明细 ends in 明细 and gets only ID, while
    // 出入库单 gets ID and 单据编号. A new group table of another shape must be entered in one of the
    // lists above.
    if (columns.isEmpty() && !plain.contains(table))
        columns = table.endsWith(QStringLiteral("明细")) ? QStringList{"ID"} : QStringList{"ID", "单据编号"};
    if (columns.isEmpty()) {
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into %1 default values").arg(table));
        return;
    }
    // Values are bound, but table and column names cannot be, so those are put into the statement
    // text. For 货品目录 it reads: insert into 货品目录 (编号,名称) values (:v0,:v1).
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral(":v%1").arg(i);
    okv::Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(','), marks.join(',')));
    // The names are bound without the colon that marks them in the statement. The first column is
    // T0 in every table filled here, so seeded documents and their detail rows share the ID T0.
    for (int i = 0; i < columns.size(); ++i)
        q.bind(QStringLiteral("v%1").arg(i).toLatin1().constData(), QStringLiteral("T%1").arg(i));
    q.exec();
}

QMap<QString, int> counts()
{
    // Includes the kept tables, so comparing two of these maps also shows a deletion outside the
    // chosen groups.
    QMap<QString, int> c;
    for (const QString &t : groupTables() + keptTables)
        c[t] = okvtest::count(okv::db(), QStringLiteral("select count(*) from %1").arg(t));
    return c;
}

// Holds every column of the company row, so comparing two of these maps notices a change even in a
// field the dialog does not show.
QVariantMap companyRow()
{
    return okvtest::readRow(okv::db(), QStringLiteral("select * from 基本信息 order by 流水号"));
}

} // namespace

// Each test, and each data row of a test, runs between init() and cleanup() on a database of its
// own. The main window is shared by all of them. Most tests drive the dialog by clicks and keys,
// then read the tables back through okv::db().
class TestInit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The form is registered in frmInit because cleanup() deletes it through that pointer. A test
    // that deletes its form itself must open another or leave the pointer cleared.
    TfrmInit *open()
    {
        auto *f = new TfrmInit;
        frmInit = f;
        okvtest::showActive(f);
        return f;
    }
    // The boxes carry their caption as object name and are found by it. A wrong caption ends the
    // whole run at once instead of handing a null pointer to the click that follows.
    QCheckBox *box(TfrmInit *f, const char *caption)
    {
        auto *b = f->findChild<QCheckBox *>(QString::fromUtf8(caption));
        if (!b)
            qFatal("no box %s", caption);
        return b;
    }

private slots:
    // A skip here skips every test in the class, so a machine without the server reports no
    // failures.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
    }
    void cleanupTestCase() { delete frmMain; }

    void init()
    {
        // The database has to exist before addRow() is called, since that writes through its
        // fixture connection.
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Flag 1 alone is granted, which is the right the routine asks for.
        // refusedWithoutTheRight() takes it away again.
        privilegeFlags.fill(QStringLiteral("False"));
        privilegeFlags[1] = QStringLiteral("True");
        // Every table starts with at least one row. An empty one would count 0 before and after,
        // and its clearing could not be seen.
        for (const QString &t : groupTables() + keptTables)
            addRow(t);
        // Values that no test types into the form, so a lost or overwritten column can be told
        // from a kept one.
        execute(m_db->fixture(), QStringLiteral("update 基本信息 set 公司名称 = '旧公司', 用户数 = '5', 初始化日期 = '2020-01-01'"));
        // These globals outlive the form and the database, so a save in one test would otherwise
        // show up in the next.
        printSignature = 0;
        companyName.clear();
    }
    void cleanup()
    {
        // The form goes first, while the database it works on still exists. Deleting is harmless
        // where a test opened no form, as the pointer is then null.
        delete frmInit.data();
        m_db.reset();
    }

    // Which tables are emptied for what the user ticks and answers; the
    // company row is saved only when the clearing went ahead (or nothing
    // was ticked).
    void clearsChosenGroups_data()
    {
        QTest::addColumn<QStringList>("actions"); // "all", "none", or a box caption to click
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("cleared"); // group captions
        // Captions of the groups that have a box in the dialog. The full list below also holds the
        // groups without one, and the difference between the two is what the 全选 rows test.
        const QStringList shown = [] {
            QStringList l;
            for (const okv::admin::ClearGroup &g : clearGroups())
                if (g.shown)
                    l << g.caption;
            return l;
        }();
        QStringList every;
        for (const okv::admin::ClearGroup &g : clearGroups())
            every << g.caption;
        QTest::newRow("nothing ticked: no question, saved") << QStringList{} << true << false << QStringList{};
        QTest::newRow("ticked, answered No") << QStringList{"出入库信息"} << false << true << QStringList{};
        QTest::newRow("the log alone") << QStringList{"初始化系统日志"} << true << true << QStringList{"初始化系统日志"};
        QTest::newRow("全选 clears all twenty") << QStringList{"all"} << true << true << every;
        // Built from the shown groups and not from all of them: once a single box is unticked, the
        // groups without a box must no longer be cleared.
        QStringList allButStaff = shown;
        allButStaff.removeAll(QStringLiteral("初始化员工信息"));
        QTest::newRow("全选, one unticked: the unshown groups stay")
            << QStringList{"all", "初始化员工信息"} << true << true << allButStaff;
        QTest::newRow("全选 then 全不选") << QStringList{"all", "none"} << true << false << QStringList{};
        // The first box is clicked twice and ends unticked, so only 初始化仓位目录 remains chosen.
        QTest::newRow("ticked and unticked by hand") << QStringList{"初始化货品库存", "初始化仓位目录", "初始化货品库存"}
                                                     << true << true << QStringList{"初始化仓位目录"};
    }
    void clearsChosenGroups()
    {
        QFETCH(QStringList, actions);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        QFETCH(QStringList, cleared);
        const QMap<QString, int> before = counts();
        TfrmInit *f = open();
        for (const QString &a : actions) {
            if (a == QLatin1String("all"))
                QTest::mouseClick(f->btnAll, Qt::LeftButton);
            else if (a == QLatin1String("none"))
                QTest::mouseClick(f->btnNone, Qt::LeftButton);
            else
                QTest::mouseClick(box(f, a.toUtf8().constData()), Qt::LeftButton);
        }
        // The quote in the name would break a statement put together from text, so this also
        // checks that the name is stored exactly as typed.
        okvtest::typeText(f->EditName, QStringLiteral("新'公司"));
        okvtest::BoxRecorder boxes;
        boxes.answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        QTest::mouseClick(f->btnInit, Qt::LeftButton);

        // Only a question answered No prevents the save. Ticked and No gives false || false, so
        // nothing is saved; nothing ticked gives true through !asked.
        const bool saved = yes || !asked;
        // The order counts: the question comes before the clearing, the closing message after the
        // save. After No the question is the only box.
        QStringList expectedTexts;
        if (asked)
            expectedTexts << QStringLiteral("一旦选择以上的选项将执行删除清空数据，您确定要清除吗?");
        if (saved)
            expectedTexts << QStringLiteral("初始化完毕");
        QCOMPARE(boxes.texts(), expectedTexts);
        if (asked)
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("系统提示"));

        // Turns the expected captions into table names, since the counts are kept by table.
        QStringList emptied;
        for (const okv::admin::ClearGroup &g : clearGroups())
            if (cleared.contains(g.caption))
                emptied += g.tables;
        const QMap<QString, int> after = counts();
        // A table of a chosen group must be empty and any other must keep its count. 基本信息 is among
        // the others, so a save that inserted a second company row would fail here.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == (emptied.contains(it.key()) ? 0 : it.value()), qPrintable(it.key()));
        QCOMPARE(companyRow().value("公司名称").toString(), saved ? QStringLiteral("新'公司") : QStringLiteral("旧公司"));
        // The shared name follows the save. After No it is still the empty string set by init().
        QCOMPARE(companyName, saved ? QStringLiteral("新'公司") : QString());
        QVERIFY(f->isVisible());
    }

    // 初始化货品库存 while the ledger is kept: each goods row that held stock
    // leaves a ledger line down to nothing, so that the ledger still explains
    // every unit; cleared together with 出入库信息, no ledger is left.
    void clearedStockIsLedgered_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("lines");
        // A1 held 5 at price 2, so 5 - 5 = 0 and the amount is -5 * 2 = -10; its auxiliary stock
        // goes 0.5 - 0.5 = 0. A3 stood at -1 and needs an incoming 1 to reach 0, with its NULL
        // auxiliary stock and price counted as 0. A2 held nothing and leaves no line.
        QTest::newRow("the ledger kept") << QStringList{"初始化货品库存"}
                                         << QStringList{"初始化货品库存|盘点|today|A1|螺母|一号仓|出库|5|-5|0|0.5|-0.5|0|-10",
                                                        "初始化货品库存|盘点|today|A3|弹簧|二号仓|入库|-1|1|0|0|0|0|0"};
        QTest::newRow("the ledger cleared too") << QStringList{"初始化货品库存", "出入库信息"} << QStringList{};
    }
    void clearedStockIsLedgered()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, lines);
        // The rows seeded by init() share the ID T0 and would appear in the joined result as an
        // extra line.
        execute(m_db->fixture(), QStringLiteral("delete from 出入库明细"));
        execute(m_db->fixture(), QStringLiteral("delete from 出入库单"));
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, 库存, 辅助库存, 进货价) values "
                                          "('A1', '螺母', '一号仓', 5, 0.5, 2), ('A2', '垫片', '一号仓', 0, 0, 1), "
                                          "('A3', '弹簧', '二号仓', -1, NULL, NULL)"));
        TfrmInit *f = open();
        for (const QString &caption : ticked)
            QTest::mouseClick(box(f, caption.toUtf8().constData()), Qt::LeftButton);
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes;
        QTest::mouseClick(f->btnInit, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("初始化完毕"));
        // The box clears the goods rows themselves, not just their quantities.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")), 0);
        // Taken from the application's clock and turned into local time. The date is then replaced
        // by a fixed word, so the expected lines hold on any day.
        const QString today = okv::utcNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(okvtest::rowTexts(okv::db(),
                                   QStringLiteral("select 出入库单.引用类别, 出入库单.单据类别, 出入库单.制单日期, 出入库明细.编号, "
                                                  "出入库明细.名称, 出入库明细.仓位, 出入库明细.类型, 出入库明细.原有库存数量, "
                                                  "出入库明细.数量, 出入库明细.结存, 出入库明细.原有辅助数量, 出入库明细.辅助数量, "
                                                  "出入库明细.辅助库存结存, 出入库明细.金额 from 出入库明细 join 出入库单 on "
                                                  "出入库单.ID = 出入库明细.ID order by 出入库明细.流水号"))
                     .replaceInStrings(today, QStringLiteral("today")),
                 lines);
    }

    // A failure at the last delete undoes every delete before it and the
    // save; the error is shown, the shared fields stay.
    void failureChangesNothing()
    {
        const QMap<QString, int> before = counts();
        const QVariantMap company = companyRow();
        TfrmInit *f = open();
        QTest::mouseClick(f->btnAll, Qt::LeftButton);
        okvtest::typeText(f->EditName, QStringLiteral("新"));
        // Stays in force until the end of the test. By the time this delete fails the other tables
        // have been emptied, so equal counts afterwards prove a rollback.
        okvtest::InjectedFailure failure(m_db->fixture(), QStringLiteral("货品调拨明细"), QStringLiteral("delete"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->btnInit, Qt::LeftButton);
        // The question and then the error. The wording of the error is left open; it only has to
        // be there and differ from the success message.
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY(boxes.boxes.at(1).text != QStringLiteral("初始化完毕"));
        QVERIFY(!boxes.boxes.at(1).text.isEmpty());
        QCOMPARE(counts(), before);
        QCOMPARE(companyRow(), company);
        QVERIFY(companyName.isEmpty());
    }

    // Without privilege flag 1 the routine writes nothing.
    void refusedWithoutTheRight()
    {
        privilegeFlags[1] = QStringLiteral("False");
        const QMap<QString, int> before = counts();
        const QVariantMap company = companyRow();
        // Calls the routine without the dialog, so the refusal has to come from the routine itself
        // and not from a disabled button.
        okv::admin::CompanyRow row = okv::admin::readCompanyRow(okv::db());
        row.name = QStringLiteral("别人");
        QList<int> all;
        // Groups are passed as positions in clearGroups(), so this asks for all of them.
        for (int g = 0; g < clearGroups().size(); ++g)
            all << g;
        const okv::admin::InitResult r = okv::admin::initialise(okv::db(), row, all);
        QVERIFY(!r.done);
        QCOMPARE(r.message, QStringLiteral("此用户没有权限初始化数据!"));
        QCOMPARE(counts(), before);
        QCOMPARE(companyRow(), company);
    }

    // An empty table: the fields open empty, the first save inserts with
    // today's date, the second in the same opening updates that row; 用户数
    // and 初始化日期 of a stored row are kept.
    void insertsThenUpdates()
    {
        execute(m_db->fixture(), QStringLiteral("delete from 基本信息"));
        TfrmInit *f = open();
        for (QLineEdit *e : {f->EditName, f->EditPhone, f->EditFax, f->EditAddress, f->EditPostcode, f->EditShortName})
            QVERIFY(e->text().isEmpty());
        // An empty key stands for no stored row, which makes the first save an insert.
        QVERIFY(companyInfoKey.isEmpty());
        okvtest::typeText(f->EditName, QStringLiteral("甲公司"));
        QTest::keyClick(f->EditName, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f->EditPhone);
        QTest::keyClicks(f->EditPhone, QStringLiteral("0571-1"));
        f->MemoBusiness->setFocus();
        okvtest::pasteInto(f->MemoBusiness, QStringLiteral("五金"));
        QTest::keyClick(f->MemoBusiness, Qt::Key_Return); // a new line, not the next field
        QTest::keyClicks(f->MemoBusiness, QStringLiteral("M6"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->btnInit, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"初始化完毕"});
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 基本信息")), 1);
        QVariantMap row = companyRow();
        QCOMPARE(row.value("公司名称").toString(), QStringLiteral("甲公司"));
        QCOMPARE(row.value("公司电话").toString(), QStringLiteral("0571-1"));
        QCOMPARE(row.value("主营业务").toString(), QStringLiteral("五金\nM6"));
        QCOMPARE(row.value("用户数").toString(), QString());
        QCOMPARE(row.value("初始化日期").toString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(mainBusiness, QStringLiteral("五金\nM6"));

        // Backdated so that the next save would be caught if it wrote today's date again.
        execute(m_db->fixture(), QStringLiteral("update 基本信息 set 初始化日期 = '2020-01-01'"));
        okvtest::typeText(f->EditName, QStringLiteral("乙公司"));
        QTest::mouseClick(f->btnInit, Qt::LeftButton);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 基本信息")), 1);
        row = companyRow();
        QCOMPARE(row.value("公司名称").toString(), QStringLiteral("乙公司"));
        QCOMPARE(row.value("初始化日期").toString(), QStringLiteral("2020-01-01"));

        // A stored row: its hidden 用户数 goes back as it was.
        delete f;
        // Changed while no form is open, so the 8 can only survive the save if the new form read
        // it and carried it along in its hidden field.
        execute(m_db->fixture(), QStringLiteral("update 基本信息 set 用户数 = '8'"));
        f = open();
        QCOMPARE(f->EditName->text(), QStringLiteral("乙公司"));
        QVERIFY(!f->EditUsers->isVisible());
        QTest::mouseClick(f->btnInit, Qt::LeftButton);
        QCOMPARE(companyRow().value("用户数").toString(), QStringLiteral("8"));
    }

    // The box opens as stored; ticking it rules the printouts at once,
    // closing without a save leaves the stored setting alone, a save stores it.
    void signatureSetting()
    {
        // Stored as 1 while init() set the shared value to 0, so the two can be told apart after
        // opening.
        execute(m_db->fixture(), QStringLiteral("update 基本信息 set 打印签单 = 1"));
        TfrmInit *f = open();
        auto toggle = [&f] {
            f->CheckSignature->setFocus();
            QTest::keyClick(f->CheckSignature, Qt::Key_Space);
        };
        QVERIFY(f->CheckSignature->isChecked());
        QCOMPARE(printSignature, 0); // opening alone changes nothing
        // The box opens ticked, so the toggles give 0, 1, 0. The first leaves the value where it
        // already was; the second is the one that shows it following the box.
        toggle();
        QCOMPARE(printSignature, 0);
        toggle();
        QCOMPARE(printSignature, 1);
        toggle();
        QTest::mouseClick(f->btnClose, Qt::LeftButton);
        QVERIFY(!f->isVisible());
        QCOMPARE(printSignature, 0);
        QCOMPARE(companyRow().value("打印签单").toInt(), 1);

        // Opens ticked again because the close saved nothing. One toggle unticks it, and the save
        // must then store 0.
        f = open();
        toggle();
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->btnInit, Qt::LeftButton);
        QCOMPARE(companyRow().value("打印签单").toInt(), 0);
    }

    // Enter walks the fields, then the boxes, and from the last box back to
    // 初始化货品类别; Esc closes.
    void enterChain()
    {
        TfrmInit *f = open();
        f->EditName->setFocus();
        QStringList walked;
        // Six fields, fifteen boxes and one step past the last box to see the chain turn back: 6 +
        // 15 + 1 = 22.
        for (int i = 0; i < 22; ++i) {
            QWidget *w = QApplication::focusWidget();
            // Boxes are noted by their caption and fields by their object name, which gives the
            // readable list below.
            walked << (qobject_cast<QCheckBox *>(w) ? static_cast<QCheckBox *>(w)->text() : w->objectName());
            QTest::keyClick(w, Qt::Key_Return);
        }
        QCOMPARE(walked, (QStringList{"EditName", "EditPhone", "EditFax", "EditAddress", "EditPostcode", "EditShortName",
                                      "初始化采购业务", "初始化销售业务", "初始化货品库存", "初始化客户信息", "初始化员工信息",
                                      "初始化供应商", "初始化借出归还", "初始化仓位目录", "初始化部门信息", "出入库信息",
                                      "仓库调拨业务", "初始化货品类别", "初始化客户地域", "初始化常用单位", "初始化系统日志",
                                      "初始化货品类别"}));
        QVERIFY(!box(f, "初始化货品类别")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!f->isVisible());
    }

    // The menu item opens the dialog modally, centred, with its caption.
    void openFromMenu()
    {
        registerAdminMenu(frmMain);
        okvtest::ModalRecorder modal;
        QString status;
        // Runs in place of the modal loop, which would otherwise wait for a user. The status panel
        // is read here because the dialog is open at this moment.
        modal.handler = [&](QDialog *d) {
            okvtest::showActive(d);
            status = frmMain->panelText(5);
            return int(QDialog::Rejected);
        };
        QAction *item = frmMain->item(QStringLiteral("FileNewItem"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QCOMPARE(modal.shown, QStringList{"frmInit"});
        QVERIFY(frmInit);
        QCOMPARE(status, appTitle + QStringLiteral("-[初始化数据]"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestInit)
#include "tst_init.moc"
