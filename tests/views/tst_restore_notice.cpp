// How a workstation tells its clerk of the restores of its database: after
// the login, over the main window, counted told once read; what it names of
// a restore of any size; what it remembers, with another program of the
// account beside it or with a state file it cannot keep.

#include "AppConfig.h"
#include "RestoreSteps.h"
#include "AppLifecycle.h"
#include "CommitRelay.h"
#include "OrdinaryAccount.h"
#include "TestSupport.h"
#include "core/RestoreMemory.h"
#include "core/formDataModule.h"
#include "formMain.h"
#include "frmLogin.h"
#include "gUnitVemtrix.h"
#include "platform/PasswordHash.h"
#include "platform/backup/Backup.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/RestoreMark.h"
#include "platform/sheets/WorkbookExport.h"
#include "views/RestoreNotice.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

const char *const childMarks = "OKV_CHILD_MARKS";
constexpr int marksPerChild = 200;

// Another program of the account: tells `marksPerChild` restores of one
// database, one by one, into the state file of OKV_CHILD_STATE.
int runChildMarks()
{
    qputenv("XDG_STATE_HOME", qgetenv("OKV_CHILD_STATE"));
    const QString prefix = qEnvironmentVariable(childMarks);
    for (int i = 0; i < marksPerChild; ++i)
        if (!okv::restore::markTold(QStringLiteral("shared"), {prefix + QString::number(i)}))
            return 1;
    return 0;
}

const QString noticeTitle = QStringLiteral("数据库恢复");

QList<okv::msg::Box> notices(const okvtest::BoxRecorder &boxes)
{
    QList<okv::msg::Box> found;
    for (const okv::msg::Box &b : boxes.boxes)
        if (b.title == noticeTitle && b.mustRead)
            found << b;
    return found;
}

// A restore's record as a restore leaves it, with `bills` sales it took
// (XS-<tag>-<n>, 单据编号 XSCK-<tag>-<n>), set up behind the program's back.
void recordRestore(const QString &tag, int bills, const QString &backupOf = QStringLiteral("2026-12-01 08:00:00"))
{
    const QSqlDatabase f = okvtest::TestDatabase::fixture();
    okv::transact(f, [&] {
        okv::execute(f, QStringLiteral("insert into 数据恢复记录 (恢复时间, 备份时间, 恢复标识) values ('2026-12-02 09:00:00', :of, :tag)"),
                     {{"of", backupOf}, {"tag", tag}});
        for (int i = 1; i <= bills; ++i)
            okv::execute(f, QStringLiteral("insert into 数据恢复单据 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID) "
                                           "values (:tag, '销售单', :no, '2026-12-01', '西城商行', :amount, :id)"),
                         {{"tag", tag},
                          {"no", QStringLiteral("XSCK-%1-%2").arg(tag).arg(i, 3, 10, QLatin1Char('0'))},
                          {"amount", i},
                          {"id", QStringLiteral("XS-%1-%2").arg(tag).arg(i)}});
    });
}

QString saleLine(const QString &tag, int i)
{
    return QStringLiteral("销售单 XSCK-%1-%2，日期 2026-12-01，西城商行，金额 %3.00")
        .arg(tag)
        .arg(i, 3, 10, QLatin1Char('0'))
        .arg(i);
}

QString sequenceSale(int i)
{
    return QStringLiteral("销售单 XSCK-%1，日期 2026-12-01，西城商行，金额 %2.00").arg(i, 3, 10, QLatin1Char('0')).arg(i);
}

QString restoreHead(int bills)
{
    return QStringLiteral("数据库已于 2026-12-02 09:00:00 恢复为 2026-12-01 08:00:00 的备份，该备份之后保存的数据都已不在数据库中。\n"
                          "恢复前数据库中的下列 %1 张单据已不在数据库中，请核对后重新录入")
        .arg(bills);
}

// A program started anew on the account's state folder `state`: nothing of
// an earlier run in memory.
void startProgram(const QString &state)
{
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    okv::restore::forgetRunMemory();
}

QJsonObject stateFileContent()
{
    QFile f(okv::restore::stateFile());
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

} // namespace

