// Privilege groups: flags saved and read back by position, the editor's two-
// click modes, the protected group, renames that carry operators along, and
// list moves that must not carry one group's flags into another.

#include "Privileges.h"
#include "TestSupport.h"
#include "formpPivilegeGrp.h"

#include "PrivilegeColumns.h"
#include "core/Session.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "platform/PasswordHash.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest>

using okv::admin::FlagSet;
using okv::execute;

namespace {

// The one box text expected after a successful save, of a new group and of a modify alike. It is
// compared against the full list of recorded boxes, so a missing or an extra box fails the test as
// well.
const QString kUpdated = QStringLiteral("更新完毕请重新启动程序后权限才能生效");

// Turns a flag set into the ascending list of granted flag numbers. Flags count from 1 to 55 and
// index 0 is not looked at. Because the result is ascending, the lists it is compared with must be
// written in ascending order too.
QList<int> granted(const FlagSet &f)
{
    QList<int> out;
    for (int k = 1; k <= 55; ++k)
        if (f[size_t(k)])
            out << k;
    return out;
}

// Gives the flags from 1 to 55 that are not in the list, ascending: {1} gives 2 to 55, and an
// empty list gives all 55.
QList<int> complement(const QList<int> &flags)
{
    QList<int> out;
    for (int k = 1; k <= 55; ++k)
        if (!flags.contains(k))
            out << k;
    return out;
}

// Fixture rows are written directly, not through the code under test.
void addGroup(const QString &name, const QList<int> &flags, const QString &desc = QStringLiteral(""))
{
    // Column names and values grow in step, so both lists must get an entry for each flag. For {1,
    // 2, 3} the statement names 组, 描述 and the first three flag columns, with the values :n, :d, 1,
    // 1, 1. Flags not in the list are left to the table, and the tests expect them to read back as
    // not granted.
    QStringList cols{QStringLiteral("组"), QStringLiteral("描述")};
    QStringList params{QStringLiteral(":n"), QStringLiteral(":d")};
    for (int k : flags) {
        // Flags count from 1 but the column list counts from 0, so flag 55 is entry 54.
        cols << okv::privilegeFlagColumns().at(k - 1);
        params << QStringLiteral("1");
    }
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 权限组 (%1) values (%2)").arg(cols.join(','), params.join(',')),
            {{"n", name}, {"d", desc}});
}

// The operator refers to the group by its name, not by its key, which is why a rename has to touch
// this table as well. The password is stored hashed so that a later checkLogin with "pw" can match
// it.
void addOperator(const QString &name, const QString &group)
{
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 用户管理 (姓名, 密码, 权限, 禁用) values (:n, :p, :g, 0)"),
            {{"n", name}, {"p", okv::password::hash(QStringLiteral("pw"))}, {"g", group}});
}

// The flags of a group as a reader by position sees them: columns 4 to 58 of
// the whole row. A column out of order shows here.
QList<int> storedByPosition(const QString &group)
{
    okv::Sql q(okv::db(), QStringLiteral("select * from 权限组 where 组 = :n"));
    // A group that does not exist gives {-1}, which no expected list contains. An empty list would
    // look the same as a group that exists without any flag.
    q.exec({{"n", group}});
    if (!q.next())
        return {-1};
    QList<int> out;
    // Query values count from 0, so flag k sits at k + 2: flag 1 is value 3, the fourth column,
    // and flag 55 is value 57, the 58th.
    for (int k = 1; k <= 55; ++k)
        if (q.value(k + 2).toInt() != 0)
            out << k;
    return out;
}

// Reads the flags from the editor and not from the table, so together with storedByPosition a test
// can tell a wrong display from a wrong save.
QList<int> shownFlags(const TfrmPrivilege &f)
{
    return granted(f.flagValues());
}

// Sets all 55 boxes, clearing those not in the list, so the outcome does not depend on what the
// form showed before.
void tick(TfrmPrivilege &f, const QList<int> &flags)
{
    for (int k = 1; k <= 55; ++k)
        f.flagBox(k)->setChecked(flags.contains(k));
}

