// Platform pieces without a database: ini files, GBK text, password hashes,
// LIKE escaping.

#include "platform/Dialect.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/PasswordHash.h"

#include <QTemporaryDir>
#include <QtTest>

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
        f.close();

        okv::IniFile ini;
        QVERIFY(ini.load(path));
        QCOMPARE(ini.value(QStringLiteral("ServerName"), QStringLiteral("ServerName")), QStringLiteral("服务器1"));
        QCOMPARE(ini.value(QStringLiteral("UserID"), QStringLiteral("UserID")), QString());
        ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), QStringLiteral("db.local:5433"));
        ini.setValue(QStringLiteral("PassWord"), QStringLiteral("PassWord"), QStringLiteral("a=b"));
        QVERIFY(ini.save(path));

        okv::IniFile back;
        QVERIFY(back.load(path));
        QCOMPARE(back.value(QStringLiteral("ServerName"), QStringLiteral("ServerName")), QStringLiteral("db.local:5433"));
        QCOMPARE(back.value(QStringLiteral("PassWord"), QStringLiteral("PassWord")), QStringLiteral("a=b"));
        QCOMPARE(back.value(QStringLiteral("Other"), QStringLiteral("Keep")), QStringLiteral("yes"));
        QVERIFY(!back.load(dir.filePath(QStringLiteral("missing.ini"))));
    }

    void gbkByteCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ascii") << QStringLiteral("abc12") << 5;
        QTest::newRow("chinese") << QStringLiteral("仓库") << 4;
        QTest::newRow("mixed") << QStringLiteral("A仓1") << 4;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("outside gbk") << QStringLiteral("😀") << 4;
    }
    void gbkByteCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(okv::gbk::byteLength(text), bytes);
        QCOMPARE(okv::gbk::decode(okv::gbk::encode(text)), text);
    }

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
        QVERIFY(!okv::password::verify(QStringLiteral("plain"), QStringLiteral("Plain")));
    }

    void likeEscaping()
    {
        QCOMPARE(okv::dialect::containsPattern(QStringLiteral("5%_a\\")), QStringLiteral("%5\\%\\_a\\\\%"));
        QCOMPARE(okv::dialect::prefixPattern(QStringLiteral("RK-261214")), QStringLiteral("RK-261214%"));
    }
};

QTEST_MAIN(TestPlatformText)
#include "tst_platform_text.moc"