class TestRestoreNotice : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_state;

    QString key() { return okv::restore::databaseKey(okv::db()); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        m_state = qgetenv("XDG_STATE_HOME");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        m_dir = std::make_unique<QTemporaryDir>();
        startProgram(m_dir->filePath(QStringLiteral("state")));
        okv::programEnding = false;
        currentUser.clear();
        frmMain = new TfrmMain;
    }

    void cleanup()
    {
        okv::views::tellRestores(nullptr);
        okv::forgetToldBills();
        delete frmMain;
        okv::config::setExecutableDir(QString());
        okv::config::setDatabaseNameForTesting(QString());
        qputenv("XDG_STATE_HOME", m_state);
        okv::restore::forgetRunMemory();
        m_db.reset();
        m_dir.reset();
    }

    // A restore met while the program was closed is told once the clerk has
    // logged in (typing name, Tab, password, Enter as a person does), over
    // the main window, never over the login; it is told only once read: a
    // notice closed otherwise comes again before the next box.
    void toldAfterTheLogin_data()
    {
        QTest::addColumn<bool>("readAtOnce");
        QTest::newRow("read") << true;
        QTest::newRow("closed unread, then read") << false;
    }
    void toldAfterTheLogin()
    {
        QFETCH(bool, readAtOnce);
        okv::execute(m_db->fixture(), QStringLiteral("insert into 权限组 (组) values ('管理')"));
        okv::execute(m_db->fixture(), QStringLiteral("insert into 用户管理 (姓名, 密码, 权限) values ('管理员', :p, '管理')"),
                      {{"p", okv::password::hash(QStringLiteral("pw"))}});
        okv::config::setExecutableDir(m_dir->path());
        okv::config::setDatabaseNameForTesting(m_db->settings().database);
        okv::config::Settings config;
        config.driver = m_db->settings().driver;
        config.server = m_db->settings().server;
        config.user = m_db->settings().user;
        config.password = m_db->settings().password;
        okv::config::write(okv::config::configPath(), config);
        // An earlier run knew the database; closed, another restored it.
        okv::connectApp(m_db->programSettings());
        const QString database = key();
        startProgram(m_dir->filePath(QStringLiteral("state")));
        recordRestore(QStringLiteral("R1"), 1);

        okvtest::BoxRecorder boxes;
        if (!readAtOnce)
            boxes.answers << QMessageBox::NoButton;
        QStringList seen; // at each notice: the login's state, who logged in, whether told already
        boxes.whileShown = [&](const okv::msg::Box &b) {
            if (b.mustRead)
                seen << QStringLiteral("login %1, %2, told %3")
                            .arg(frmLogin && frmLogin->isVisible() ? QStringLiteral("shown") : QStringLiteral("gone"),
                                 currentUser)
                            .arg(okv::restore::toldRestores(database).contains(QStringLiteral("R1")));
        };
        qsizetype duringLogin = -1;
        okvtest::ModalRecorder modal;
        modal.handler = [&](QDialog *d) {
            auto *login = qobject_cast<TfrmLogin *>(d);
            if (!login)
                return int(QDialog::Rejected);
            login->show();
            if (!QTest::qWaitForWindowActive(login))
                return int(QDialog::Rejected);
            QTest::mouseClick(login->cboName->lineEdit(), Qt::LeftButton);
            okvtest::typeText(login->cboName->lineEdit(), QStringLiteral("管理员"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents();
            duringLogin = notices(boxes).size();
            return login->result();
        };
        frmMain->FormShow();
        QVERIFY(frmLogin && frmLogin->loggedIn());
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmLogin")});
        QCOMPARE(duringLogin, 0);
        QVERIFY2(QTest::qWaitFor([&] { return !notices(boxes).isEmpty(); }, 60000), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(notices(boxes).first().text, restoreHead(1) + QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：\n")
                                                  + saleLine(QStringLiteral("R1"), 1));
        QCOMPARE(notices(boxes).first().action, QStringLiteral("导出全部单据…"));
        QCOMPARE(seen, QStringList{QStringLiteral("login gone, 管理员, told 0")});
        QCOMPARE(okv::restore::toldRestores(database).contains(QStringLiteral("R1")), readAtOnce);

        // The next box: the notice first while it was not read, then never again.
        okv::msg::inform(frmMain, appTitle, QStringLiteral("下一个提示"));
        QCOMPARE(notices(boxes).size(), readAtOnce ? 1 : 2);
        QCOMPARE(boxes.texts().last(), QStringLiteral("下一个提示"));
        QVERIFY(okv::restore::toldRestores(database).contains(QStringLiteral("R1")));
        QCOMPARE(stateFileContent().value(database).toArray().contains(QStringLiteral("R1")), true);
        okv::msg::inform(frmMain, appTitle, QStringLiteral("再一个提示"));
        QCOMPARE(notices(boxes).size(), readAtOnce ? 1 : 2);
    }

    // The notice's own box, as a person meets it: keys typed for another
    // field, Enter among them, and a click, while it opens, leave it open and
    // unread; once the keyboard has rested on it, Enter or Esc closes it,
    // read. Closed by the program, it was not read. However long its text,
    // it fits the screen with its 确定.
    void typedAheadKeysLeaveTheNoticeOpen_data()
    {
        QTest::addColumn<int>("closingKey"); // 0: closed by the program
        QTest::addColumn<bool>("read");
        QTest::newRow("Enter after the rest") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc after the rest") << int(Qt::Key_Escape) << true;
        QTest::newRow("closed by the program") << 0 << false;
    }
    void typedAheadKeysLeaveTheNoticeOpen()
    {
        QFETCH(int, closingKey);
        QFETCH(bool, read);
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("第 %1 行").arg(i);
        bool openAfterTyping = false;
        bool fits = false;
        bool rested = false;
        okvtest::ModalRecorder modal;
        modal.handler = [&](QDialog *d) {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                return int(QDialog::Rejected);
            auto *ok = d->findChild<QPushButton *>(QStringLiteral("NoticeOk"));
            const QRect screen = d->screen()->availableGeometry();
            fits = ok && d->frameGeometry().height() <= screen.height()
                && screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClicks(focus, QStringLiteral("admin"));
            QTest::keyClick(focus, Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            openAfterTyping = d->isVisible();
            if (closingKey == 0) {
                d->reject();
                return d->result();
            }
            rested = QTest::qWaitFor([d] { return d->property("takesKeys").toBool(); });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(closingKey));
            return d->isVisible() ? -1 : d->result();
        };
        const bool wasRead = okv::msg::notice(frmMain, noticeTitle, lines.join('\n'));
        QCOMPARE(modal.shown, QStringList{QStringLiteral("ReadNotice")});
        QVERIFY(fits);
        QVERIFY(openAfterTyping);
        QCOMPARE(rested, closingKey != 0);
        QCOMPARE(wasRead, read);
    }

    // Two programs of one account write the file together: nothing either
    // wrote is lost. Each running program tells its own clerk: what another
    // told since this one started does not silence it; a program started
    // after them knows it all.
    void twoProgramsShareTheFile()
    {
        const QString state = m_dir->filePath(QStringLiteral("state"));
        QVERIFY(okv::restore::toldRestores(QStringLiteral("shared")).isEmpty());
        std::vector<std::unique_ptr<QProcess>> programs;
        for (const char *prefix : {"a", "b"}) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(childMarks), QLatin1String(prefix));
            env.insert(QStringLiteral("OKV_CHILD_STATE"), state);
            p->setProcessEnvironment(env);
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start();
            QVERIFY(p->waitForStarted(60000));
            programs.push_back(std::move(p));
        }
        for (const auto &p : programs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        QCOMPARE(stateFileContent().value(QStringLiteral("shared")).toArray().size(), 2 * marksPerChild);
        QVERIFY(okv::restore::toldRestores(QStringLiteral("shared")).isEmpty());
        startProgram(state);
        QCOMPARE(okv::restore::toldRestores(QStringLiteral("shared")).size(), 2 * marksPerChild);
    }

    // A state file that cannot be read whole (cut short) or written (its
    // folder under a plain file) on a database this workstation never
    // opened: nothing of the restores before is listed, the sentence that
    // the memory cannot be kept is said once, naming the file and the cause
    // the system shows; a restore met while the program runs is told with
    // its bills. A file cut short is written anew with the entries of other
    // databases it could still read.
    void memoryThatCannotBeKept_data()
    {
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("file cut short") << true;
        QTest::newRow("folder under a plain file") << false;
    }
    void memoryThatCannotBeKept()
    {
        QFETCH(bool, cutShort);
        QString state = m_dir->filePath(QStringLiteral("state"));
        QString cause = QStringLiteral("内容不完整或已损坏");
        if (cutShort) {
            QVERIFY(QDir().mkpath(state + QStringLiteral("/oskavel")));
            QFile f(state + QStringLiteral("/oskavel/restores-told.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"sqlite:/x\":[\"R0\",\"]\"],\"db:y\":[\"R");
        } else {
            QFile plain(m_dir->filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            state = plain.fileName() + QStringLiteral("/state");
            cause = QStringLiteral("无法建立文件夹 %1：%2 是一个文件，不是文件夹")
                        .arg(QDir::toNativeSeparators(state + QStringLiteral("/oskavel")), QDir::toNativeSeparators(plain.fileName()));
        }
        startProgram(state);
        recordRestore(QStringLiteral("R1"), 1);
        okvtest::BoxRecorder boxes;
        okv::views::tellRestores(frmMain);
        okv::connectApp(m_db->programSettings()); // the login
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.boxes.isEmpty(); }, 60000), qPrintable(boxes.texts().join('\n')));
        const QString file = QDir::toNativeSeparators(okv::restore::stateFile());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("本机无法记住已提示过哪些数据库恢复：%1 %2。本机只提示本次运行期间发生的恢复，"
                                                           "此前的恢复不再一一列出。")
                                                .arg(file, cause)});
        QVERIFY(notices(boxes).isEmpty());
        if (cutShort)
            QCOMPARE(stateFileContent(), (QJsonObject{{QStringLiteral("sqlite:/x"), QJsonArray{QStringLiteral("R0"), QStringLiteral("]")}},
                                                      {key(), QJsonArray{QStringLiteral("R1")}}}));

        recordRestore(QStringLiteral("R2"), 1);
        okv::connectApp(m_db->programSettings());
        QVERIFY(QTest::qWaitFor([&] { return !notices(boxes).isEmpty(); }, 60000));
        QVERIFY(notices(boxes).last().text.contains(QStringLiteral("XSCK-R2-001")));
        QVERIFY(!notices(boxes).last().text.contains(QStringLiteral("XSCK-R1-001")));
        QVERIFY(!notices(boxes).last().text.contains(QStringLiteral("本机无法记住")));
        QCOMPARE(boxes.boxes.size(), 2);
    }

    // What earlier versions kept under the keys they wrote for the database
    // (its settings, the server's system identifier with its oid, the file's
    // path) is taken over once: a restore since is told once, the file is
    // written anew under the database's identity, another database's entry
    // stays.
    void earlierKeysTakenOver_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("settings") << "settings";
        QTest::newRow("system identifier and oid") << "identifier";
        QTest::newRow("file path") << "path";
    }
    void earlierKeysTakenOver()
    {
        QFETCH(QString, form);
        const bool server = okvtest::engine() == okv::Driver::PostgreSQL;
        if ((form == QLatin1String("path")) == server)
            QSKIP("a key of the other engine");
        const QSqlDatabase db = okv::db();
        QString earlier;
        if (form == QLatin1String("settings"))
            earlier = QStringLiteral("postgresql://%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
        else if (form == QLatin1String("identifier"))
            earlier = QStringLiteral("postgresql:%1/%2")
                          .arg(okv::scalar(m_db->fixture(), QStringLiteral("select system_identifier from pg_control_system()")).toString(),
                               okv::scalar(m_db->fixture(), QStringLiteral("select oid from pg_database where datname = current_database()"))
                                   .toString());
        else
            earlier = QStringLiteral("sqlite:") + QFileInfo(m_db->settings().server).canonicalFilePath();
        const QString state = m_dir->filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkpath(state + QStringLiteral("/oskavel")));
        {
            QFile f(state + QStringLiteral("/oskavel/restores-told.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject{{earlier, QJsonArray{QStringLiteral("R1")}},
                                              {QStringLiteral("sqlite:/elsewhere"), QJsonArray{QStringLiteral("X")}}})
                        .toJson());
        }
        recordRestore(QStringLiteral("R1"), 1);
        recordRestore(QStringLiteral("R2"), 1); // while the program was being upgraded
        startProgram(state);
        okvtest::BoxRecorder boxes;
        okv::views::tellRestores(frmMain);
        okv::connectApp(m_db->programSettings());
        QVERIFY2(QTest::qWaitFor([&] { return !notices(boxes).isEmpty(); }, 60000), qPrintable(boxes.texts().join('\n')));
        QVERIFY(notices(boxes).first().text.contains(QStringLiteral("XSCK-R2-001")));
        QVERIFY(!notices(boxes).first().text.contains(QStringLiteral("XSCK-R1-001")));
        const QString own = QStringLiteral("db:") + okv::databaseIdentity(m_db->fixture());
        QCOMPARE(stateFileContent(), (QJsonObject{{own, QJsonArray{QStringLiteral("R1"), QStringLiteral("R2")}},
                                                  {QStringLiteral("sqlite:/elsewhere"), QJsonArray{QStringLiteral("X")}}}));
        // Told once: started again, nothing more.
        startProgram(state);
        okv::connectApp(m_db->programSettings());
        okv::msg::inform(frmMain, appTitle, QStringLiteral("下一个提示"));
        QCOMPARE(notices(boxes).size(), 1);
    }

    // Which bills this workstation was told saved is kept over a restart:
    // a restore that takes one while the program is closed marks it as this
    // workstation's. A bill told saved longer ago than the memory keeps is
    // not, and goes from the file.
    void marksKeptAcrossARestart_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::newRow("told saved before the restart") << 0;
        QTest::newRow("told saved longer ago than kept") << okv::restore::keptBillDays + 1;
    }
    void marksKeptAcrossARestart()
    {
        QFETCH(int, daysAgo);
        const QString state = m_dir->filePath(QStringLiteral("state"));
        okv::connectApp(m_db->programSettings());
        const QString file = okv::restore::toldBillsFile(key());
        if (daysAgo == 0) {
            okv::noteStoredBill(QStringLiteral("XS-R1-2"), QStringLiteral("销售单"));
            okv::noteToldSaved(QStringLiteral("XSCK-R1-002"), QStringLiteral("XS-R1-2"));
        } else {
            QFile f(file);
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QVERIFY(f.open(QIODevice::Append));
            f.write(QJsonDocument(QJsonArray{QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate), QStringLiteral("销售单"),
                                             QStringLiteral("XSCK-R1-002"), QStringLiteral("XS-R1-2")})
                        .toJson(QJsonDocument::Compact)
                    + '\n');
        }
        // Closed; another workstation restores.
        okv::forgetToldBills();
        startProgram(state);
        recordRestore(QStringLiteral("R1"), 3);
        okvtest::BoxRecorder boxes;
        okv::views::tellRestores(frmMain);
        okv::connectApp(m_db->programSettings());
        QVERIFY2(QTest::qWaitFor([&] { return !notices(boxes).isEmpty(); }, 60000), qPrintable(boxes.texts().join('\n')));
        const QString mark = saleLine(QStringLiteral("R1"), 2) + QStringLiteral("（本机提示已保存）");
        QCOMPARE(notices(boxes).first().text.contains(mark), daysAgo == 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().contains("XS-R1-2"), daysAgo == 0);
    }

    // A state folder that another account left: this one may not write
    // there, and says so, naming the file.
    void stateFolderOfAnotherAccount()
    {
        const QString state = m_dir->filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkpath(state + QStringLiteral("/oskavel")));
        QVERIFY(okvtest::setOwnerAndMode(m_dir->path(), false, 0755));
        QVERIFY(okvtest::setOwnerAndMode(state, false, 0755));
        QVERIFY(okvtest::setOwnerAndMode(state + QStringLiteral("/oskavel"), false, 0700));
        const QString file = QDir::toNativeSeparators(state + QStringLiteral("/oskavel/restores-told.json"));
        const int result = okvtest::asOrdinaryAccount([&] {
            startProgram(state);
            if (okv::restore::markTold(QStringLiteral("k"), {QStringLiteral("R1")}))
                return 1;
            if (!okv::restore::memoryProblem().contains(file))
                return 2;
            // Remembered in this run all the same.
            return okv::restore::toldRestores(QStringLiteral("k")).contains(QStringLiteral("R1")) ? 0 : 3;
        });
        if (result == -1)
            QSKIP("needs root to act as another account");
        QCOMPARE(result, 0);
    }

    // A database is known by itself, not by how the settings name it: its
    // address for its name, a link to its file, a clerk's role.
    void databaseKnownByItself()
    {
        const QString own = key();
        okv::ConnectionSettings other = m_db->programSettings();
        std::unique_ptr<okvtest::OfficeClerk> clerk;
        std::unique_ptr<QTemporaryDir> links;
        if (okvtest::engine() == okv::Driver::PostgreSQL) {
            QCOMPARE(own, QStringLiteral("db:") + okv::databaseIdentity(m_db->fixture()));
            clerk = std::make_unique<okvtest::OfficeClerk>(m_db->settings());
            QVERIFY(clerk->made());
            other = clerk->settings();
            const QString host = other.server.section(QLatin1Char(':'), 0, 0);
            const QString other_host = host == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost");
            other.server.replace(0, host.size(), other_host);
        } else {
            links = std::make_unique<QTemporaryDir>();
            const QString link = links->filePath(QStringLiteral("link.db"));
            QVERIFY(QFile::link(other.server, link));
            other.server = link;
        }
        okv::connectApp(other);
        QVERIFY(okv::db().isOpen());
        QCOMPARE(key(), own);
    }

    // What a notice names of a restore of any size: its count, this
    // workstation's bills first and marked, then the first of the others;
    // a number freed by the restore that a save here has taken since is said
    // to be; every bill on request, in a workbook.
    void noticeNamesWhatItShows()
    {
        okv::connectApp(m_db->programSettings());
        recordRestore(QStringLiteral("R1"), 25);
        // Told saved here: the 20th bill, which the restore took, and a sale
        // saved since under the freed number of the 3rd.
        okv::noteStoredBill(QStringLiteral("XS-R1-20"), QStringLiteral("销售单"));
        okv::noteToldSaved(QStringLiteral("XSCK-R1-020"), QStringLiteral("XS-R1-20"));
        okv::execute(m_db->fixture(), QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 购买单位, 应收款) "
                                                "values ('XS-NEW', 'XSCK-R1-003', '2026-12-02', '东城', 5)"));
        okv::noteStoredBill(QStringLiteral("XS-NEW"), QStringLiteral("销售单"));
        okv::noteToldSaved(QStringLiteral("XSCK-R1-003"), QStringLiteral("XS-NEW"));
        QString exported;
        okv::workbook::setOpenerForTesting([&exported](const QString &p) { exported = p; });
        const auto noOpener = qScopeGuard([] { okv::workbook::setOpenerForTesting({}); });

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Apply; // 导出全部单据…, then read
        okv::views::tellRestores(frmMain);
        okv::noteRestoreMet();
        QVERIFY2(QTest::qWaitFor([&] { return boxes.boxes.size() >= 3; }, 60000), qPrintable(boxes.texts().join('\n')));
        QStringList lines{saleLine(QStringLiteral("R1"), 20) + QStringLiteral("（本机提示已保存）")};
        for (int i = 1; i <= 10; ++i)
            lines << saleLine(QStringLiteral("R1"), i) + (i == 3 ? QStringLiteral("（此编号现已是本机刚保存的另一张单据）") : QString());
        const QString text = restoreHead(25) + QStringLiteral("（其中 1 张本机曾提示保存成功）。它们的单据编号已空出，现在可能已是另一张单据的编号：\n")
                             + lines.join('\n') + QStringLiteral("\n……另有 14 张未在此列出。\n\n全部单据可用“导出全部单据…”写入工作簿。");
        QCOMPARE(boxes.texts().first(), text);
        QCOMPARE(boxes.texts().mid(1, 1), QStringList{okvtest::exportDone(exported)});
        QCOMPARE(notices(boxes).size(), 2); // the same notice, after the export
        const okv::xlsx::Rows rows = okvtest::readWorkbook(exported);
        QCOMPARE(rows.size(), 27); // captions, 25 bills, count
        QCOMPARE(okvtest::sheetRow(rows, 0, 7),
                 (QStringList{QStringLiteral("恢复时间"), QStringLiteral("单据类别"), QStringLiteral("单据编号"), QStringLiteral("日期"),
                              QStringLiteral("往来单位"), QStringLiteral("金额"), QStringLiteral("本机提示已保存")}));
        QCOMPARE(okvtest::sheetRow(rows, 20, 7),
                 (QStringList{QStringLiteral("2026-12-02 09:00:00"), QStringLiteral("销售单"), QStringLiteral("XSCK-R1-020"),
                              QStringLiteral("2026-12-01"), QStringLiteral("西城商行"), QStringLiteral("20"), QStringLiteral("是")}));
        QCOMPARE(okvtest::sheetRow(rows, 25, 3).value(2), QStringLiteral("XSCK-R1-025"));
        // Read, the bill it took is still one told saved here: a later
        // restore that brings it back names it as this workstation's.
        QVERIFY(okv::toldSavedHere(QStringLiteral("销售单"), QStringLiteral("XS-R1-20")));
        QVERIFY(okv::toldSavedHere(QStringLiteral("销售单"), QStringLiteral("XS-NEW")));
    }

    // A restore's bills as the database is when it is told, restore R1
    // having taken two sales: one a later restore brought back is told
    // apart, never as to be entered again, marked when told saved here; a
    // freed number is said to be this workstation's only where a bill told
    // saved here carries it now; a sale made by approving an order that is
    // pending again names the order, to be approved, not entered, again.
    void billsHeldAgainstTheDatabase_data()
    {
        QTest::addColumn<QString>("saleNow");  // "ID number": a sale in the database now
        QTest::addColumn<QString>("toldHere"); // "ID number": a sale told saved here
        QTest::addColumn<bool>("orderPending"); // a sales order under XS-R1-1, pending
        QTest::addColumn<QString>("said");
        const QString two = restoreHead(2) + QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：\n");
        const QString one = restoreHead(1) + QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：\n");
        const QString back = QStringLiteral("\n这次恢复拿走的单据中，1 张已随后来的恢复回到数据库中，不必重新录入：\n");
        const QString own = QStringLiteral("（本机提示已保存）");
        QTest::newRow("brought back, told saved here")
            << "XS-R1-1 XSCK-R1-001" << "XS-R1-1 XSCK-R1-001" << false
            << one + saleLine("R1", 2) + back + saleLine("R1", 1) + own;
        QTest::newRow("brought back, a colleague's")
            << "XS-R1-1 XSCK-R1-001" << "" << false << one + saleLine("R1", 2) + back + saleLine("R1", 1);
        QTest::newRow("its number now a bill told saved here")
            << "XS-NEW XSCK-R1-001" << "XS-NEW XSCK-R1-001" << false
            << two + saleLine("R1", 1) + QStringLiteral("（此编号现已是本机刚保存的另一张单据）\n") + saleLine("R1", 2);
        QTest::newRow("its number told saved here, that bill gone too")
            << "" << "XS-GONE XSCK-R1-001" << false << two + saleLine("R1", 1) + "\n" + saleLine("R1", 2);
        QTest::newRow("its number now a colleague's bill")
            << "XS-OTHER XSCK-R1-001" << "" << false << two + saleLine("R1", 1) + "\n" + saleLine("R1", 2);
        QTest::newRow("made by approving an order pending again")
            << "" << "" << true
            << two + saleLine("R1", 1)
                   + QStringLiteral("（由销售订单 XSDD-001 审核生成，该订单已回到待审核：请重新审核该订单，不要重新录入）\n")
                   + saleLine("R1", 2);
    }
    void billsHeldAgainstTheDatabase()
    {
        QFETCH(QString, saleNow);
        QFETCH(QString, toldHere);
        QFETCH(bool, orderPending);
        QFETCH(QString, said);
        okv::connectApp(m_db->programSettings());
        recordRestore(QStringLiteral("R1"), 2);
        const QSqlDatabase f = m_db->fixture();
        if (!saleNow.isEmpty())
            okv::execute(f, QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 购买单位, 应收款) values (:id, :no, '2026-12-01', '西城商行', 1)"),
                         {{"id", saleNow.section(' ', 0, 0)}, {"no", saleNow.section(' ', 1, 1)}});
        if (!toldHere.isEmpty()) {
            okv::noteStoredBill(toldHere.section(' ', 0, 0), QStringLiteral("销售单"));
            okv::noteToldSaved(toldHere.section(' ', 1, 1), toldHere.section(' ', 0, 0));
        }
        if (orderPending)
            okv::execute(f, QStringLiteral("insert into 销售订单 (ID, 单据编号, 日期, 购买单位, 应收款, 当前状态) "
                                           "values ('XS-R1-1', 'XSDD-001', '2026-12-01', '西城商行', 1, '待审核')"));
        QCOMPARE(okv::views::restoreNotice(okv::views::restoresToTell(okv::db(), {})).text, said);
    }

    // Restores run one after another by another workstation and told to
    // this one at once (or, at "tell", told in between): each bill once,
    // under the newest restore that took it, with every number counted over
    // the whole account; what a restore undid of an approval; bills an
    // earlier notice here told gone that are back; a sale an order's
    // approval made beside that order. The box's lines (but the restores'
    // own) and the export's rows (number|told saved here|back|note).
    void sequencesToldAtOnce_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("exported");
        const QString goneHead = QStringLiteral("恢复前数据库中的下列 %1 张单据已不在数据库中，请核对后重新录入%2。"
                                                "它们的单据编号已空出，现在可能已是另一张单据的编号：");
        QTest::newRow("A, B, then A again, one sale")
            << QStringList{"backup A", "sale 1", "backup B", "restore A", "restore B", "restore A"}
            << QStringList{goneHead.arg(1).arg(QString()), sequenceSale(1)} << QStringList{"XSCK-001|||"};
        QStringList back{QStringLiteral("这次恢复拿走的单据中，14 张已随后来的恢复回到数据库中，不必重新录入：")};
        QStringList backRows;
        for (int i = 1; i <= 14; ++i) {
            if (i <= 10)
                back << sequenceSale(i);
            backRows << QStringLiteral("XSCK-%1||是|").arg(i, 3, 10, QLatin1Char('0'));
        }
        back << QStringLiteral("……另有 4 张未在此列出。");
        QTest::newRow("the wrong backup, then the right one, 14 sales")
            << QStringList{"backup wrong", "sales 14", "backup right", "restore wrong", "restore right"} << back << backRows;
        const QString returned = QStringLiteral("下列单据此前提示已不在数据库中，现已随这次恢复回到数据库中；如已重新录入，请删除重复的单据：");
        const QString returnedNote = QStringLiteral("此前提示已不在数据库中，现已回到数据库中");
        QTest::newRow("told the first restore, then the second brings the bills back")
            << QStringList{"backup wrong", "sale 1", "told saved 1", "sale 2", "backup right", "restore wrong", "tell", "restore right"}
            << QStringList{returned, sequenceSale(1) + QStringLiteral("（本机提示已保存）"), sequenceSale(2)}
            << QStringList{"XSCK-001|是|是|" + returnedNote, "XSCK-002||是|" + returnedNote};
        QTest::newRow("approvals after the backup")
            << QStringList{"pending bills", "backup A", "approve", "restore A"}
            << QStringList{QStringLiteral("下列单据已回到待审核，请重新审核："),
                           QStringLiteral("采购退货单 CT-001，日期 2026-12-01，东方供应，金额 3.00"),
                           QStringLiteral("销售退货单 XT-001，日期 2026-12-01，西城商行，金额 2.00"),
                           QStringLiteral("货品报损单 BS-001，日期 2026-12-01，仓库，金额 1.00")}
            << QStringList{"CT-001|||已回到待审核", "XT-001|||已回到待审核", "BS-001|||已回到待审核"};
        QTest::newRow("an order and the sale its approval made, both taken")
            << QStringList{"backup A", "approved order", "restore A"}
            << QStringList{goneHead.arg(1).arg(QStringLiteral("；另有 1 张由同时列出的订单审核生成，重新录入该订单并审核即可，不要另行录入")),
                           QStringLiteral("销售订单 XSDD-001，日期 2026-12-01，西城商行，金额 1.00"),
                           QStringLiteral("销售单 XSCK-D01，日期 2026-12-01，西城商行，金额 1.00"
                                          "（由同时列出的销售订单 XSDD-001 审核生成：重新录入该订单并审核，不要另行录入此销售单）")}
            << QStringList{"XSDD-001|||", "XSCK-D01|||由销售订单 XSDD-001 审核生成"};
    }
    void sequencesToldAtOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, exported);
        if (const QString refusal = okvtest::serverToolsRefusal(m_db->fixture()); !refusal.isEmpty())
            QSKIP(qPrintable(refusal));
        const bool server = okvtest::engine() == okv::Driver::PostgreSQL;
        const QSqlDatabase f = m_db->fixture();
        // The restores are another workstation's: its memory is a state folder of its own.
        const QString clerk = m_dir->filePath(QStringLiteral("state"));
        const QString restorer = m_dir->filePath(QStringLiteral("restorer"));
        okv::connectApp(m_db->settings());
        QVERIFY(okv::restore::adoptDatabase(key(), {}));
        QString exportedFile;
        okv::workbook::setOpenerForTesting([&exportedFile](const QString &p) { exportedFile = p; });
        const auto noOpener = qScopeGuard([] {
            okv::workbook::setOpenerForTesting({});
            okv::views::tellRestores(nullptr);
        });
        const auto sale = [&](const QString &id, const QString &no, double amount) {
            okv::execute(f, QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 购买单位, 应收款) values (:id, :no, '2026-12-01', '西城商行', :a)"),
                         {{"id", id}, {"no", no}, {"a", amount}});
        };
        // Tells what this workstation meets now, as it does, and returns the box's text.
        const auto tell = [&](bool exportAll) {
            okvtest::BoxRecorder boxes;
            if (exportAll)
                boxes.answers << QMessageBox::Apply;
            okv::views::tellRestores(frmMain);
            okv::noteRestoreMet();
            const bool shown = QTest::qWaitFor([&] { return notices(boxes).size() >= (exportAll ? 2 : 1); }, 60000);
            okv::views::tellRestores(nullptr);
            return shown ? notices(boxes).first().text : boxes.texts().join('\n');
        };
        for (const QString &step : std::as_const(steps)) {
            const QString verb = step.section(' ', 0, -2), arg = step.section(' ', -1);
            if (verb == QLatin1String("backup")) {
                const QString file = m_dir->filePath(arg + QStringLiteral(".data"));
                if (server)
                    okv::backup::backupPostgres(okv::backup::Server::of(f), file);
                else
                    okv::backup::backupSqlite(f, file);
            } else if (verb == QLatin1String("sale")) {
                sale(QStringLiteral("XS-%1").arg(arg), QStringLiteral("XSCK-%1").arg(arg.toInt(), 3, 10, QLatin1Char('0')), arg.toInt());
            } else if (verb == QLatin1String("sales")) {
                for (int i = 1; i <= arg.toInt(); ++i)
                    sale(QStringLiteral("XS-%1").arg(i), QStringLiteral("XSCK-%1").arg(i, 3, 10, QLatin1Char('0')), i);
            } else if (verb == QLatin1String("told saved")) {
                okv::noteStoredBill(QStringLiteral("XS-%1").arg(arg), QStringLiteral("销售单"));
                okv::noteToldSaved(QStringLiteral("XSCK-%1").arg(arg.toInt(), 3, 10, QLatin1Char('0')), QStringLiteral("XS-%1").arg(arg));
            } else if (step == QLatin1String("pending bills")) {
                okv::execute(f, QStringLiteral("insert into 货品报损单 (ID, 单据编号, 日期, 报损部门, 金额合计, 当前状态) "
                                               "values ('BS-1', 'BS-001', '2026-12-01', '仓库', 1, '待审核')"));
                okv::execute(f, QStringLiteral("insert into 销售退货单 (ID, 单据编号, 日期, 退回单位, 应退款, 当前状态) "
                                               "values ('XT-1', 'XT-001', '2026-12-01', '西城商行', 2, '待审核')"));
                okv::execute(f, QStringLiteral("insert into 采购退货单 (ID, 单据编号, 日期, 供应商, 合计应收, 当前状态) "
                                               "values ('CT-1', 'CT-001', '2026-12-01', '东方供应', 3, '待审核')"));
            } else if (step == QLatin1String("approve")) {
                for (const char *t : {"货品报损单", "销售退货单", "采购退货单"})
                    okv::execute(f, QStringLiteral("update %1 set 当前状态 = '已审核'").arg(QString::fromUtf8(t)));
            } else if (step == QLatin1String("approved order")) {
                okv::execute(f, QStringLiteral("insert into 销售订单 (ID, 单据编号, 日期, 购买单位, 应收款, 当前状态) "
                                               "values ('XD-1', 'XSDD-001', '2026-12-01', '西城商行', 1, '已审核')"));
                sale(QStringLiteral("XD-1"), QStringLiteral("XSCK-D01"), 1);
            } else if (verb == QLatin1String("restore")) {
                startProgram(restorer);
                okvtest::TestDatabase::fixture().close();
                try {
                    restoreDatabaseFrom(m_dir->filePath(arg + QStringLiteral(".data")));
                } catch (const std::exception &e) {
                    QFAIL(e.what());
                }
                startProgram(clerk);
            } else if (step == QLatin1String("tell")) {
                QVERIFY2(tell(false).contains(QStringLiteral("请核对后重新录入")), qPrintable(step));
            } else {
                QFAIL(qPrintable(step));
            }
        }
        const QString text = tell(true);
        QStringList told;
        for (const QString &line : text.split('\n'))
            if (!line.isEmpty() && !line.startsWith(QStringLiteral("数据库已于")) && !line.startsWith(QStringLiteral("全部单据可用")))
                told << line;
        QCOMPARE(told, lines);
        QVERIFY2(!exportedFile.isEmpty(), qPrintable(text));
        const okv::xlsx::Rows rows = okvtest::readWorkbook(exportedFile);
        QStringList written;
        for (int i = 1; i + 1 < int(rows.size()); ++i) {
            const QStringList row = okvtest::sheetRow(rows, i, 9);
            written << QStringList{row.value(2), row.value(6), row.value(7), row.value(8)}.join('|');
        }
        QCOMPARE(written, exported);
    }

    // The restorer's own program: a restore it had not told (another's,
    // whose program was killed once its rows were in, its record begun and
    // never completed) is told after this program's own restore, which does
    // not hide it; its own is not told again.
    void restoreNotToldBeforeOwnRestoreIsTold()
    {
        if (const QString refusal = okvtest::serverToolsRefusal(m_db->fixture()); !refusal.isEmpty())
            QSKIP(qPrintable(refusal));
        const bool server = okvtest::engine() == okv::Driver::PostgreSQL;
        const QSqlDatabase f = m_db->fixture();
        okv::connectApp(m_db->settings());
        QVERIFY(okv::restore::adoptDatabase(key(), {}));
        const QString file = m_dir->filePath(QStringLiteral("a.data"));
        if (server)
            okv::backup::backupPostgres(okv::backup::Server::of(f), file);
        else
            okv::backup::backupSqlite(f, file);
        okv::execute(f, QStringLiteral("insert into 数据恢复记录 (恢复时间, 备份时间, 恢复标识, 记录状态, 恢复前标记) "
                                       "values ('2026-12-02 09:00:00', '2026-12-01 08:00:00', 'K', '已开始', 'before K')"));
        okvtest::BoxRecorder boxes;
        okv::views::tellRestores(frmMain);
        okvtest::TestDatabase::fixture().close();
        try {
            restoreDatabaseFrom(file);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY2(QTest::qWaitFor([&] { return !notices(boxes).isEmpty(); }, 60000), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(notices(boxes).first().text,
                 QStringLiteral("数据库已于 2026-12-02 09:00:00 恢复为 2026-12-01 08:00:00 的备份，该备份之后保存的数据都已不在数据库中。\n"
                                "这次恢复没有记下它拿走了哪些单据：2026-12-01 08:00:00 之后保存的单据都已不在数据库中，无法一一列出，请核对后重新录入。"));
        QCOMPARE(notices(boxes).size(), 1);
    }

    // PostgreSQL: the answer to the COMMIT that completes the restore's
    // record is lost with its link. The restorer reads the account again on
    // its new session and says what it took, not that it kept no account.
    void recordWhoseAnswerWasLostIsReadAgain()
    {
        if (okvtest::engine() != okv::Driver::PostgreSQL)
            QSKIP("an SQLite file records the restore with its rows");
        if (const QString refusal = okvtest::serverToolsRefusal(m_db->fixture()); !refusal.isEmpty())
            QSKIP(qPrintable(refusal));
        const QSqlDatabase f = m_db->fixture();
        const QString file = m_dir->filePath(QStringLiteral("a.data"));
        okv::backup::backupPostgres(okv::backup::Server::of(f), file);
        okv::execute(f, QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 购买单位, 应收款) "
                                       "values ('XS-1', 'XSCK-001', '2026-12-01', '西城商行', 1)"));
        const okv::ServerAddress address = okv::serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(address.host.toStdString(), address.port);
        okv::ConnectionSettings viaRelay = m_db->settings();
        viaRelay.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        okv::connectApp(viaRelay);
        QVERIFY(okv::restore::adoptDatabase(key(), {}));
        okv::backup::setStepHook([&relay](const QString &step) {
            if (step == QLatin1String("data in"))
                relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
        });
        const auto noHook = qScopeGuard([] { okv::backup::setStepHook({}); });
        okvtest::TestDatabase::fixture().close();
        RestoreDone done;
        try {
            done = restoreDatabaseFrom(file);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(relay.cuts(), 1);
        QVERIFY(done.restore.accountKnown);
        QCOMPARE(okv::views::takenText(done.restore).text,
                 restoreHead(1).section('\n', 1) + QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：\n")
                     + QStringLiteral("销售单 XSCK-001，日期 2026-12-01，西城商行，金额 1.00"));
        QVERIFY(okv::restore::toldRestores(key()).contains(done.restore.tag));
    }

    // Many restores told at once (a memory that could not be kept): the
    // newest five name their bills, the older ones count them.
    void manyRestoresAtOnce()
    {
        okv::connectApp(m_db->programSettings());
        for (int i = 1; i <= 7; ++i)
            recordRestore(QStringLiteral("R%1").arg(i), 2);
        okvtest::BoxRecorder boxes;
        okv::views::tellRestores(frmMain);
        okv::noteRestoreMet();
        QVERIFY2(QTest::qWaitFor([&] { return !notices(boxes).isEmpty(); }, 60000), qPrintable(boxes.texts().join('\n')));
        const QStringList told = notices(boxes).first().text.split(QStringLiteral("\n\n"));
        QCOMPARE(told.size(), 8);
        QCOMPARE(told.last(), QStringLiteral("全部单据可用“导出全部单据…”写入工作簿。"));
        for (int i = 1; i <= 7; ++i) {
            const QString restore = told.at(i - 1);
            QVERIFY2(restore.contains(QStringLiteral("2 张单据已不在数据库中")), qPrintable(restore));
            QCOMPARE(restore.contains(saleLine(QStringLiteral("R%1").arg(i), 2)), i > 2);
        }
    }

    // A restore whose account was never completed is told all the same:
    // when, to a backup of when where known, and that the bills saved after
    // it are gone.
    void restoreWithoutItsAccount_data()
    {
        QTest::addColumn<QString>("backupOf");
        QTest::addColumn<QString>("said");
        QTest::newRow("backup time known")
            << QStringLiteral("2026-12-01 08:00:00")
            << QStringLiteral("数据库已于 2026-12-02 09:00:00 恢复为 2026-12-01 08:00:00 的备份，该备份之后保存的数据都已不在数据库中。\n"
                              "这次恢复没有记下它拿走了哪些单据：2026-12-01 08:00:00 之后保存的单据都已不在数据库中，无法一一列出，请核对后重新录入。");
        QTest::newRow("backup time not known")
            << QString()
            << QStringLiteral("数据库已于 2026-12-02 09:00:00 恢复为一个备份（备份时间不详），该备份之后保存的数据都已不在数据库中。\n"
                              "这次恢复没有记下它拿走了哪些单据：该备份之后保存的单据都已不在数据库中，无法一一列出，请核对后重新录入。");
    }
    void restoreWithoutItsAccount()
    {
        QFETCH(QString, backupOf);
        QFETCH(QString, said);
        okv::restore::Restore r;
        r.tag = QStringLiteral("R1");
        r.restoredAt = QStringLiteral("2026-12-02 09:00:00");
        r.backupOf = backupOf;
        r.accountKnown = false;
        QCOMPARE(okv::views::restoreNotice({r}).text, said);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childMarks))
        return runChildMarks();
    QTEST_MAIN_SETUP()
    TestRestoreNotice tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_restore_notice.moc"