// Finds the first row whose group column shows the name, or -1 if none does. The delete test
// relies on the -1 to prove that a row has gone.
int rowOf(const TfrmPrivilege &f, const QString &name)
{
    const QAbstractItemModel *m = f.DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, TfrmPrivilege::ColGroup).data().toString() == name)
            return r;
    return -1;
}

// Selects through a real mouse click, so the form reacts as it would to a user. The click goes to
// the viewport because visualRect gives viewport coordinates. A name not in the list fails the
// test here, but QVERIFY2 returns from this helper only and the calling test runs on.
void select(TfrmPrivilege &f, const QString &name)
{
    const int row = rowOf(f, name);
    QVERIFY2(row >= 0, qPrintable(name));
    const QModelIndex i = f.DBGrid1->model()->index(row, TfrmPrivilege::ColGroup);
    QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, f.DBGrid1->visualRect(i).center());
}

// Sorted so that the order in which the database returns rows does not matter. The order is by
// character code, so expected lists must follow it: 张三 comes before 李四.
QStringList operatorsOf(const QString &group)
{
    QStringList names;
    okv::Sql q(okv::db(), QStringLiteral("select 姓名 from 用户管理 where 权限 = :g"));
    q.exec({{"g", group}});
    while (q.next())
        names << q.text(0);
    names.sort();
    return names;
}

} // namespace

