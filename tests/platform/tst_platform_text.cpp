// Platform pieces without a database: ini files, GBK text, password hashes,
// LIKE escaping, a message box's detail.

#include "platform/db/Dialect.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/PasswordHash.h"

#include "OrdinaryAccount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Permission bits of the path, with the file type masked off, or -1 when stat fails, a value that
// can never equal a real mode.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

// Qt Test calls each private slot as a test; a slot ending in _data fills the table of rows for
// the test of the same name, which then runs once per row.
class TestPlatformText : public QObject {
    Q_OBJECT
private slots:
    void iniRoundTripKeepsOtherSections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[ServerName]\r\nServerName=服务器1\r\n[Other]\r\nKeep=yes\r\n");
        // Closing flushes the buffered bytes, so the load below, which opens the path itself, sees
        // the whole file.
        f.close();

        okv::IniFile ini;
        QVERIFY(ini.load(path));
        QCOMPARE(ini.value(QStringLiteral("ServerName"), QStringLiteral("ServerName")), QStringLiteral("服务器1"));
        // A section that is not in the file reads as an empty string.
        QCOMPARE(ini.value(QStringLiteral("UserID"), QStringLiteral("UserID")), QString());
        ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), QStringLiteral("db.local:5433"));
        // Adds a section the file lacked, with an equals sign inside the value: it must come back
        // as a=b, not cut at the second sign.
        ini.setValue(QStringLiteral("PassWord"), QStringLiteral("PassWord"), QStringLiteral("a=b"));
        QVERIFY(ini.save(path));

        okv::IniFile back;
        QVERIFY(back.load(path));
        QCOMPARE(back.value(QStringLiteral("ServerName"), QStringLiteral("ServerName")), QStringLiteral("db.local:5433"));
        QCOMPARE(back.value(QStringLiteral("PassWord"), QStringLiteral("PassWord")), QStringLiteral("a=b"));
        QCOMPARE(back.value(QStringLiteral("Other"), QStringLiteral("Keep")), QStringLiteral("yes"));
        QVERIFY(!back.load(dir.filePath(QStringLiteral("missing.ini"))));
    }

    // A save that cannot be done whole leaves the file byte for byte as it
    // was, its mode too, and says why; one that is done leaves it readable by
    // its owner only. Saved by an ordinary account, for whom the folder's and
    // the file's modes count.
    void iniSaveWholeOrNothing_data()
    {
        QTest::addColumn<bool>("folderOwned"); // the account may write the folder
        QTest::addColumn<bool>("fileOwned");
        QTest::addColumn<int>("mode"); // the file's before; 0: there is none
        QTest::addColumn<bool>("cutShort"); // writes stop part-way, as on a full disk
        QTest::addColumn<QString>("why");   // empty: saved
        // Going over RLIMIT_FSIZE fails with EFBIG rather than the disk-full error, so the
        // expected reason speaks of size.
        const QString tooLarge = QStringLiteral("文件超过了允许的大小");
        // Mode 0666 would let the account write the contents, but only a file's owner may change
        // its mode, so the save must refuse instead of leaving the settings open to all.
        QTest::newRow("another's file open to all, read-only folder")
            << false << false << 0666 << false << QStringLiteral("它属于另一个账户，不能改为只有本账户可以读写");
        // Nothing can be created or renamed in this folder, so the save can only succeed by
        // writing the existing file in place.
        QTest::newRow("own file, read-only folder") << false << true << 0644 << false << QString();
        QTest::newRow("own file, read-only folder, cut short") << false << true << 0600 << true << tooLarge;
        // A failed save must also leave 0644 as it was, even if the mode was narrowed on the way.
        QTest::newRow("own file open to others, read-only folder, cut short") << false << true << 0644 << true << tooLarge;
        // Owning the folder allows the other account's file to be replaced by a new one, which is
        // how the mode can still end as 0600.
        QTest::newRow("another's file, own folder") << true << false << 0666 << false << QString();
        QTest::newRow("own folder, cut short") << true << true << 0600 << true << tooLarge;
        QTest::newRow("no file, read-only folder") << false << false << 0 << false << QStringLiteral("没有写入的权限");
    }
    void iniSaveWholeOrNothing()
    {
        QFETCH(bool, folderOwned);
        QFETCH(bool, fileOwned);
        QFETCH(int, mode);
        QFETCH(bool, cutShort);
        QFETCH(QString, why);
        const bool saved = why.isEmpty();
        QTemporaryDir top;
        // QTemporaryDir makes its folder for the creator alone; 0755 lets the ordinary account
        // pass through it. Failure counts only under root, since without root the test is skipped
        // further down.
        QVERIFY(okvtest::setOwnerAndMode(top.path(), false, 0755) || ::geteuid() != 0);
        const QString folder = top.filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/config.ini");
        const QByteArray before = "[ServerName]\nServerName=db1\n[SmsGateway]\nServer=sms.local\n";
        if (mode) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
            f.close();
            QVERIFY(okvtest::setOwnerAndMode(path, fileOwned, mode) || ::geteuid() != 0);
        }
        QVERIFY(okvtest::setOwnerAndMode(folder, folderOwned, 0755) || ::geteuid() != 0);

        // 800 characters, so the new contents are far longer than the old 58 bytes.
        const QString server = QStringLiteral("db2-").repeated(200);
        const int result = okvtest::asOrdinaryAccount([&] {
            okv::IniFile ini;
            // The result is ignored because one row has no file to load.
            ini.load(path);
            ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), server);
            if (cutShort) {
                // By default this signal kills the process at the size limit; ignored, it lets the
                // write fail with an error that save can report.
                std::signal(SIGXFSZ, SIG_IGN);
                // 58 + 8 = 66 bytes: the old contents still fit and can be put back, while the new
                // ones stop part-way.
                const rlimit limit{rlim_t(before.size() + 8), rlim_t(before.size() + 8)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            QString said;
            if (ini.save(path, &said))
                return 0;
            if (said == why)
                return 1;
            // Only a number comes back to the test, so an unexpected reason is printed here before
            // 2 is returned.
            std::fprintf(stderr, "not saved: %s\n", qPrintable(said));
            return 2;
        });
        // A negative result means the body could not be run as an ordinary account; the lambda
        // itself returns only 0, 1 or 2.
        if (result < 0)
            QSKIP("needs root, to save as an ordinary account");
        QCOMPARE(result, saved ? 0 : 1);

        QFile f(path);
        // Only the row with mode 0 that fails expects no file, so a failed save may not leave a
        // new one behind.
        QCOMPARE(f.exists(), saved || mode != 0);
        if (!f.exists())
            return;
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        if (!saved) {
            QCOMPARE(after, before);
            QCOMPARE(modeOf(path), mode);
            return;
        }
        okv::IniFile back;
        QVERIFY(back.load(path));
        QCOMPARE(back.value(QStringLiteral("ServerName"), QStringLiteral("ServerName")), server);
        QCOMPARE(back.value(QStringLiteral("SmsGateway"), QStringLiteral("Server")), QStringLiteral("sms.local"));
        // Holds whatever the mode was before, 0644 and 0666 included.
        QCOMPARE(modeOf(path), 0600);
    }

    void gbkByteCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ascii") << QStringLiteral("abc12") << 5;
        QTest::newRow("chinese") << QStringLiteral("仓库") << 4;
        // One byte for each ASCII character and two for the Chinese one: 1 + 2 + 1 = 4.
        QTest::newRow("mixed") << QStringLiteral("A仓1") << 4;
        QTest::newRow("empty") << QString() << 0;
        // A surrogate pair in QString, encoded as one four-byte GB18030 code; the round trip shows
        // it is not replaced by a question mark.
        QTest::newRow("outside gbk") << QStringLiteral("😀") << 4;
    }
    void gbkByteCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(okv::gbk::byteLength(text), bytes);
        QCOMPARE(okv::gbk::decode(okv::gbk::encode(text)), text);
    }

    // Fixed bytes catch an encoder and decoder that are wrong in the same way, which a round trip
    // would miss.
    void gbkKeepsTwoByteCodes()
    {
        // 啊 is the first level-1 character, B0A1.
        QCOMPARE(okv::gbk::encode(QStringLiteral("啊")), QByteArray("\xB0\xA1"));
    }

    void passwordHashes()
    {
        const QString h = okv::password::hash(QStringLiteral("密码 1'x"));
        QVERIFY(okv::password::isHash(h));
        QVERIFY(!h.contains(QStringLiteral("密码")));
        QVERIFY(okv::password::verify(h, QStringLiteral("密码 1'x")));
        QVERIFY(!okv::password::verify(h, QStringLiteral("密码 1'X")));
        QVERIFY(!okv::password::verify(h, QString()));
        // Two hashes of one password differ (salted).
        QVERIFY(okv::password::hash(QStringLiteral("same")) != okv::password::hash(QStringLiteral("same")));
        // An old plain-text value compares exactly.
        QVERIFY(okv::password::verify(QStringLiteral("plain"), QStringLiteral("plain")));
        // Case counts here as well, as it does for hashed values.
        QVERIFY(!okv::password::verify(QStringLiteral("plain"), QStringLiteral("Plain")));
    }

    void likeEscaping()
    {
        // The percent sign, the underscore and the backslash each get a backslash in front, then
        // the whole is wrapped in bare percent signs that stay wildcards.
        QCOMPARE(okv::dialect::containsPattern(QStringLiteral("5%_a\\")), QStringLiteral("%5\\%\\_a\\\\%"));
        QCOMPARE(okv::dialect::prefixPattern(QStringLiteral("RK-261214")), QStringLiteral("RK-261214%"));
    }

    // A long list goes behind the box's detail button, into a field that
    // scrolls, while its text stays short.
    void boxShowsItsDetailOnRequest()
    {
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("销售单 XSCK-%1 的日期“昨天”不是有效的日期").arg(i);
        QString text, detail;
        bool scrolls = false;
        // The message box blocks the test until it is closed, so this timer, firing in the box's
        // own event loop, has to play the user.
        QTimer answer;
        QElapsedTimer shown;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto *field = box->findChild<QTextEdit *>();
            // The elapsed timer doubles as a flag: still invalid means this is the first tick that
            // sees the box, so the detail button is clicked just once.
            if (!shown.isValid()) {
                shown.start();
                text = box->text();
                for (QPushButton *b : box->findChildren<QPushButton *>())
                    if (box->buttonRole(b) == QMessageBox::ActionRole)
                        b->click(); // 显示详细信息
                return;
            }
            // Laid out on a later turn of the event loop; a loaded machine may take a while.
            scrolls = field && field->isVisible() && field->verticalScrollBar()->maximum() > 0;
            // Gives up after 20 seconds, so a field that never scrolls fails the last check
            // instead of hanging the test.
            if (!scrolls && shown.elapsed() < 20000)
                return;
            answer.stop();
            // Read before OK is clicked, while the box and its field still exist.
            detail = field ? field->toPlainText() : QString();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(20);
        okv::msg::info(nullptr, QStringLiteral("数据恢复"), QStringLiteral("有 300 张单据"), lines.join(QLatin1Char('\n')));
        answer.stop();
        QCOMPARE(text, QStringLiteral("有 300 张单据"));
        QCOMPARE(detail, lines.join(QLatin1Char('\n')));
        QVERIFY(scrolls);
    }
};

// Builds a main with a QApplication, which the message box needs.
QTEST_MAIN(TestPlatformText)
#include "tst_platform_text.moc"
