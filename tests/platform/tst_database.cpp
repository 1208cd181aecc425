// The database layer on the engine under test: all-or-nothing transactions,
// bound values, escaped LIKE patterns, errors without secrets.

#include "TestSupport.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

#include <QtTest>

using namespace okv;

class TestDatabaseLayer : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    int logRows() { return okvtest::count(m_db->db(), QStringLiteral("select count(*) from 日志")); }
    void addLog(const QString &user)
    {
        execute(m_db->db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', :u, 'e')"), {{"u", user}});
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
    }
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void transactionRollsBackUnlessCommitted()
    {
        try {
            Transaction tx(m_db->db());
            addLog(QStringLiteral("a"));
            addLog(QStringLiteral("b"));
            throw DbError(QStringLiteral("refused"));
        } catch (const DbError &) {
        }
        QCOMPARE(logRows(), 0);

        {
            Transaction tx(m_db->db());
            addLog(QStringLiteral("a"));
            {
                // An inner guard joins the outer transaction.
                Transaction inner(m_db->db());
                addLog(QStringLiteral("b"));
                inner.commit();
            }
            QCOMPARE(logRows(), 2);
        } // outer not committed: both rows go
        QCOMPARE(logRows(), 0);

        {
            Transaction tx(m_db->db());
            addLog(QStringLiteral("a"));
            tx.commit();
        }
        QCOMPARE(logRows(), 1);
    }

    void failedStatementInsideTransactionLeavesNothing()
    {
        bool thrown = false;
        try {
            Transaction tx(m_db->db());
            addLog(QStringLiteral("a"));
            execute(m_db->db(), QStringLiteral("insert into 没有的表 (x) values (1)"));
            tx.commit();
        } catch (const DbError &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(logRows(), 0);
        // The connection is usable again afterwards.
        addLog(QStringLiteral("after"));
        QCOMPARE(logRows(), 1);
    }

    void valuesAreBoundNotPasted_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << QStringLiteral("x' or '1'='1");
        QTest::newRow("statement") << QStringLiteral("a'); delete from 日志; --");
        QTest::newRow("chinese") << QStringLiteral("仓库'管理员");
        QTest::newRow("backslash") << QStringLiteral("c:\\temp\\");
    }
    void valuesAreBoundNotPasted()
    {
        QFETCH(QString, value);
        addLog(QStringLiteral("other"));
        addLog(value);
        QCOMPARE(logRows(), 2);
        QCOMPARE(scalar(m_db->db(), QStringLiteral("select 用户 from 日志 where 用户 = :u"), {{"u", value}}).toString(), value);
    }

    void likePatternsMatchLiterally_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("percent") << QStringLiteral("0%") << QStringList{QStringLiteral("100%棉")};
        QTest::newRow("underscore") << QStringLiteral("a_") << QStringList{QStringLiteral("a_b")};
        QTest::newRow("case-insensitive") << QStringLiteral("abc") << QStringList{QStringLiteral("ABC")};
        QTest::newRow("backslash") << QStringLiteral("k\\s") << QStringList{QStringLiteral("back\\slash")};
        QTest::newRow("chinese") << QStringLiteral("棉") << QStringList{QStringLiteral("100%棉"), QStringLiteral("1000棉")};
    }
    void likePatternsMatchLiterally()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        for (const QString &u : {QStringLiteral("100%棉"), QStringLiteral("1000棉"), QStringLiteral("a_b"),
                                 QStringLiteral("axb"), QStringLiteral("ABC"), QStringLiteral("back\\slash")})
            addLog(u);
        Sql q(m_db->db(), QStringLiteral("select 用户 from 日志 where %1 order by 流水号")
                              .arg(dialect::likeClause(m_db->db(), QStringLiteral("用户"), QStringLiteral(":p"))));
        q.exec({{"p", dialect::containsPattern(search)}});
        QStringList found;
        while (q.next())
            found << q.text(0);
        QCOMPARE(found, expected);
    }

    void insertKeyAndAffectedRows()
    {
        Sql ins(m_db->db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', 'u', 'e')"));
        ins.exec();
        const qlonglong first = lastInsertKey(ins);
        Sql ins2(m_db->db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', 'u', 'e')"));
        ins2.exec();
        QVERIFY(lastInsertKey(ins2) > first);
        QCOMPARE(execute(m_db->db(), QStringLiteral("update 日志 set 事件 = 'x' where 用户 = 'u'")), 2);
        QCOMPARE(execute(m_db->db(), QStringLiteral("update 日志 set 事件 = 'x' where 用户 = 'nobody'")), 0);
    }

    void failedConnectionHidesPassword()
    {
        ConnectionSettings s = m_db->freshSettings(QStringLiteral("missing"));
        s.password = QStringLiteral("Sekr1t-Pa55");
        if (s.driver == Driver::PostgreSQL)
            s.database = QStringLiteral("okvt_does_not_exist");
        try {
            openConnection(s, QStringLiteral("failing"));
            QFAIL("connection to a missing database opened");
        } catch (const DbError &e) {
            QVERIFY(!e.message().isEmpty());
            QVERIFY(!e.message().contains(s.password));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("failing"));
        // A missing SQLite file is not silently created as an empty database.
        if (s.driver == Driver::SQLite)
            QVERIFY(!QFileInfo::exists(s.server));
    }
};

QTEST_MAIN(TestDatabaseLayer)
#include "tst_database.moc"
