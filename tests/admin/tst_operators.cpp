// Operators and passwords: an operator created in the editor logs in with
// his group's flags, changes his password and logs in with the new one;
// passwords are stored as hashes and never shown; the editor's refusals; a
// modify saves the highlighted operator with its own 禁用 state; the menu
// opens the administration dialogs.

#include "AdminMenu.h"
#include "Operators.h"
#include "TestSupport.h"
#include "formMdfPwd.h"
#include "formRecord.h"
#include "formUser.h"
#include "formpPivilegeGrp.h"

#include "core/Session.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "shell/frmLogin.h"
#include "core/gUnitVemtrix.h"
#include "platform/PasswordHash.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using okv::execute;
using okv::session::LoginResult;

namespace {

// The editor offers an employee as code and name joined by a dot, so 001 and 张三 are picked as
// 001.张三.
void addEmployee(const QString &code, const QString &name)
{
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values (:c, :n)"), {{"c", code}, {"n", name}});
}

// The password is written exactly as given. Callers pass a hash, or plain text where they want a
// row with an old unhashed password.
void addOperator(const QString &name, const QString &storedPassword, const QString &group, int disabled = 0)
{
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 用户管理 (姓名, 密码, 权限, 禁用) values (:n, :p, :g, :d)"),
            {{"n", name}, {"p", storedPassword}, {"g", group}, {"d", disabled}});
}

// Reads one column of an operator straight from the table, past the list and the editor. The
// column name is put into the statement because names cannot be bound; the operator's name is
// bound.
QString stored(const QString &name, const char *column)
{
    return okv::scalar(okv::db(), QStringLiteral("select %1 from 用户管理 where 姓名 = :n").arg(QString::fromUtf8(column)),
                       {{"n", name}})
        .toString();
}

// The same check the log-in uses, reduced to its result. Tests that also look at the group's flags
// call checkLogin() themselves.
LoginResult login(const QString &name, const QString &password)
{
    return okv::session::checkLogin(okv::db(), name, password).result;
}

// A missing entry is recorded as a failure and returns from this helper only, so the calling test
// still runs its next lines.
void pick(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

// Every text the list holds, hidden columns and roles included.
QStringList listTexts(const QTableView *grid)
{
    // A hash could be kept out of sight in a tooltip or in user data, so those roles are read
    // along with the displayed text.
    QStringList out;
    const QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            for (int role : {int(Qt::DisplayRole), int(Qt::UserRole), int(Qt::ToolTipRole)})
                out << m->index(r, c).data(role).toString();
    return out;
}

// Looks the operator up by name, since rows may move when the list is loaded again. Gives -1 when
// the name is not listed.
int rowOf(const TfrmUser &f, const QString &name)
{
    const QAbstractItemModel *m = f.DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, TfrmUser::ColName).data().toString() == name)
            return r;
    return -1;
}

// An operator missing from the list gives an empty string, which matches neither True nor False in
// the 禁用 column.
QString listCell(const TfrmUser &f, const QString &name, int column)
{
    const int r = rowOf(f, name);
    return r < 0 ? QString() : f.DBGrid1->model()->index(r, column).data().toString();
}

// The password dialog as the logged-in operator `typedName` opens it.
struct PasswordDialog {
    // The member d is built before this body runs, when the log-in window is not there yet. The
    // dialog therefore has to take the operator's name when it is shown, and show() must stay
    // last.
    explicit PasswordDialog(const QString &typedName)
    {
        frmLogin = new TfrmLogin;
        frmLogin->cboName->setEditText(typedName);
        d.show();
    }
    // Deletes the log-in window made by the constructor. Two of these must not overlap, because
    // both would use the one frmLogin pointer.
    ~PasswordDialog() { delete frmLogin; }
    // Fills the three fields and presses the button once. After a successful change the button
    // reads 修改 and only reopens the fields, so it has to be pressed separately before this is
    // called again.
    void change(const QString &oldPw, const QString &newPw, const QString &confirm)
    {
        d.Edit2->setText(oldPw);
        d.Edit3->setText(newPw);
        d.Edit4->setText(confirm);
        d.SpeedButton1->click();
    }
    TfrmMdfPwd d;
};

} // namespace

