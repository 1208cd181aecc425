// Where config.ini is read and where the connection dialogs' save puts it:
// the account's own file first, else the one beside the program; a program
// folder the account may not write sends the save to the account's folder.
// Run as an ordinary account, for whom the folders' modes count.

#include "AppConfig.h"
#include "OrdinaryAccount.h"

#include <QtTest>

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
    }

    void readAndWrittenWhereTheAccountMay_data()
    {
        QTest::addColumn<bool>("programFolderOwned"); // the account may write the program's folder
        QTest::addColumn<bool>("besideFile");         // config.ini beside the program
        QTest::addColumn<bool>("accountFile");        // config.ini in the account's folder
        QTest::addColumn<bool>("homeOwned");          // the account may write its home
        QTest::addColumn<QString>("written");         // beside, account or none
        QTest::newRow("read-only program folder") << false << true << false << true << "account";
        QTest::newRow("read-only program folder, no file yet") << false << false << false << true << "account";
        QTest::newRow("program folder writable") << true << true << false << true << "beside";
        QTest::newRow("account's file first") << true << true << true << true << "account";
        QTest::newRow("nothing writable") << false << true << false << false << "none";
    }
    void readAndWrittenWhereTheAccountMay()
    {
        QFETCH(bool, programFolderOwned);
        QFETCH(bool, besideFile);
        QFETCH(bool, accountFile);
        QFETCH(bool, homeOwned);
        QFETCH(QString, written);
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
            QVERIFY(okvtest::setOwnerAndMode(beside, programFolderOwned, 0644));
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

        // 0: beside, 1: the account's, 2: refused with the account's file named.
        const int result = okvtest::asOrdinaryAccount([&] {
            config::Settings s;
            s.server = QStringLiteral("typed");
            try {
                const QString path = config::save(s);
                return path == beside ? 0 : path == own ? 1 : 3;
            } catch (const config::ConfigFileError &e) {
                return e.message() == QStringLiteral("无法写入 ") + own ? 2 : 4;
            }
        });
        QCOMPARE(result, written == "beside" ? 0 : written == "account" ? 1 : 2);

        // The file not written is as it was; the one written holds the typed
        // server with what else the file read held.
        if (written != "beside" && besideFile)
            QCOMPARE(bytesOf(beside), besideBefore);
        if (written == "none") {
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