// Each test function, and each of its data rows, runs on its own TestDatabase, made in init and
// dropped in cleanup. The row counts checked below depend on that. The main form is the exception:
// it is made once and shared by the whole run.
class TestPrivileges : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    // A skip inside initTestCase skips the whole class, so without a test server no test tries to
    // open a database. The check has to stay ahead of the rest of the setup.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        // Needed before the first TfrmPrivilege is shown, as the tests read the editor's caption
        // from panel 5 of this form.
        frmMain = new TfrmMain;
    }
    void cleanupTestCase() { delete frmMain; }
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void groupSavedAndReadBack_data()
    {
        QTest::addColumn<QList<int>>("flags");
        QList<int> all, everyThird;
        for (int k = 1; k <= 55; ++k) {
            all << k;
            // Picks 1, 4, 7 and so on up to 55, which makes 19 flags.
            if (k % 3 == 1)
                everyThird << k;
        }
        QTest::newRow("none") << QList<int>{};
        QTest::newRow("all") << all;
        QTest::newRow("first only") << QList<int>{1};
        QTest::newRow("删除单据 only") << QList<int>{51};
        QTest::newRow("last only") << QList<int>{55};
        QTest::newRow("one per tab") << QList<int>{4, 9, 17, 30, 39, 43, 53};
        QTest::newRow("every third") << everyThird;
    }

    // A new group takes the ticked boxes; a modify writes every box, so a
    // pattern and its complement both round-trip, the empty one included.
    void groupSavedAndReadBack()
    {
        QFETCH(QList<int>, flags);
        // The existing group holds exactly the opposite flags, and the editor opens showing them.
        // With flags {1} the form starts with 2 to 55 ticked, so a box that is not carried into
        // the save shows up as a wrong flag.
        addGroup(QStringLiteral("模板"), complement(flags));
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[权限组]"));
        QCOMPARE(shownFlags(f), complement(flags));

        // The first click only enters the mode and turns the button into 保存; the second click on
        // the same button saves. Meanwhile the free edit field takes the place of the bound one,
        // and the other two buttons are disabled so that modes cannot mix.
        f.btnNew->click();
        QCOMPARE(f.btnNew->text(), QStringLiteral("保存"));
        QVERIFY(f.edtGroup->isVisibleTo(&f) && !f.DBEditGroup->isVisibleTo(&f));
        QVERIFY(!f.btnMdf->isEnabled() && !f.btnDel->isEnabled());
        f.edtGroup->setText(QStringLiteral("仓管"));
        f.edtDesc->setText(QStringLiteral("仓库"));
        tick(f, flags);
        f.btnNew->click();
        QCOMPARE(boxes.texts(), QStringList{kUpdated});
        QCOMPARE(f.mode(), TfrmPrivilege::Mode::Browse);
        QCOMPARE(f.btnNew->text(), QStringLiteral("新建"));
        QCOMPARE(storedByPosition(QStringLiteral("仓管")), flags);
        // Saving the new group must leave the group that was shown before untouched.
        QCOMPARE(storedByPosition(QStringLiteral("模板")), complement(flags));

        // The login reads them as its flags.
        const auto loginFlags = okv::session::readGroupFlags(okv::db(), QStringLiteral("仓管"));
        // At login the flags are the texts "True" and "False", not numbers. They are indexed from
        // 1 like the editor's flags.
        for (int k = 1; k <= 55; ++k)
            QCOMPARE(loginFlags[size_t(k)], flags.contains(k) ? QStringLiteral("True") : QStringLiteral("False"));

        select(f, QStringLiteral("仓管"));
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("仓管"));
        QCOMPARE(f.DBEditDesc->text(), QStringLiteral("仓库"));
        QCOMPARE(shownFlags(f), flags);

        // Drops the box of the first save, so the comparison after the modify sees only its own.
        boxes.boxes.clear();
        f.btnMdf->click();
        QCOMPARE(f.edtGroup->text(), QStringLiteral("仓管"));
        QVERIFY(!f.btnNew->isEnabled() && !f.btnDel->isEnabled());
        // Flips every box. For flags {1} the modify must clear 1 and set 2 to 55; a save that
        // wrote only the granted flags would leave 1 standing.
        tick(f, complement(flags));
        f.btnMdf->click();
        QCOMPARE(boxes.texts(), QStringList{kUpdated});
        QCOMPARE(f.btnMdf->text(), QStringLiteral("修改"));
        QCOMPARE(storedByPosition(QStringLiteral("仓管")), complement(flags));
        select(f, QStringLiteral("仓管"));
        QCOMPARE(shownFlags(f), complement(flags));
    }

    void checkBoxesBoundToTheirFlags_data()
    {
        // Box numbers and flag numbers are unrelated: CheckBox19 stands for flag 14, while
        // CheckBox14 stands for flag 47. The pairing must therefore be kept by table and not
        // worked out from the name.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("flag");
        QTest::newRow("CheckBox1") << "CheckBox1" << "系统初始化" << "系统维护" << 1;
        QTest::newRow("CheckBox19") << "CheckBox19" << "采购订单" << "采购管理" << 14;
        QTest::newRow("CheckBox14") << "CheckBox14" << "进货退货审核" << "采购管理" << 47;
        QTest::newRow("CheckBox18") << "CheckBox18" << "删除单据" << "系统维护" << 51;
        QTest::newRow("CheckBox37") << "CheckBox37" << "车间领用单" << "仓库管理" << 25;
        QTest::newRow("CheckBox39") << "CheckBox39" << "车间调拨单" << "仓库管理" << 27;
        QTest::newRow("CheckBox32") << "CheckBox32" << "仓库调拨" << "仓库管理" << 54;
        QTest::newRow("CheckBox33") << "CheckBox33" << "仓库调拨单" << "仓库管理" << 55;
        QTest::newRow("CheckBox21") << "CheckBox21" << "出入库明细" << "统计分析" << 53;
        QTest::newRow("CheckBox58") << "CheckBox58" << "数据导入" << "系统维护" << 46;
    }

    // Ticking one box by its name grants exactly its flag's column.
    void checkBoxesBoundToTheirFlags()
    {
        QFETCH(QString, box);
        QFETCH(QString, caption);
        QFETCH(QString, tab);
        QFETCH(int, flag);
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        QCOMPARE(f.findChildren<QCheckBox *>().size(), 55);
        auto *cb = f.findChild<QCheckBox *>(box);
        QVERIFY(cb);
        QCOMPARE(cb->text(), caption);
        // The box must be a direct child of its tab page. For any other parent indexOf gives -1
        // and the tab text comes back empty.
        QWidget *sheet = cb->parentWidget();
        QCOMPARE(f.PageControl1->tabText(f.PageControl1->indexOf(sheet)), tab);

        // There is no group in the database, so all boxes start clear and the single click below
        // leaves exactly one ticked.
        f.btnNew->click();
        f.edtGroup->setText(QStringLiteral("单项"));
        cb->click();
        f.btnNew->click();
        QCOMPARE(storedByPosition(QStringLiteral("单项")), QList<int>{flag});
    }

    // The list moved by keys or wheel shows the row it lands on, so a modify
    // saves that group's own flags.
    void listMovesNeverCarryFlagsAcross()
    {
        addGroup(QStringLiteral("甲"), {1, 2, 3});
        addGroup(QStringLiteral("乙"), {10});
        addGroup(QStringLiteral("丙"), {20, 21});
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        // Key presses need a focused list, and a widget only gets focus in an active window, so
        // activation is awaited before setFocus.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(shownFlags(f), (QList<int>{1, 2, 3}));

        f.DBGrid1->setFocus();
        QVERIFY(f.DBGrid1->hasFocus());
        QTest::keyClick(f.DBGrid1, Qt::Key_Down);
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("乙"));
        QCOMPARE(shownFlags(f), QList<int>{10});
        // The global key must follow the current row too. It is held as text, hence the conversion
        // of the number read from the table.
        QCOMPARE(privGroupKey, QString::number(okv::scalar(okv::db(), QStringLiteral("select 流水号 from 权限组 where 组 = '乙'")).toLongLong()));

        // Enters modify and saves at once without an edit, so whatever the boxes hold is written
        // to 乙. Had they still shown the flags of 甲, 乙 would now hold 1, 2 and 3 instead of 10.
        f.btnMdf->click();
        f.btnMdf->click();
        QCOMPARE(boxes.texts(), QStringList{kUpdated});
        QCOMPARE(storedByPosition(QStringLiteral("甲")), (QList<int>{1, 2, 3}));
        QCOMPARE(storedByPosition(QStringLiteral("乙")), QList<int>{10});

        // One wheel notch towards the user: one row down, shown.
        f.DBGrid1->setFocus();
        const QPoint at = f.DBGrid1->viewport()->rect().center();
        // An angle delta of 120 is one notch of a common wheel, and the negative sign scrolls
        // down.
        QWheelEvent towards(at, f.DBGrid1->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.DBGrid1->viewport(), &towards);
        // The first notch lands on 乙 and the second on 丙. At one row per notch this means that the
        // save has put the list back on 甲.
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("乙"));
        QApplication::sendEvent(f.DBGrid1->viewport(), &towards);
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("丙"));
        QCOMPARE(shownFlags(f), (QList<int>{20, 21}));
        QWheelEvent away(at, f.DBGrid1->viewport()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.DBGrid1->viewport(), &away);
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("乙"));
        QCOMPARE(shownFlags(f), QList<int>{10});
    }

    void newGroupStartsFromTheShownFlags()
    {
        addGroup(QStringLiteral("甲"), {5, 6});
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        // Entering the new mode does not clear the boxes. Nothing is ticked here, so the saved
        // group takes over 5 and 6 from the group shown.
        f.btnNew->click();
        f.edtGroup->setText(QStringLiteral("新组"));
        f.btnNew->click();
        QCOMPARE(storedByPosition(QStringLiteral("新组")), (QList<int>{5, 6}));
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // What the name field holds after the refusal. It is empty in all four rows: a refused
        // name is cleared, not kept for correction.
        QTest::addColumn<QString>("fieldAfter");
        QTest::newRow("new, empty name") << false << QString() << "权限组名称不能为空!" << QString();
        QTest::newRow("new, taken name") << false << "乙" << "组名不能相同！" << QString();
        QTest::newRow("rename to a taken name") << true << "乙" << "组名不能相同！" << QString();
        QTest::newRow("rename to empty") << true << QString() << "权限组名称不能为空!" << QString();
    }

    void refusals()
    {
        QFETCH(bool, modify);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, fieldAfter);
        addGroup(QStringLiteral("甲"), {1});
        addGroup(QStringLiteral("乙"), {2});
        addOperator(QStringLiteral("张三"), QStringLiteral("甲"));
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        // The same button opens the mode and saves, so one body covers both the new and the modify
        // case.
        QPushButton *b = modify ? f.btnMdf : f.btnNew;
        b->click();
        f.edtGroup->setText(name);
        // Makes a wrongly accepted save visible: a modify that went through would leave 甲 with 1
        // and 40 instead of 1 alone.
        f.flagBox(40)->setChecked(true);
        b->click();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(f.edtGroup->text(), fieldAfter);
        // After a refusal the editor stays in its mode with the button still reading 保存, so
        // another name can be tried at once.
        QCOMPARE(f.mode(), modify ? TfrmPrivilege::Mode::Modify : TfrmPrivilege::Mode::New);
        QCOMPARE(b->text(), QStringLiteral("保存"));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 权限组")), 2);
        QCOMPARE(storedByPosition(QStringLiteral("甲")), QList<int>{1});
        QCOMPARE(operatorsOf(QStringLiteral("甲")), QStringList{QStringLiteral("张三")});
    }

    // Texts longer than their columns are cut where they are typed: the
    // group name at 100 characters, the description at 255.
    void overLongTexts_data()
    {
        QTest::addColumn<bool>("modify");
        QTest::newRow("new") << false;
        QTest::newRow("modify") << true;
    }

    void overLongTexts()
    {
        QFETCH(bool, modify);
        addGroup(QStringLiteral("甲"), {1});
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        QPushButton *b = modify ? f.btnMdf : f.btnNew;
        b->click();
        // The name has 150 characters, and its first 100 are 80 wide and 20 narrow ones. The
        // description has 300, cut to 200 wide and 55 narrow ones. Mixing both kinds shows that
        // the limits count characters and not bytes.
        const QString name = QString(80, QChar(u'组')) + QString(70, QLatin1Char('g'));
        const QString desc = QString(200, QChar(u'述')) + QString(100, QLatin1Char('d'));
        okvtest::pasteInto(f.edtGroup, name);
        okvtest::pasteInto(f.edtDesc, desc);
        b->click();
        QCOMPARE(boxes.texts(), QStringList{kUpdated});
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 权限组")), modify ? 1 : 2);
        // Looking the row up by the name cut to 100 characters checks the name as well: with any
        // other cut no row would be found and the description would not match.
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select 描述 from 权限组 where 组 = :n"), {{"n", name.left(100)}})
                     .toString(),
                 desc.left(255));
    }

    void renameCarriesOperatorsAlong()
    {
        addGroup(QStringLiteral("甲"), {1});
        addGroup(QStringLiteral("乙"), {2});
        addOperator(QStringLiteral("张三"), QStringLiteral("甲"));
        addOperator(QStringLiteral("李四"), QStringLiteral("甲"));
        addOperator(QStringLiteral("王五"), QStringLiteral("乙"));
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();

        // Its own unchanged name is no duplicate.
        f.btnMdf->click();
        f.edtDesc->setText(QStringLiteral("说明"));
        f.btnMdf->click();
        QCOMPARE(boxes.texts(), QStringList{kUpdated});
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select 描述 from 权限组 where 组 = '甲'")).toString(),
                 QStringLiteral("说明"));

        select(f, QStringLiteral("甲"));
        f.btnMdf->click();
        f.edtGroup->setText(QStringLiteral("丙"));
        f.btnMdf->click();
        // Both operators of the renamed group must now carry the new name, while the operator of 乙
        // keeps his group.
        QCOMPARE(operatorsOf(QStringLiteral("丙")), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
        QVERIFY(operatorsOf(QStringLiteral("甲")).isEmpty());
        QCOMPARE(operatorsOf(QStringLiteral("乙")), QStringList{QStringLiteral("王五")});
        QCOMPARE(storedByPosition(QStringLiteral("丙")), QList<int>{1});
        // Checks the rename from the login side: 张三 still gets flag 1, which he would lose if his
        // record named a group that no longer exists.
        QCOMPARE(okv::session::checkLogin(okv::db(), QStringLiteral("张三"), QStringLiteral("pw")).flags[1],
                 QStringLiteral("True"));
    }

    void protectedGroup_data()
    {
        QTest::addColumn<bool>("withSuperGroup");
        QTest::newRow("超级管理员 shown") << true;
        QTest::newRow("no group at all") << false;
    }

    void protectedGroup()
    {
        QFETCH(bool, withSuperGroup);
        if (withSuperGroup)
            addGroup(QStringLiteral("超级管理员"), {1, 2, 3});
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        // Only the protected group locks the two buttons. With an empty list they stay enabled,
        // and the handlers called below have to refuse by themselves.
        QCOMPARE(f.btnMdf->isEnabled(), !withSuperGroup);
        QCOMPARE(f.btnDel->isEnabled(), !withSuperGroup);
        QCOMPARE(shownFlags(f), (withSuperGroup ? QList<int>{1, 2, 3} : QList<int>{}));

        // The handlers are called directly because click() does nothing on a disabled button. Both
        // must refuse, with or without a current group, and leave the editor in browse mode.
        f.btnMdfClick();
        f.btnDelClick();
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("超级管理员组不能修改"), QStringLiteral("超级管理员不能删除")}));
        QCOMPARE(f.mode(), TfrmPrivilege::Mode::Browse);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 权限组")), withSuperGroup ? 1 : 0);
    }

    // A new group may take the protected name while none has it; from then
    // on the editor leaves it alone, even when asked through a stale list.
    void newSuperGroupIsProtectedAtOnce()
    {
        addGroup(QStringLiteral("甲"), {1});
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        f.btnNew->click();
        f.edtGroup->setText(QStringLiteral("超级管理员"));
        f.btnNew->click();
        QCOMPARE(boxes.texts(), QStringList{kUpdated});
        select(f, QStringLiteral("超级管理员"));
        QVERIFY(!f.btnMdf->isEnabled() && !f.btnDel->isEnabled());

        const qlonglong key = okv::scalar(okv::db(), QStringLiteral("select 流水号 from 权限组 where 组 = '超级管理员'")).toLongLong();
        // Goes past the form with the key alone, as a stale list would. The new name passed in is
        // an ordinary one, so the refusal has to rest on the name stored under that key.
        QCOMPARE(okv::admin::modifyGroup(okv::db(), key, QStringLiteral("别名"), QString(), FlagSet{}),
                 okv::admin::GroupSave::Protected);
        QVERIFY(!okv::admin::deleteGroup(okv::db(), key));
        // Flag 1 came from 甲, whose boxes were shown when the new group was begun. The empty flag
        // set passed above would have cleared it, so its presence proves that nothing was written.
        QCOMPARE(storedByPosition(QStringLiteral("超级管理员")), QList<int>{1});
    }

    void deletedGroupLeavesItsOperatorsWithoutFlags()
    {
        addGroup(QStringLiteral("甲"), {1, 18});
        addGroup(QStringLiteral("乙"), {2});
        addOperator(QStringLiteral("张三"), QStringLiteral("甲"));
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        f.btnDel->click();
        QVERIFY(boxes.boxes.isEmpty()); // no question
        QCOMPARE(rowOf(f, QStringLiteral("甲")), -1);
        // After the delete the editor moves on to the remaining group and shows that group's
        // flags.
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("乙"));
        QCOMPARE(shownFlags(f), QList<int>{2});
        // Deleting a group does not touch its operators: 张三 still names 甲 although it is gone.
        QCOMPARE(operatorsOf(QStringLiteral("甲")), QStringList{QStringLiteral("张三")});
        const auto login = okv::session::checkLogin(okv::db(), QStringLiteral("张三"), QStringLiteral("pw"));
        QCOMPARE(login.result, okv::session::LoginResult::LoggedIn);
        // The login itself succeeds, but each flag is an empty text. That differs from "False",
        // which is what a flag not granted in an existing group reads as.
        for (int k = 1; k <= 55; ++k)
            QVERIFY(login.flags[size_t(k)].isEmpty());
    }

    void modifyOfAGroupDeletedElsewhereClaimsNothing()
    {
        addGroup(QStringLiteral("甲"), {1});
        addGroup(QStringLiteral("乙"), {2});
        okvtest::BoxRecorder boxes;
        TfrmPrivilege f;
        f.show();
        f.btnMdf->click();
        // Removes the group between the two clicks, while the editor is still in modify mode for
        // it.
        execute(m_db->fixture(), QStringLiteral("delete from 权限组 where 组 = '甲'"));
        // The save finds no row to change. It must not report success, must return to browse mode
        // and must not write the boxes to 乙, which is the group shown afterwards.
        f.btnMdf->click();
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(f.mode(), TfrmPrivilege::Mode::Browse);
        QCOMPARE(storedByPosition(QStringLiteral("乙")), QList<int>{2});
        QCOMPARE(f.DBEditGroup->text(), QStringLiteral("乙"));
    }
};

// Supplies main with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPrivileges)
#include "tst_privileges.moc"
