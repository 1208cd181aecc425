// The login dialog against 用户管理 and 权限组: refusals, privilege flags,
// log rows, hashed and old plain-text passwords.

#include "PrivilegeColumns.h"
#include "Session.h"
#include "TestSupport.h"
#include "frmLogin.h"
#include "gUnitVemtrix.h"
#include "platform/PasswordHash.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace okv;

// Each test gets a new database with the same four operators. Some tests drive the dialog through
// the global frmLogin, others call session::checkLogin directly; a login through the dialog also
// sets the globals currentUser and privilegeFlags.
class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The password is stored exactly as passed, so the caller decides whether the row holds a hash
    // or old plain text.
    void addOperator(const QString &name, const QString &storedPassword, const QString &group, int disabled = 0)
    {
        execute(m_db->fixture(), QStringLiteral("insert into 用户管理 (姓名, 密码, 权限, 禁用) values (:n, :p, :g, :d)"),
                {{"n", name}, {"p", storedPassword}, {"g", group}, {"d", disabled}});
    }
    int logRows(const QString &event)
    {
        return scalar(m_db->db(), QStringLiteral("select count(*) from 日志 where 事件 = :e"), {{"e", event}}).toInt();
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // refusals() expects this global as the title of the message box.
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
    }

    void init()
    {
        // A new database per test, because logins leave traces: a log row, and for 老用户 a replaced
        // password.
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Group 仓管: flags 18 and 51 granted, every other one not.
        execute(m_db->fixture(), QStringLiteral("insert into 权限组 (组, 描述, 商品库存, 删除单据) values ('仓管', '', 1, 1)"));
        // Four operators for four situations: 张三 can log in, 李四 is disabled, 王五 belongs to a group
        // without a row in 权限组, and 老用户 still has a plain-text password.
        addOperator(QStringLiteral("张三"), password::hash(QStringLiteral("abc")), QStringLiteral("仓管"));
        addOperator(QStringLiteral("李四"), password::hash(QStringLiteral("abc")), QStringLiteral("仓管"), 1);
        addOperator(QStringLiteral("王五"), password::hash(QStringLiteral("abc")), QStringLiteral("已删除的组"));
        addOperator(QStringLiteral("老用户"), QStringLiteral("old"), QStringLiteral("仓管"));
        // A login fills both globals, so values left by an earlier test could make a later check
        // pass by accident.
        currentUser.clear();
        privilegeFlags = {};
    }
    // Qt Test also runs this after a failed check has left the test early. The dialog is destroyed
    // while its database still exists.
    void cleanup()
    {
        delete frmLogin;
        m_db.reset();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << QString() << QStringLiteral("abc") << QStringLiteral("用户名或密码不能为空!");
        QTest::newRow("empty password") << QStringLiteral("张三") << QString() << QStringLiteral("用户名或密码不能为空!");
        QTest::newRow("unknown name") << QStringLiteral("赵六") << QStringLiteral("abc") << QStringLiteral("用户名不存在");
        // A disabled operator gets the same message as an unknown one, although the password is
        // right.
        QTest::newRow("disabled") << QStringLiteral("李四") << QStringLiteral("abc") << QStringLiteral("用户名不存在");
        // The stored hash is of "abc", so this row shows that case matters.
        QTest::newRow("wrong password") << QStringLiteral("张三") << QStringLiteral("ABC") << QStringLiteral("用户名或密码错误,请重新输入！");
        // The quotes must be taken as part of the name. No operator is called that, so the answer
        // is the one for an unknown name.
        QTest::newRow("injection") << QStringLiteral("x' or '1'='1") << QStringLiteral("abc") << QStringLiteral("用户名不存在");
        QTest::newRow("injection in password") << QStringLiteral("张三") << QStringLiteral("' or '1'='1") << QStringLiteral("用户名或密码错误,请重新输入！");
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // Has to exist before the click, so that the message box is recorded.
        okvtest::BoxRecorder boxes;
        frmLogin = new TfrmLogin;
        // Typed into the edit field instead of picked from the list, since names such as 赵六 are
        // not among the operators.
        frmLogin->cboName->setEditText(name);
        frmLogin->editPasswd->setText(password);
        QTest::mouseClick(frmLogin->SpeedButton1, Qt::LeftButton);
        // The one-element list also proves that exactly one box appeared.
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.boxes.first().title, appTitle);
        QVERIFY(!frmLogin->loggedIn());
        QCOMPARE(logRows(QStringLiteral("登录系统")), 0);
        // The dialog keeps both fields as typed.
        QCOMPARE(frmLogin->cboName->currentText(), name);
        QCOMPARE(frmLogin->editPasswd->text(), password);
    }

    void enterInPasswordLogsIn()
    {
        okvtest::BoxRecorder boxes;
        frmLogin = new TfrmLogin;
        frmLogin->show();
        frmLogin->cboName->setEditText(QStringLiteral("张三"));
        // The password is still empty here, so an attempted login would bring up the message about
        // empty fields. No box means that no login was tried.
        QTest::keyClick(frmLogin->cboName, Qt::Key_Return); // does nothing
        QVERIFY(!frmLogin->loggedIn());
        QVERIFY(boxes.boxes.isEmpty());
        frmLogin->editPasswd->setText(QStringLiteral("abc"));
        QTest::keyClick(frmLogin->editPasswd, Qt::Key_Return);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(frmLogin->loggedIn());
        QVERIFY(!frmLogin->isVisible());
        QCOMPARE(currentUser, QStringLiteral("张三"));
        // Flags by column name, in flag order.
        for (int k = 1; k <= privilegeFlagCount; ++k)
            QCOMPARE(privilegeFlags[size_t(k)], (k == 18 || k == 51) ? QStringLiteral("True") : QStringLiteral("False"));

        QCOMPARE(logRows(QStringLiteral("登录系统")), 1);
        const QString t = scalar(m_db->db(), QStringLiteral("select 时间 from 日志")).toString();
        // Date and time are separated by three spaces, and the anchors rule out anything before or
        // after them.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}   \\d{2}:\\d{2}:\\d{2}$")).match(t).hasMatch(), qPrintable(t));
        QCOMPARE(scalar(m_db->db(), QStringLiteral("select 用户 from 日志")).toString(), QStringLiteral("张三"));
    }

    // The login succeeds, but the flags stay empty strings, which is distinct from the "False"
    // that an existing group yields for a privilege it lacks.
    void missingGroupLogsInWithoutFlags()
    {
        const auto r = session::checkLogin(m_db->db(), QStringLiteral("王五"), QStringLiteral("abc"));
        QCOMPARE(r.result, session::LoginResult::LoggedIn);
        for (int k = 1; k <= privilegeFlagCount; ++k)
            QVERIFY(r.flags[size_t(k)].isEmpty());
    }

    // The order matters: the wrong attempt has to come while the password is still plain text, and
    // the last login has to come after it was replaced.
    void plainTextPasswordIsReplacedByHash()
    {
        QCOMPARE(session::checkLogin(m_db->db(), QStringLiteral("老用户"), QStringLiteral("Old")).result,
                 session::LoginResult::WrongPassword);
        // A refused attempt must leave the stored text as it was; only a successful login replaces
        // it.
        QCOMPARE(scalar(m_db->db(), QStringLiteral("select 密码 from 用户管理 where 姓名 = '老用户'")).toString(), QStringLiteral("old"));

        QCOMPARE(session::checkLogin(m_db->db(), QStringLiteral("老用户"), QStringLiteral("old")).result,
                 session::LoginResult::LoggedIn);
        const QString stored = scalar(m_db->db(), QStringLiteral("select 密码 from 用户管理 where 姓名 = '老用户'")).toString();
        QVERIFY(password::isHash(stored));
        // The same password again, this time checked against the hash that the previous login
        // stored.
        QCOMPARE(session::checkLogin(m_db->db(), QStringLiteral("老用户"), QStringLiteral("old")).result,
                 session::LoginResult::LoggedIn);
    }

    void nameListOffersDisabledOperators()
    {
        frmLogin = new TfrmLogin;
        // Called directly, as the dialog is never shown here and the combo box gets no focus.
        frmLogin->cboNameEnter();
        QStringList names;
        for (int i = 0; i < frmLogin->cboName->count(); ++i)
            names << frmLogin->cboName->itemText(i);
        // The list includes 李四, whom the login itself refuses. The order is compared too. The
        // extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(names, (QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("老用户")}));
    }

    // Qt dialogs close on Escape by default; this one must stay open without logging anyone in.
    void escapeDoesNotCloseTheDialog()
    {
        frmLogin = new TfrmLogin;
        frmLogin->show();
        QTest::keyClick(frmLogin, Qt::Key_Escape);
        QVERIFY(frmLogin->isVisible());
        QVERIFY(!frmLogin->loggedIn());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
