// Where config.ini is read and where the connection dialogs' save puts it:
// the account's own file first, else the one beside the program; a program
// folder the account may not write sends the save to the account's folder.
// Run as an ordinary account, for whom the folders' modes count.

#include "AppConfig.h"
#include "OrdinaryAccount.h"

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace okv;

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        config::setExecutableDir(QString());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("OSKAVEL_CONFIG_FILE");
    }

    void readAndWrittenWhereTheAccountMay_data()
    {
        QTest::addColumn<bool>("programFolderOwned"); // the account may write the program's folder
        QTest::addColumn<bool>("besideFile");         // config.ini beside the program
        QTest::addColumn<bool>("besideOwned");        // it is the account's own (mode 0644)
        QTest::addColumn<bool>("accountFile");        // config.ini in the account's folder
        QTest::addColumn<bool>("homeOwned");          // the account may write its home
        QTest::addColumn<bool>("cutShort");           // writes stop part-way, as on a full disk
        QTest::addColumn<QString>("written");         // beside, account or none
        // When none: why the file read was not written, then why the account's was not.
        QTest::addColumn<QString>("besideWhy");
        QTest::addColumn<QString>("accountWhy");
        const QString denied = QStringLiteral("没有写入的权限");
        const QString cut = QStringLiteral("文件超过了允许的大小");
        QTest::newRow("read-only program folder") << false << true << false << false << true << false << "account" << "" << "";
        QTest::newRow("read-only program folder, no file yet")
            << false << false << false << false << true << false << "account" << "" << "";
        QTest::newRow("program folder writable") << true << true << true << false << true << false << "beside" << "" << "";
        QTest::newRow("account's file first") << true << true << true << true << true << false << "account" << "" << "";
        QTest::newRow("nothing writable") << false << true << false << false << false << false << "none" << denied
                                          << QStringLiteral("无法建立文件夹 %xdg（没有写入的权限）");
        // The account's file in a read-only folder is rewritten in place, and
        // the account's folders are made, but every write stops short.
        QTest::newRow("own file in a read-only folder, both cut short")
            << false << true << true << false << true << true << "none" << cut << cut;
    }
    void readAndWrittenWhereTheAccountMay()
    {
        QFETCH(bool, programFolderOwned);
        QFETCH(bool, besideFile);
        QFETCH(bool, besideOwned);
        QFETCH(bool, accountFile);
        QFETCH(bool, homeOwned);
        QFETCH(bool, cutShort);
        QFETCH(QString, written);
        QFETCH(QString, besideWhy);
        QFETCH(QString, accountWhy);
        if (::geteuid() != 0)
            QSKIP("needs root, to run as an ordinary account");
        QTemporaryDir top;
        QVERIFY(okvtest::setOwnerAndMode(top.path(), false, 0755));
        const QString program = top.filePath(QStringLiteral("program"));
        const QString home = top.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(program));
        QVERIFY(QDir().mkdir(home));
        const QString xdg = home + QStringLiteral("/.config");
        const QString accountDir = xdg + QStringLiteral("/oskavel");
        const QString beside = program + QStringLiteral("/config.ini");
        const QString own = accountDir + QStringLiteral("/config.ini");
        const QByteArray besideBefore = "[ServerName]\nServerName=beside\n[Driver]\nDriver=postgresql\n"
                                        "[SmsGateway]\nServer=sms.local\n";
        if (besideFile) {
            QFile f(beside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(besideBefore);
            f.close();
            // Readable by all, as an administrator leaves it for the clerks.
            QVERIFY(okvtest::setOwnerAndMode(beside, besideOwned, 0644));
        }
        if (accountFile) {
            QVERIFY(QDir().mkpath(accountDir));
            config::Settings mine;
            mine.server = QStringLiteral("mine");
            config::write(own, mine);
            for (const QString &p : {own, accountDir, xdg})
                QVERIFY(okvtest::setOwnerAndMode(p, true, p == own ? 0600 : 0700));
        }
        QVERIFY(okvtest::setOwnerAndMode(program, programFolderOwned, 0755));
        QVERIFY(okvtest::setOwnerAndMode(home, homeOwned, 0755));
        config::setExecutableDir(program);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg));
        QCOMPARE(config::configPath(), accountFile ? own : beside);

        // 0: beside, 1: the account's, 2: refused naming the file read and why,
        // then the account's and why.
        const QString refusal = QStringLiteral("无法写入 %1：%2。改为写入本账户的 %3，也没有成功：%4。")
                                    .arg(beside, besideWhy, own, QString(accountWhy).replace(QStringLiteral("%xdg"), xdg));
        const int result = okvtest::asOrdinaryAccount([&] {
            if (cutShort) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{rlim_t(besideBefore.size() + 8), rlim_t(besideBefore.size() + 8)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            config::Settings s;
            s.server = QStringLiteral("typed");
            try {
                const QString path = config::save(s);
                return path == beside ? 0 : path == own ? 1 : 3;
            } catch (const config::ConfigFileError &e) {
                if (e.message() == refusal)
                    return 2;
                std::fprintf(stderr, "refused with: %s\n", qPrintable(e.message()));
                return 4;
            }
        });
        QCOMPARE(result, written == "beside" ? 0 : written == "account" ? 1 : 2);

        // The file not written is as it was; the one written holds the typed
        // server with what else the file read held.
        if (written != "beside" && besideFile) {
            QCOMPARE(bytesOf(beside), besideBefore);
            QCOMPARE(modeOf(beside), 0644);
        }
        if (written == "none") {
            // No folder made for it is left behind.
            QVERIFY(!QFileInfo::exists(xdg));
            return;
        }
        if (written == "beside")
            QVERIFY(!QFileInfo::exists(xdg));
        const QString path = written == "beside" ? beside : own;
        QCOMPARE(config::configPath(), path);
        QCOMPARE(config::read(path).server, QStringLiteral("typed"));
        QCOMPARE(modeOf(path), 0600);
        if (written == "account") {
            QCOMPARE(modeOf(accountDir), 0700);
            QCOMPARE(modeOf(xdg), 0700);
            if (!accountFile && besideFile) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QVERIFY(f.readAll().contains("Server=sms.local"));
            }
        }
    }

    // What the set-up tool writes: missing folders made readable by the
    // account only; a write that fails leaves none of them behind.
    void writtenIntoPrivateFolders_data()
    {
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("written") << false;
        QTest::newRow("cut short") << true;
    }
    void writtenIntoPrivateFolders()
    {
        QFETCH(bool, cutShort);
        if (::geteuid() != 0)
            QSKIP("needs root, to run as an ordinary account");
        QTemporaryDir top;
        QVERIFY(okvtest::setOwnerAndMode(top.path(), true, 0755));
        const QString outer = top.filePath(QStringLiteral("conf"));
        const QString path = outer + QStringLiteral("/oskavel/config.ini");
        const int result = okvtest::asOrdinaryAccount([&] {
            ::umask(022);
            if (cutShort) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{16, 16};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            config::Settings s;
            s.server = QStringLiteral("typed");
            try {
                config::write(path, s);
                return 0;
            } catch (const config::ConfigFileError &e) {
                return e.message() == QStringLiteral("无法写入 %1：文件超过了允许的大小。").arg(path) ? 1 : 2;
            }
        });
        QCOMPARE(result, cutShort ? 1 : 0);
        if (cutShort) {
            QVERIFY(!QFileInfo::exists(outer));
            return;
        }
        QCOMPARE(config::read(path).server, QStringLiteral("typed"));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(outer + QStringLiteral("/oskavel")), 0700);
        QCOMPARE(modeOf(outer), 0700);
    }

    // A run given its own file (scripts/run) reads and writes that one only,
    // whatever the account's own file names.
    void fileOfTheRunAlone_data()
    {
        QTest::addColumn<bool>("runFile"); // the run's file exists already
        QTest::addColumn<bool>("writable");
        QTest::newRow("run's file") << true << true;
        QTest::newRow("no run's file yet") << false << true;
        QTest::newRow("run's file cannot be written") << false << false;
    }
    void fileOfTheRunAlone()
    {
        QFETCH(bool, runFile);
        QFETCH(bool, writable);
        QTemporaryDir top;
        const QString xdg = top.filePath(QStringLiteral("conf"));
        const QString own = xdg + QStringLiteral("/oskavel/config.ini");
        const QString program = top.filePath(QStringLiteral("program"));
        const QString run = top.filePath(QStringLiteral("build/bin/config.ini"));
        QVERIFY(QDir().mkpath(xdg + QStringLiteral("/oskavel")));
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QDir().mkpath(QFileInfo(run).absolutePath()));
        config::Settings office;
        office.server = QStringLiteral("office-server:5432");
        config::write(own, office);
        config::write(config::configPathIn(program), office);
        if (runFile) {
            config::Settings mine;
            mine.driver = Driver::SQLite;
            mine.server = QStringLiteral("oskavel.db");
            config::write(run, mine);
        }
        if (!writable)
            QVERIFY(QDir().mkdir(run)); // a folder where the file belongs
        const QByteArray ownBefore = bytesOf(own);
        const QByteArray besideBefore = bytesOf(config::configPathIn(program));
        config::setExecutableDir(program);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg));
        QCOMPARE(config::configPath(), own);
        // Named relative to where the run starts, it is the same file.
        struct Back {
            QString dir = QDir::currentPath();
            ~Back() { QDir::setCurrent(dir); }
        } back;
        QVERIFY(QDir::setCurrent(top.path()));
        qputenv("OSKAVEL_CONFIG_FILE", "build/bin/config.ini");

        QCOMPARE(config::configPath(), run);
        if (runFile)
            QCOMPARE(config::read(config::configPath()).driver, Driver::SQLite);
        config::Settings typed;
        typed.driver = Driver::SQLite;
        typed.server = QStringLiteral("typed.db");
        if (writable) {
            QCOMPARE(config::save(typed), run);
            QCOMPARE(config::read(run).server, QStringLiteral("typed.db"));
        } else {
            try {
                config::save(typed);
                QFAIL("saved elsewhere");
            } catch (const config::ConfigFileError &e) {
                QCOMPARE(e.message(), QStringLiteral("无法写入 %1：同名的是一个文件夹。").arg(run));
            }
        }
        QCOMPARE(bytesOf(own), ownBefore);
        QCOMPARE(bytesOf(config::configPathIn(program)), besideBefore);
    }

    // The account's folder follows XDG_CONFIG_HOME, and a relative one is not a
    // folder of the account's.
    void accountFolder_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << "/srv/conf" << "/srv/conf/oskavel";
        QTest::newRow("unset") << "" << QDir::homePath() + "/.config/oskavel";
        QTest::newRow("relative") << "conf" << QDir::homePath() + "/.config/oskavel";
    }
    void accountFolder()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        if (xdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg.toUtf8());
        QCOMPARE(config::accountConfigDir(), expected);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