// Every test starts with two groups, two employees and no operators. Forms are driven through
// their own buttons and fields, and the outcome is checked in the table, in the list and by an
// actual log-in.
class TestOperators : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    // Skipping here skips the whole class. The title and the main window are set up once, because
    // the dialogs write their caption into its status panel.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
    }
    void cleanupTestCase() { delete frmMain; }

    // The groups differ in their rights: 仓管 may change passwords and see the stock, 审计 may see the
    // log. Employees are only candidates here; none of them can log in until a test makes an
    // operator of one.
    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        execute(m_db->fixture(), QStringLiteral("insert into 权限组 (组, 描述, 密码修改, 商品库存) values ('仓管', '', 1, 1)"));
        execute(m_db->fixture(), QStringLiteral("insert into 权限组 (组, 描述, 系统日志) values ('审计', '', 1)"));
        addEmployee(QStringLiteral("001"), QStringLiteral("张三"));
        addEmployee(QStringLiteral("002"), QStringLiteral("李四"));
    }
    // The dialogs opened from the menu are kept in these globals after they close. They are
    // deleted before the database they were working on.
    void cleanup()
    {
        delete frmPrivilege;
        delete frmUser;
        delete frmMdfPwd;
        delete frmRecord;
        m_db.reset();
    }

    void createdOperatorLogsInAndChangesHisPassword()
    {
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[用户管理]"));

        // The same button starts an entry and, pressed again, saves it. Meanwhile the other two
        // are locked, so that no modify or delete can cut in.
        f.SpeedButton1->click();
        QCOMPARE(f.mode(), TfrmUser::Mode::New);
        QVERIFY(!f.SpeedButton2->isEnabled() && !f.SpeedButton3->isEnabled());
        // Called directly in place of moving the focus into the box; the list of employees is
        // filled at this point.
        f.ComboBox1Enter();
        QCOMPARE(f.ComboBox1->count(), 2);
        QCOMPARE(f.ComboBox1->itemText(0), QStringLiteral("001.张三"));
        pick(f.ComboBox1, QStringLiteral("001.张三"));
        f.Edit1->setText(QStringLiteral("abc"));
        f.ComboBox2Enter();
        pick(f.ComboBox2, QStringLiteral("仓管"));
        f.SpeedButton1->click();
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(f.mode(), TfrmUser::Mode::Browse);
        QCOMPARE(f.SpeedButton1->text(), QStringLiteral("新建"));

        const QString name = QStringLiteral("001.张三");
        const QString hash = stored(name, "密码");
        QVERIFY(okv::password::isHash(hash));
        QCOMPARE(stored(name, "禁用").toInt(), 0);
        QCOMPARE(listCell(f, name, TfrmUser::ColGroup), QStringLiteral("仓管"));
        QCOMPARE(listCell(f, name, TfrmUser::ColDisabled), QStringLiteral("False"));
        // Neither the hash nor the typed password may reach the list, in any column or role read
        // by listTexts().
        for (const QString &t : listTexts(f.DBGrid1))
            QVERIFY(t != hash && t != QStringLiteral("abc"));
        QVERIFY(f.DBEdit1->text().isEmpty());

        const auto first = okv::session::checkLogin(okv::db(), name, QStringLiteral("abc"));
        QCOMPARE(first.result, LoginResult::LoggedIn);
        // Flags 4 and 18 are the rights that init() gave to 仓管. Flag 50 was not given to this
        // group and must come back as False, not as an empty text.
        QCOMPARE(first.flags[4], QStringLiteral("True"));
        QCOMPARE(first.flags[18], QStringLiteral("True"));
        QCOMPARE(first.flags[50], QStringLiteral("False"));

        PasswordDialog pwd(name);
        QCOMPARE(pwd.d.Edit1->text(), name);
        QVERIFY(pwd.d.Edit1->isReadOnly());
        QCOMPARE(pwd.d.SpeedButton1->text(), QStringLiteral("确定"));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[修改密码]"));
        pwd.change(QStringLiteral("abc"), QStringLiteral("新密码"), QStringLiteral("新密码"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("密码修改成功")});
        QCOMPARE(boxes.boxes[0].title, appTitle);
        // After success the fields are locked and the button changes its meaning, so a second
        // press cannot send the same change again.
        QCOMPARE(pwd.d.SpeedButton1->text(), QStringLiteral("修改"));
        QVERIFY(pwd.d.Edit2->isReadOnly() && pwd.d.Edit3->isReadOnly() && pwd.d.Edit4->isReadOnly());
        QCOMPARE(pwd.d.Edit3->text(), QStringLiteral("新密码"));
        QVERIFY(okv::password::isHash(stored(name, "密码")));
        // Both directions are needed: the old password must stop working and the new one must
        // start.
        QCOMPARE(login(name, QStringLiteral("abc")), LoginResult::WrongPassword);
        QCOMPARE(login(name, QStringLiteral("新密码")), LoginResult::LoggedIn);

        // 修改 empties the fields; the next change needs the new password as the old one.
        pwd.d.SpeedButton1->click();
        QCOMPARE(pwd.d.SpeedButton1->text(), QStringLiteral("保存"));
        QVERIFY(!pwd.d.Edit2->isReadOnly() && pwd.d.Edit2->text().isEmpty() && pwd.d.Edit4->text().isEmpty());
        boxes.boxes.clear();
        // The refused attempt leaves the fields open for editing, so the second call can save at
        // once without pressing 修改 in between.
        pwd.change(QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("x"));
        pwd.change(QStringLiteral("新密码"), QStringLiteral("x"), QStringLiteral("x"));
        QCOMPARE(boxes.texts(),
                 (QStringList{QStringLiteral("旧密码输入不正确，请重新输入"), QStringLiteral("密码修改成功")}));
        QCOMPARE(login(name, QStringLiteral("x")), LoginResult::LoggedIn);
    }

    void editorRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("message");
        // One employee who is not yet an operator and one whose name editorRefusals() has already
        // stored.
        const QString free = QStringLiteral("002.李四");
        const QString taken = QStringLiteral("001.张三");
        // With everything missing, the name is the first thing asked for. The rows below leave out
        // one entry at a time.
        QTest::newRow("all empty") << QString() << QString() << QString() << "请输入用户姓名!";
        QTest::newRow("no name") << QString() << "p" << "仓管" << "请输入用户姓名!";
        QTest::newRow("no group") << free << "p" << QString() << "请输入权限组!";
        QTest::newRow("no password") << free << QString() << "仓管" << "请输密码!";
        QTest::newRow("name taken") << taken << "p" << "仓管" << "用户姓名不能相同！";
    }

    void editorRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, group);
        QFETCH(QString, message);
        // The existing operator is in 审计 while the taken-name row asks for 仓管. An overwrite
        // instead of a refusal would therefore show in the group.
        addOperator(QStringLiteral("001.张三"), okv::password::hash(QStringLiteral("old")), QStringLiteral("审计"));
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        f.SpeedButton1->click();
        f.ComboBox1Enter();
        // An empty name means that nothing is picked, so the box stays as the new entry left it.
        if (!name.isEmpty())
            pick(f.ComboBox1, name);
        f.Edit1->setText(password);
        f.ComboBox2->setEditText(group);
        f.SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{message});
        // A refusal keeps the editor in its entry mode with the button still on 保存, so the user
        // can correct the entry and press again.
        QCOMPARE(f.mode(), TfrmUser::Mode::New);
        QCOMPARE(f.SpeedButton1->text(), QStringLiteral("保存"));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 用户管理")), 1);
        QCOMPARE(stored(QStringLiteral("001.张三"), "权限"), QStringLiteral("审计"));
    }

    // A group no one defined and a password of blanks are both taken as typed.
    void typedGroupAndBlankPasswordAreSaved()
    {
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        f.SpeedButton1->click();
        f.ComboBox1Enter();
        pick(f.ComboBox1, QStringLiteral("002.李四"));
        // Three blanks are a password and not a missing one, so nothing may trim them on the way
        // in or at the log-in.
        f.Edit1->setText(QStringLiteral("   "));
        f.ComboBox2->setEditText(QStringLiteral("无此组"));
        f.SpeedButton1->click();
        QVERIFY(boxes.boxes.isEmpty());
        const auto r = okv::session::checkLogin(okv::db(), QStringLiteral("002.李四"), QStringLiteral("   "));
        QCOMPARE(r.result, LoginResult::LoggedIn);
        // The group has no row to read rights from, so the flags are empty rather than False. The
        // log-in itself still succeeds.
        QVERIFY(r.flags[4].isEmpty() && r.flags[18].isEmpty());
    }

    void modifySavesTheHighlightedOperator()
    {
        const QString a = QStringLiteral("甲"), b = QStringLiteral("乙"), c = QStringLiteral("丙");
        // Only the middle one is disabled. A save that hit the wrong row or took 禁用 from a
        // neighbour would show up on either side.
        addOperator(a, okv::password::hash(QStringLiteral("pa")), QStringLiteral("仓管"));
        addOperator(b, okv::password::hash(QStringLiteral("pb")), QStringLiteral("仓管"), 1);
        addOperator(c, okv::password::hash(QStringLiteral("pc")), QStringLiteral("仓管"));
        const QString hashB = stored(b, "密码");
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        // Key presses depend on the focus, and a widget gets the focus only in the active window.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QCOMPARE(f.DBComboBox1->text(), a);
        QVERIFY(!f.DBCheckBox1->isChecked());

        f.DBGrid1->setFocus();
        // Moving the highlight with the keyboard must carry the name, the group and the 禁用 box
        // along to the new row.
        QTest::keyClick(f.DBGrid1, Qt::Key_Down);
        QCOMPARE(f.DBComboBox1->text(), b);
        QCOMPARE(f.DBComboBox2->text(), QStringLiteral("仓管"));
        QVERIFY(f.DBCheckBox1->isChecked());
        QCOMPARE(listCell(f, b, TfrmUser::ColDisabled), QStringLiteral("True"));

        // Its own name is no duplicate; an empty password field keeps the password.
        f.SpeedButton2->click();
        QCOMPARE(f.mode(), TfrmUser::Mode::Modify);
        QCOMPARE(f.ComboBox1->currentText(), b);
        QVERIFY(f.Edit1->text().isEmpty());
        QCOMPARE(f.ComboBox2->currentText(), QStringLiteral("仓管"));
        // While a modify is under way only its own button works, and the second press of that
        // button saves.
        QVERIFY(!f.SpeedButton1->isEnabled() && !f.SpeedButton3->isEnabled());
        f.ComboBox2->setEditText(QStringLiteral("审计"));
        f.SpeedButton2->click();
        QVERIFY(boxes.boxes.isEmpty());
        // The shared key must point at the row just saved, here the one of 乙.
        QCOMPARE(userRowKey, QString::number(okv::scalar(okv::db(), QStringLiteral("select 流水号 from 用户管理 where 姓名 = '乙'")).toLongLong()));
        QCOMPARE(stored(b, "权限"), QStringLiteral("审计"));
        QCOMPARE(stored(b, "禁用").toInt(), 1);
        // Exactly the same hash as before. An empty password hashed anew would also pass isHash(),
        // so only this comparison shows that the old one was kept.
        QCOMPARE(stored(b, "密码"), hashB);
        QCOMPARE(stored(a, "权限"), QStringLiteral("仓管"));
        // The password is right but the operator is disabled, and the log-in answers as if the
        // name did not exist.
        QCOMPARE(login(b, QStringLiteral("pb")), LoginResult::UnknownUser);

        // Disabling 甲 and giving it a new password.
        f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(rowOf(f, a), 0));
        f.SpeedButton2->click();
        f.DBCheckBox1->setChecked(true);
        f.Edit1->setText(QStringLiteral("neu"));
        f.SpeedButton2->click();
        QCOMPARE(stored(a, "禁用").toInt(), 1);
        QCOMPARE(listCell(f, a, TfrmUser::ColDisabled), QStringLiteral("True"));
        QCOMPARE(login(a, QStringLiteral("neu")), LoginResult::UnknownUser);
        // The refusal above says nothing about the password. Lifting 禁用 directly in the table lets
        // the log-in prove that the new one was stored.
        execute(m_db->fixture(), QStringLiteral("update 用户管理 set 禁用 = 0 where 姓名 = '甲'"));
        QCOMPARE(login(a, QStringLiteral("neu")), LoginResult::LoggedIn);

        // A new operator does not inherit 禁用 from the disabled row highlighted.
        f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(rowOf(f, b), 0));
        // Makes sure that the box is ticked before the new entry starts; otherwise the check after
        // the click would prove nothing.
        QVERIFY(f.DBCheckBox1->isChecked());
        f.SpeedButton1->click();
        QVERIFY(!f.DBCheckBox1->isChecked());
        f.ComboBox1Enter();
        pick(f.ComboBox1, QStringLiteral("001.张三"));
        f.Edit1->setText(QStringLiteral("z"));
        f.ComboBox2->setEditText(QStringLiteral("仓管"));
        f.SpeedButton1->click();
        QCOMPARE(stored(QStringLiteral("001.张三"), "禁用").toInt(), 0);
        QCOMPARE(login(QStringLiteral("001.张三"), QStringLiteral("z")), LoginResult::LoggedIn);
    }

    void renameToATakenNameIsRefused()
    {
        addOperator(QStringLiteral("001.张三"), okv::password::hash(QStringLiteral("p")), QStringLiteral("仓管"));
        addOperator(QStringLiteral("其他"), okv::password::hash(QStringLiteral("p")), QStringLiteral("仓管"));
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        // The highlight decides which operator is modified, so it is set by name and does not
        // depend on the order of the list.
        f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(rowOf(f, QStringLiteral("其他")), 0));
        f.SpeedButton2->click();
        f.ComboBox1Enter();
        pick(f.ComboBox1, QStringLiteral("001.张三"));
        f.SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("用户姓名不能相同！")});
        QCOMPARE(f.mode(), TfrmUser::Mode::Modify);
        // The refused save must leave the operator under the old name.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 用户管理 where 姓名 = '其他'")), 1);
    }

    // An employee entry longer than the operator's name column is refused;
    // a typed group is cut at the column's length where it is typed.
    void overLongNameAndGroup()
    {
        // 50 + 60 = 110 characters, and 114 with the code and dot in front, which is over the
        // limit of 100.
        const QString longName = QString(50, QLatin1Char('n')) + QString(60, QChar(u'名'));
        addEmployee(QStringLiteral("003"), longName);
        // 60 + 60 = 120 characters, of which 100 stay: all sixty 组 and forty g. The mix of Chinese
        // and Latin text shows that characters are counted and not bytes.
        const QString group = QString(60, QChar(u'组')) + QString(60, QLatin1Char('g'));
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        f.SpeedButton1->click();
        f.ComboBox1Enter();
        pick(f.ComboBox1, QStringLiteral("003.") + longName);
        f.Edit1->setText(QStringLiteral("pw"));
        // Pasted, because a paste brings in the whole text at once and must be cut just as typing
        // is.
        okvtest::pasteInto(f.ComboBox2, group);
        QCOMPARE(f.ComboBox2->currentText(), group.left(100));
        f.SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("用户姓名不得超过100个字符")});
        QCOMPARE(f.mode(), TfrmUser::Mode::New);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 用户管理")), 0);

        boxes.boxes.clear();
        // Only the name is replaced. The password and the shortened group are still in the editor,
        // so this save shows that the group fits its column.
        pick(f.ComboBox1, QStringLiteral("001.张三"));
        f.SpeedButton1->click();
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(stored(QStringLiteral("001.张三"), "权限"), group.left(100));
    }

    // Deleted at another workstation while being modified: said so, nothing stored.
    void modifyOfADeletedOperatorIsReported()
    {
        addOperator(QStringLiteral("其他"), okv::password::hash(QStringLiteral("p")), QStringLiteral("仓管"));
        okvtest::BoxRecorder boxes;
        TfrmUser f;
        f.show();
        f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(rowOf(f, QStringLiteral("其他")), 0));
        f.SpeedButton2->click();
        // Stands in for the other workstation. It has to come between the two presses, after the
        // editor has taken up the row and before it saves.
        execute(m_db->fixture(), QStringLiteral("delete from 用户管理 where 姓名 = :n"), {{"n", QStringLiteral("其他")}});
        f.SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("该操作员已不存在，可能已被其他用户删除，修改未保存")});
        // Unlike the other refusals this one leaves the modify mode, because there is no row left
        // to correct. The list is loaded again and drops the name.
        QCOMPARE(f.mode(), TfrmUser::Mode::Browse);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 用户管理")), 0);
        QCOMPARE(rowOf(f, QStringLiteral("其他")), -1);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(bool, yes);
        addOperator(QStringLiteral("甲"), okv::password::hash(QStringLiteral("p")), QStringLiteral("仓管"));
        okvtest::BoxRecorder boxes;
        boxes.answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        TfrmUser f;
        f.show();
        // Nothing is selected by hand: the only operator is already highlighted when the form
        // opens.
        f.SpeedButton3->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("您确实要删除吗?"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[0].buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes[0].icon, okv::msg::Icon::Question);
        // The last operator goes too; then no one can log in.
        QCOMPARE(f.DBGrid1->model()->rowCount(), yes ? 0 : 1);
        // The log-in confirms what the list shows. After No the operator must still get in with
        // his password.
        QCOMPARE(login(QStringLiteral("甲"), QStringLiteral("p")),
                 yes ? LoginResult::UnknownUser : LoginResult::LoggedIn);

        boxes.boxes.clear();
        if (yes) {
            f.SpeedButton3->click(); // nothing left: no question
            QVERIFY(boxes.boxes.isEmpty());
            // With no operator highlighted, a modify shows this message instead of opening the
            // editor.
            f.SpeedButton2->click();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请选择要修改的权限组")});
        }
    }

    void passwordChangeRefusals_data()
    {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("old wrong") << "甲" << "nope" << "n" << "n" << "旧密码输入不正确，请重新输入";
        // An empty old password is treated like a wrong one and gets the same message.
        QTest::newRow("old empty") << "甲" << "" << "n" << "n" << "旧密码输入不正确，请重新输入";
        QTest::newRow("confirmation differs") << "甲" << "pa" << "n" << "m" << "两次输入的密码不相同，请重新输入";
        // Both entries are wrong here, which fixes the order: the old password is checked before
        // the two new ones are compared.
        QTest::newRow("wrong old wins") << "甲" << "nope" << "n" << "m" << "旧密码输入不正确，请重新输入";
        // The row renamed or deleted since log-in: no row, no success.
        QTest::newRow("operator gone") << "已删除" << "" << "n" << "n" << "用户名不存在";
    }

    void passwordChangeRefusals()
    {
        QFETCH(QString, typedName);
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        // 甲 is stored in each case. For the row with the missing operator it serves as a bystander
        // whose password must not change.
        addOperator(QStringLiteral("甲"), okv::password::hash(QStringLiteral("pa")), QStringLiteral("仓管"));
        const QString before = stored(QStringLiteral("甲"), "密码");
        okvtest::BoxRecorder boxes;
        PasswordDialog pwd(typedName);
        pwd.change(oldPw, newPw, confirm);
        QCOMPARE(boxes.texts(), QStringList{message});
        // After a refusal the dialog stays as it was: same button, fields open, the typed password
        // still there.
        QCOMPARE(pwd.d.SpeedButton1->text(), QStringLiteral("确定"));
        QVERIFY(!pwd.d.Edit2->isReadOnly());
        QCOMPARE(pwd.d.Edit3->text(), newPw);
        QCOMPARE(stored(QStringLiteral("甲"), "密码"), before);
    }

    void passwordChangeEdgeCases()
    {
        // An old plain-text value proves the old password once and gives way to a hash.
        addOperator(QStringLiteral("老"), QStringLiteral("plain"), QStringLiteral("仓管"));
        addOperator(QStringLiteral("空"), okv::password::hash(QStringLiteral("p")), QStringLiteral("仓管"));
        okvtest::BoxRecorder boxes;
        {
            // The inner block ends this dialog, and with it the log-in window, before the next one
            // sets frmLogin again.
            PasswordDialog pwd(QStringLiteral("老"));
            pwd.change(QStringLiteral("plain"), QStringLiteral("neu"), QStringLiteral("neu"));
        }
        QVERIFY(okv::password::isHash(stored(QStringLiteral("老"), "密码")));
        QCOMPARE(login(QStringLiteral("老"), QStringLiteral("neu")), LoginResult::LoggedIn);

        // An empty new password is stored; the login, which wants a password, then refuses him.
        {
            PasswordDialog pwd(QStringLiteral("空"));
            pwd.change(QStringLiteral("p"), QString(), QString());
        }
        // One message for each of the two changes, so the empty new password is reported as a
        // success as well.
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("密码修改成功"), QStringLiteral("密码修改成功")}));
        // Verified against the hash, because the log-in below stops at the empty field and never
        // gets as far as comparing passwords.
        QVERIFY(okv::password::verify(stored(QStringLiteral("空"), "密码"), QString()));
        QCOMPARE(login(QStringLiteral("空"), QString()), LoginResult::EmptyFields);
    }

    void passwordDialogKeys()
    {
        addOperator(QStringLiteral("甲"), okv::password::hash(QStringLiteral("pa")), QStringLiteral("仓管"));
        okvtest::BoxRecorder boxes;
        PasswordDialog pwd(QStringLiteral("甲"));
        // The window must be active, or focusWidget() would not report the dialog's own fields.
        QApplication::setActiveWindow(&pwd.d);
        QVERIFY(QTest::qWaitForWindowActive(&pwd.d));
        QCOMPARE(QApplication::focusWidget(), pwd.d.Edit2);
        QTest::keyClick(pwd.d.Edit2, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), pwd.d.Edit3);
        QTest::keyClick(pwd.d.Edit3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), pwd.d.Edit4);
        // Enter in the last field neither moves on nor presses the button. A change is sent only
        // by the button itself.
        QTest::keyClick(pwd.d.Edit4, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), pwd.d.Edit4);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(pwd.d.isVisible());
    }

    void menuOpensTheAdministrationDialogs()
    {
        okvtest::ModalRecorder modals;
        // Replaces the modal loop. The dialog is really shown, so its code for showing runs, and
        // control then returns at once.
        modals.handler = [](QDialog *d) {
            d->show();
            return int(QDialog::Rejected);
        };
        okvtest::BoxRecorder boxes;
        // The password dialog takes the operator's name from the log-in window, so one has to
        // exist before N6 is triggered.
        frmLogin = new TfrmLogin;
        // The item is dead until the menu is registered. The main window is shared by the whole
        // class, so a test that registers the menu earlier would break this check.
        QVERIFY(!frmMain->item(QStringLiteral("N6"))->isEnabled());
        registerAdminMenu(frmMain);
        for (const char *name : {"N4", "N5", "N6", "N50"})
            QVERIFY2(frmMain->item(QLatin1String(name))->isEnabled(), name);

        // Flag 4 is the right to change one's own password. Without it N6 would show a message,
        // and its dialog would be missing from the list below.
        privilegeFlags[4] = QStringLiteral("True");
        for (const char *name : {"N4", "N5", "N6", "N50"})
            frmMain->item(QLatin1String(name))->trigger();
        // The names stand in the order of the triggers, so this also fixes which item opens which
        // dialog.
        QCOMPARE(modals.shown, (QStringList{QStringLiteral("frmPrivilege"), QStringLiteral("frmUser"),
                                            QStringLiteral("frmMdfPwd"), QStringLiteral("frmRecord")}));
        QVERIFY(frmPrivilege && frmUser && frmMdfPwd && frmRecord);

        // Each opening starts from a fresh instance.
        const QPointer<TfrmPrivilege> first = frmPrivilege;
        frmMain->item(QStringLiteral("N4"))->trigger();
        QVERIFY(!first);
        QVERIFY(frmPrivilege);

        // Without flag 4 the password item refuses.
        privilegeFlags[4] = QStringLiteral("False");
        // The list is emptied first, so anything in it afterwards could only come from the refused
        // item.
        modals.shown.clear();
        frmMain->item(QStringLiteral("N6"))->trigger();
        QVERIFY(modals.shown.isEmpty());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("此用户没有权限修改!")});
        delete frmLogin;
    }
};

// Supplies main() and the QApplication that the dialogs need. The moc file follows because the
// class with Q_OBJECT is defined here and not in a header.
QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
