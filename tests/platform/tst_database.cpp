// The database layer on the engine under test: all-or-nothing transactions,
// bound values, escaped LIKE patterns, errors in Chinese without secrets,
// deadlocks run again, lost connections opened again, lock waits that end,
// the statement count; statements of many values through the engine's own
// client library storing exactly what Qt's binding stores.

#include "CommitRelay.h"
#include "DbSetup.h"
#include "SqliteDiskFault.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "platform/db/BulkSql.h"
#include "platform/db/ServerAddress.h"
#include "BillNumbers.h"

#include <QtNumeric>
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"
#include "platform/db/PostgresLink.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <optional>
#include <unistd.h>

using namespace okv;

Q_DECLARE_METATYPE(okv::DbError::Hold)

namespace {

QStringList loggedLines;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    loggedLines << text;
}

// Records what Qt and its drivers print while it lives.
struct LogRecorder {
    LogRecorder()
    {
        loggedLines.clear();
        qInstallMessageHandler(recordMessage);
    }
    ~LogRecorder() { qInstallMessageHandler(nullptr); }
    QStringList lines() const { return loggedLines; }
};

// The database's own session id of a connection, for ending it from outside.
QVariant backendOf(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select pg_backend_pid()"));
}

// What a server outage does to a connection: PostgreSQL ends its session (as
// a restart does); an SQLite connection is closed.
void cutConnection(okvtest::TestDatabase &fixture, const QSqlDatabase &db, const QVariant &backend)
{
    if (driverOf(db) == Driver::SQLite) {
        QSqlDatabase(db).close();
        return;
    }
    QVERIFY(okvtest::endServerSession(fixture.settings(), backend));
}

// A restore (or an upgrade) holding the database as ServerHold does it
// (PostgresLink.h), by connections of the test's own: the keeper's lock in
// the server's database "postgres" (with the upgrade's mark beside it), the
// write gate taken exclusively in the database, and a table locked there as
// pg_restore locks the tables it restores. Let go when it goes.
class HeldDatabase {
public:
    HeldDatabase(const ConnectionSettings &settings, bool upgrade, const QString &lockedTable)
    {
        ConnectionSettings maintenance = settings;
        maintenance.database = QStringLiteral("postgres");
        const QSqlDatabase keeper = openConnection(maintenance, keeperName);
        for (const qint64 lockClass : {upgrade ? upgradeLockClass : qint64(0), restoreLockClass}) {
            if (lockClass)
                scalar(keeper, QStringLiteral("select pg_advisory_lock((cast(:c as bigint) << 32) | d.oid::bigint) "
                                              "from pg_database d where d.datname = :db"),
                       {{"c", lockClass}, {"db", settings.database}});
        }
        ConnectionSettings own = settings;
        own.ofTheRestore = true;
        const QSqlDatabase guard = openConnection(own, guardName);
        QSqlQuery q(guard);
        if (!q.exec(QStringLiteral("select pg_advisory_lock(%1, %2)").arg(restoreLockClass).arg(writeGateKey))
            || !q.exec(QStringLiteral("begin"))
            || !q.exec(QStringLiteral("lock table %1 in access exclusive mode").arg(lockedTable)))
            qFatal("the test could not hold the database: %s", qPrintable(q.lastError().text()));
    }
    ~HeldDatabase()
    {
        for (const QString &name : {guardName, keeperName}) {
            // Let go before the session ends, which the server notes a moment later.
            QSqlQuery q(QSqlDatabase::database(name, false));
            if (name == guardName)
                q.exec(QStringLiteral("rollback"));
            q.exec(QStringLiteral("select pg_advisory_unlock_all()"));
            q.finish();
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    HeldDatabase(const HeldDatabase &) = delete;
    HeldDatabase &operator=(const HeldDatabase &) = delete;

private:
    const QString keeperName = QStringLiteral("held_keeper");
    const QString guardName = QStringLiteral("held_guard");
};

bool hasLatinLetters(const QString &text)
{
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return true;
    return false;
}

} // namespace

class TestDatabaseLayer : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    int logRows() { return okvtest::count(m_db->db(), QStringLiteral("select count(*) from 日志")); }
    // As the program writes: in a transaction (joining an open one).
    void addLog(const QString &user)
    {
        transact(m_db->db(), [&] {
            execute(m_db->db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', :u, 'e')"), {{"u", user}});
        });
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

    // A failed statement becomes a Chinese message of ours naming the table;
    // the database's text is only the detail.
    void errorsSpeakChinese_data()
    {
        QTest::addColumn<QString>("prepare"); // run first, may be empty
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("unique") << "insert into 权限组 (组) values ('甲')" << "insert into 权限组 (组) values ('甲')"
                                << int(DbError::Kind::UniqueViolation) << "保存到权限组失败：已有相同编号或名称的记录。";
        QTest::newRow("unique on update")
            << "insert into 权限组 (组) values ('甲'), ('乙')" << "update 权限组 set 组 = '甲' where 组 = '乙'"
            << int(DbError::Kind::UniqueViolation) << "修改权限组失败：已有相同编号或名称的记录。";
        QTest::newRow("too long") << "" << "insert into 日志 (事件) values (repeat('长', 51))"
                                  << int(DbError::Kind::ValueTooLong) << "保存到日志失败：输入的文字超过了允许的长度。";
        QTest::newRow("missing table") << "" << "select 名 from 没有的表" << int(DbError::Kind::Other)
                                       << "读取没有的表失败：数据库未能执行此操作。";
        QTest::newRow("missing column") << "" << "delete from 日志 where 没有的列 = 1" << int(DbError::Kind::Other)
                                  << "删除日志中的记录失败：数据库未能执行此操作。";
    }
    void errorsSpeakChinese()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, failing);
        QFETCH(int, kind);
        QFETCH(QString, message);
        if (kind == int(DbError::Kind::ValueTooLong) && okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite stores any length; the forms limit what is typed");
        if (!prepare.isEmpty())
            execute(m_db->fixture(), prepare);
        try {
            transact(m_db->db(), [&] { execute(m_db->db(), failing); });
            QFAIL("the statement did not fail");
        } catch (const DbError &e) {
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(e.message(), message);
            QVERIFY(!hasLatinLetters(e.message()));
            QVERIFY(!e.detail().isEmpty());
        }
        // A failed transaction leaves the connection usable.
        addLog(QStringLiteral("after"));
        QCOMPARE(logRows(), 1);
    }

    // PostgreSQL ends a transaction at its first failed statement; statements
    // freed afterwards must not meet it (no "Unable to free statement" line),
    // and nothing of it stays.
    void failedTransactionFreesItsStatementsQuietly()
    {
        LogRecorder log;
        try {
            Transaction tx(m_db->db());
            Sql reused(m_db->db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', :u, 'e')"));
            reused.exec({{"u", QStringLiteral("a")}});
            Sql lookup(m_db->db(), QStringLiteral("select count(*) from 日志"));
            lookup.exec();
            execute(m_db->db(), QStringLiteral("insert into 权限组 (组) values (null)"));
            tx.commit();
            QFAIL("the transaction did not fail");
        } catch (const DbError &e) {
            QVERIFY(!hasLatinLetters(e.message()));
        }
        QCOMPARE(logRows(), 0);
        addLog(QStringLiteral("after"));
        QCOMPARE(logRows(), 1);
        QVERIFY2(log.lines().filter(QStringLiteral("free statement")).isEmpty(), qPrintable(log.lines().join('\n')));
    }

    void statementsAreCounted()
    {
        resetStatementCounts();
        {
            Transaction tx(m_db->db());
            Sql ins(m_db->db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', :u, 'e')"));
            for (const char *u : {"a", "b", "c"})
                ins.exec({{"u", QString::fromLatin1(u)}});
            tx.commit();
        }
        QCOMPARE(statementCounts().executed, 5); // BEGIN, three inserts, COMMIT
        QCOMPARE(statementCounts().prepared, 1);
        // Qt's PostgreSQL driver releases a prepared statement with a DEALLOCATE of its own.
        QCOMPARE(statementCounts().freed, okvtest::engine() == Driver::PostgreSQL ? 1 : 0);
        QCOMPARE(logRows(), 3);
        QCOMPARE(statementCounts().executed, 6);
        QCOMPARE(statementCounts().prepared, 2);
        try {
            Transaction tx(m_db->db());
            execute(m_db->db(), QStringLiteral("insert into 没有的表 (x) values (1)"));
        } catch (const DbError &) {
        }
        QCOMPARE(statementCounts().executed, 8); // BEGIN, ROLLBACK: the insert failed in its prepare
        QCOMPARE(statementCounts().prepared, 3);
        resetStatementCounts();
        QCOMPARE(statementCounts().executed, 0);
        QCOMPARE(statementCounts().prepared, 0);
        QCOMPARE(statementCounts().freed, 0);
    }

    // The same values written through Qt's binding and through BulkSql read
    // back equal, down to the server's own text of each number.
    void bulkValuesStoreWhatQtStores_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QVariant>("number");
        const QVariant nullNumber(QMetaType::fromType<double>());
        QTest::newRow("quote, tenth") << QVariant(QStringLiteral("x' or '1'='1")) << QVariant(0.1);
        QTest::newRow("question mark, third") << QVariant(QStringLiteral("a?b $1 ?")) << QVariant(1.0 / 3.0);
        QTest::newRow("backslash, million") << QVariant(QStringLiteral("c:\\temp\\")) << QVariant(1e6);
        QTest::newRow("chinese, rounded stock") << QVariant(QStringLiteral("仓库'管理员")) << QVariant(99999.75);
        QTest::newRow("empty text, negative") << QVariant(QStringLiteral("")) << QVariant(-12.3456);
        QTest::newRow("null text, null number") << QVariant(QString()) << nullNumber;
        QTest::newRow("integer, huge") << QVariant(qlonglong(9007199254740993LL)) << QVariant(1.7976931348623157e308);
        QTest::newRow("int, tiny") << QVariant(42) << QVariant(1.5e-300);
        QTest::newRow("latin, infinity") << QVariant(QStringLiteral("G1")) << QVariant(-qInf());
    }
    void bulkValuesStoreWhatQtStores()
    {
        QFETCH(QVariant, text);
        QFETCH(QVariant, number);
        const QSqlDatabase db = m_db->db();
        Transaction tx(db);
        Sql qt(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 单价) values ('qt', ?, ?)"));
        qt.query().bindValue(0, text);
        qt.query().bindValue(1, number);
        qt.exec();
        BulkSql bulk(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 单价) values ('bulk', ?, ?), ('bulk', ?, ?)"));
        bulk.exec({text, number, text, number});
        QCOMPARE(bulk.rowsAffected(), 2);
        tx.commit();

        const QString numberText = driverOf(db) == Driver::PostgreSQL ? QStringLiteral("cast(单价 as text)")
                                                                      : QStringLiteral("quote(单价)");
        Sql read(db, QStringLiteral("select ID, 编号, 单价, %1 from 出入库明细 order by ID desc").arg(numberText));
        read.exec();
        QVERIFY(read.next());
        QCOMPARE(read.text(0), QStringLiteral("qt"));
        const QVariant storedText = read.value(1), storedNumber = read.value(2), serverText = read.value(3);
        QCOMPARE(storedText.isNull(), text.toString().isNull());
        for (int row = 0; row < 2; ++row) {
            QVERIFY(read.next());
            QCOMPARE(read.text(0), QStringLiteral("bulk"));
            QCOMPARE(read.value(1).isNull(), storedText.isNull());
            QCOMPARE(read.value(1).toString(), storedText.toString());
            QCOMPARE(read.value(2).isNull(), storedNumber.isNull());
            QCOMPARE(read.value(2).toDouble(), storedNumber.toDouble());
            QCOMPARE(read.value(3).toString(), serverText.toString());
        }
        QVERIFY(!read.next());

        // Rows handed over as they are read carry the same values.
        BulkSql each(db, QStringLiteral("select ID, 编号, 单价 from 出入库明细 where ID = ?"));
        int rows = 0;
        each.each({QStringLiteral("bulk")}, [&](const BulkRow &row) {
            ++rows;
            QCOMPARE(row.columns(), 3);
            QCOMPARE(row.isNull(1), storedText.isNull());
            const std::string_view utf8 = row.text(1);
            QCOMPARE(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), storedText.toString());
            QCOMPARE(row.value(1).toString(), storedText.toString());
            QCOMPARE(row.isNull(2), storedNumber.isNull());
            if (!storedNumber.isNull())
                QCOMPARE(row.real(2), storedNumber.toDouble());
        });
        QCOMPARE(rows, 2);
    }

    // Rows a statement returns, in its order; a failed one speaks Chinese,
    // ends the transaction as any statement does, and leaves nothing.
    void bulkStatementReturnsRowsAndFailsWhole()
    {
        const QSqlDatabase db = m_db->db();
        resetStatementCounts();
        {
            Transaction tx(db);
            BulkSql ins(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', ?, ?), ('t', ?, ?) "
                                           "returning 流水号, 用户"));
            ins.exec({QStringLiteral("a"), QStringLiteral("e1"), QStringLiteral("b"), QStringLiteral("e2")});
            QVERIFY(ins.next());
            const qlonglong first = ins.value(0).toLongLong();
            QCOMPARE(ins.text(1), QStringLiteral("a"));
            QVERIFY(ins.next());
            QVERIFY(ins.value(0).toLongLong() > first);
            QCOMPARE(ins.text(1), QStringLiteral("b"));
            QVERIFY(!ins.next());
            // Reused with other values.
            ins.exec({QStringLiteral("c"), QStringLiteral("e3"), QStringLiteral("d"), QStringLiteral("e4")});
            QVERIFY(ins.next());
            QCOMPARE(ins.text(1), QStringLiteral("c"));
            tx.commit();
        }
        // BEGIN, two executions, COMMIT; SQLite prepares once, PostgreSQL
        // parses with each execution in the same round trip.
        QCOMPARE(statementCounts().executed, 4);
        QCOMPARE(statementCounts().prepared, driverOf(db) == Driver::SQLite ? 1 : 0);
        QCOMPARE(logRows(), 4);

        bool thrown = false;
        try {
            Transaction tx(db);
            addLog(QStringLiteral("lost"));
            BulkSql bad(db, QStringLiteral("insert into 权限组 (组) values (?), (?)"));
            bad.exec({QStringLiteral("组一"), QString()});
            tx.commit();
        } catch (const DbError &e) {
            thrown = true;
            QVERIFY(!hasLatinLetters(e.message()));
            QVERIFY(!e.detail().isEmpty());
        }
        QVERIFY(thrown);
        QCOMPARE(logRows(), 4);
        QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 权限组 where 组 = '组一'")), 0);

        thrown = false;
        try {
            Transaction tx(db);
            BulkSql wrongCount(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', ?, ?)"));
            wrongCount.exec({QStringLiteral("only one")});
            tx.commit();
        } catch (const DbError &) {
            thrown = true;
        }
        QVERIFY(thrown);
        addLog(QStringLiteral("after"));
        QCOMPARE(logRows(), 5);
    }

    // Two workstations lock two rows in opposite order: the server ends one
    // of the transactions, which runs again and succeeds; both changes stay.
    void deadlockRunsTheTransactionAgain()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite writers queue on one write lock and cannot deadlock");
        addLog(QStringLiteral("甲"));
        addLog(QStringLiteral("乙"));
        const QString bump = QStringLiteral("update 日志 set 事件 = 事件 || '+' where 用户 = :u");
        QSemaphore firstLocked, secondLocked;
        std::atomic<int> attempts{0};
        const qint64 rerunBefore = statementCounts().rerun;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &odb) {
            bool first = true;
            transact(odb, [&] {
                ++attempts;
                execute(odb, bump, {{"u", QStringLiteral("乙")}});
                if (std::exchange(first, false)) {
                    secondLocked.release();
                    firstLocked.acquire();
                }
                execute(odb, bump, {{"u", QStringLiteral("甲")}});
            });
        });
        other.go();
        bool first = true;
        transact(m_db->db(), [&] {
            ++attempts;
            execute(m_db->db(), bump, {{"u", QStringLiteral("甲")}});
            if (std::exchange(first, false)) {
                QVERIFY(secondLocked.tryAcquire(1, 60000));
                firstLocked.release();
            }
            execute(m_db->db(), bump, {{"u", QStringLiteral("乙")}});
        });
        other.join();
        QCOMPARE(other.error(), QString());
        // The victim ran again (a busy server may have made either wait and
        // run again more than once); each side's two changes stay exactly once.
        QVERIFY2(attempts.load() >= 3, qPrintable(QString::number(attempts.load())));
        QVERIFY(statementCounts().rerun - rerunBefore >= 1);
        QStringList rows = okvtest::rowTexts(m_db->db(), QStringLiteral("select 用户, 事件 from 日志"));
        rows.sort();
        QCOMPARE(rows, (QStringList{QStringLiteral("乙|e++"), QStringLiteral("甲|e++")}));
    }

    // A transaction that keeps meeting deadlocks ends with our message and
    // leaves nothing behind.
    void deadlocksBeyondTheAttemptsGiveOurMessage()
    {
        int attempts = 0;
        const qint64 rerunBefore = statementCounts().rerun;
        try {
            transact(m_db->db(), [&] {
                ++attempts;
                addLog(QStringLiteral("a"));
                throw DbError(QStringLiteral("deadlock detected"), DbError::Kind::Deadlock, QStringLiteral("40P01"));
            });
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), retriesExhaustedMessage());
            QCOMPARE(e.kind(), DbError::Kind::Deadlock);
            QVERIFY(!hasLatinLetters(e.message()));
        }
        QCOMPARE(attempts, transactionAttempts);
        QCOMPARE(statementCounts().rerun - rerunBefore, transactionAttempts - 1);
        QCOMPARE(logRows(), 0);
    }

    // The server gone and back (its session ended): the next action opens the
    // connection again, with its session settings; a transaction cut by the
    // outage fails as a whole with our message.
    void lostConnectionIsOpenedAgain()
    {
        const QVariant backend = okvtest::engine() == Driver::PostgreSQL ? backendOf(m_db->db()) : QVariant();
        QSqlDatabase held = m_db->db(); // as an open window keeps it
        cutConnection(*m_db, held, backend);
        addLog(QStringLiteral("after outage"));
        QCOMPARE(logRows(), 1);
        if (okvtest::engine() == Driver::PostgreSQL) {
            QVERIFY(backendOf(held) != backend);
            // Outside a transaction only a change of a table's structure
            // makes a statement wait; inside one, the whole lock wait.
            const QString timeout = QStringLiteral("select setting from pg_settings where name = 'lock_timeout'");
            QCOMPARE(scalar(held, timeout).toString(), QString::number(loneLockWaitMs()));
            QCOMPARE(transact(held, [&] { return scalar(held, timeout).toString(); }), QString::number(lockWaitMs()));
        }

        const QVariant backend2 = okvtest::engine() == Driver::PostgreSQL ? backendOf(held) : QVariant();
        try {
            Transaction tx(held);
            addLog(QStringLiteral("cut"));
            cutConnection(*m_db, held, backend2);
            addLog(QStringLiteral("cut 2"));
            tx.commit();
            QFAIL("a transaction went on over a lost connection");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::ConnectionLost);
            QVERIFY(e.message().contains(QStringLiteral("与数据库的连接已断开")));
        }
        QCOMPARE(logRows(), 1);
        {
            Transaction tx(held);
            addLog(QStringLiteral("saved"));
            tx.commit();
        }
        QCOMPARE(logRows(), 2);
    }

    // A row that another workstation holds is waited for lockWaitMs() at most;
    // the busy hook is raised meanwhile.
    void lockWaitEnds()
    {
        const int savedWait = lockWaitMs();
        setLockWaitMs(700);
        m_db.reset();
        m_db = std::make_unique<okvtest::TestDatabase>();
        setLockWaitMs(savedWait);
        addLog(QStringLiteral("held"));

        QSemaphore locked, release;
        okvtest::SecondWorkstation holder(m_db->settings(), [&](const QSqlDatabase &odb) {
            // Idle in its transaction for as long as the test takes: not ended
            // by the server's idle limit on a busy machine.
            if (driverOf(odb) == Driver::PostgreSQL)
                QSqlQuery(odb).exec(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
            Transaction tx(odb);
            execute(odb, QStringLiteral("update 日志 set 事件 = 'x' where 用户 = 'held'"));
            locked.release();
            release.acquire();
        });
        holder.go();
        QVERIFY(locked.tryAcquire(1, 60000));
        QList<bool> busy;
        setTransactionBusyHook([&](bool b) { busy << b; });
        QElapsedTimer clock;
        clock.start();
        try {
            transact(m_db->db(), [&] { execute(m_db->db(), QStringLiteral("update 日志 set 事件 = 'y' where 用户 = 'held'")); });
            QFAIL("the held row was written");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::LockTimeout);
            QVERIFY(!hasLatinLetters(e.message()));
        }
        const qint64 waited = clock.elapsed();
        setTransactionBusyHook({});
        release.release();
        holder.join();
        QVERIFY2(waited >= 600 && waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(busy, (QList<bool>{true, false}));
        QCOMPARE(scalar(m_db->db(), QStringLiteral("select 事件 from 日志 where 用户 = 'held'")).toString(), QStringLiteral("e"));
    }

    // While a restore or an upgrade holds the database, whatever a
    // workstation does is refused at once with the hold's own sentence: a
    // read outside a transaction that meets the restore's table locks (the
    // next bill number, a save's first step) gives up long before the lock
    // wait; a transaction, the ledger's read-only snapshot and a write
    // outside a transaction are refused by the write gate, however the
    // write's text begins; nothing is stored.
    void heldDatabaseRefusesAtOnce_data()
    {
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<QString>("action");
        const QStringList actions = {QStringLiteral("next number"), QStringLiteral("transaction"),
                                     QStringLiteral("snapshot"),    QStringLiteral("with insert"),
                                     QStringLiteral("commented insert"), QStringLiteral("bulk insert")};
        for (const bool upgrade : {false, true})
            for (const QString &action : actions)
                QTest::addRow("%s, %s", upgrade ? "upgrade" : "restore", qPrintable(action)) << upgrade << action;
    }
    void heldDatabaseRefusesAtOnce()
    {
        QFETCH(bool, upgrade);
        QFETCH(QString, action);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("a restore holds a server's database");
        // A lock wait long enough that waiting it cannot pass for "at once".
        const int savedWait = lockWaitMs();
        setLockWaitMs(60000);
        m_db.reset();
        m_db = std::make_unique<okvtest::TestDatabase>();
        const auto restoreWait = qScopeGuard([savedWait] { setLockWaitMs(savedWait); });
        const QSqlDatabase db = m_db->db();
        addLog(QStringLiteral("before"));
        // A write alone takes the office's path: run again in a transaction of its own.
        refuseLoneWritesForTesting(false);
        const auto refuseAgain = qScopeGuard([] { refuseLoneWritesForTesting(true); });

        QString said;
        DbError::Hold heldBy = DbError::Hold::None;
        QElapsedTimer clock;
        {
            HeldDatabase hold(m_db->settings(), upgrade, QStringLiteral("出入库单"));
            clock.start();
            try {
                if (action == QLatin1String("next number")) {
                    nextBillNumber(db, QStringLiteral("出入库单"), QStringLiteral("单据编号"), QStringLiteral("XSCK"));
                } else if (action == QLatin1String("transaction")) {
                    Transaction tx(db);
                    addLog(QStringLiteral("in a transaction"));
                    tx.commit();
                } else if (action == QLatin1String("snapshot")) {
                    beginReadSnapshot(db);
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                } else if (action == QLatin1String("with insert")) {
                    execute(db, QStringLiteral("with t as (select 'with' as u) insert into 日志 (时间, 用户, 事件) "
                                               "select 't', u, 'e' from t"));
                } else if (action == QLatin1String("commented insert")) {
                    execute(db, QStringLiteral("/* a note */ insert into 日志 (时间, 用户, 事件) values ('t', 'comment', 'e')"));
                } else {
                    BulkSql(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', ?, 'e')"))
                        .exec({QStringLiteral("bulk")});
                }
            } catch (const DbError &e) {
                said = e.message();
                heldBy = e.hold();
            }
        }
        const qint64 took = clock.elapsed();
        QCOMPARE(said, upgrade ? upgradeUnderWayMessage() : restoreUnderWayMessage());
        QCOMPARE(heldBy, upgrade ? DbError::Hold::Upgrade : DbError::Hold::Restore);
        QVERIFY2(took < lockWaitMs() / 2, qPrintable(QString::number(took)));
        QCOMPARE(logRows(), 1);
        // The hold gone, the same connection goes on.
        addLog(QStringLiteral("after"));
        QCOMPARE(logRows(), 2);
    }

    // A database its administrator closed to connections, met when the
    // program's lost session is opened again: named as closed, not as a
    // restore, from the server's catalogue (so in whatever language the
    // server refuses), and left closed; opened again, the next action goes on.
    // An office's clerk kept out of "postgres" asks "template1"; kept out of
    // both, it is told both causes.
    void closedDatabaseIsNamedAsClosed_data()
    {
        QTest::addColumn<QStringList>("keptOutOf");
        QTest::addColumn<DbError::Hold>("hold");
        QTest::addColumn<QString>("said");
        QTest::newRow("asked in postgres") << QStringList() << DbError::Hold::Closed << closedDatabaseMessage();
        QTest::newRow("a clerk kept out of postgres")
            << QStringList{QStringLiteral("postgres")} << DbError::Hold::Closed << closedDatabaseMessage();
        QTest::newRow("a clerk kept out of postgres and template1")
            << QStringList{QStringLiteral("postgres"), QStringLiteral("template1")} << DbError::Hold::ClosedOrRefused
            << closedOrRefusedMessage();
    }
    void closedDatabaseIsNamedAsClosed()
    {
        QFETCH(QStringList, keptOutOf);
        QFETCH(DbError::Hold, hold);
        QFETCH(QString, said);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("a server's database");
        std::optional<okvtest::OfficeClerk> clerk;
        std::optional<okvtest::KeptOutOfServerDatabases> keptOut;
        if (!keptOutOf.isEmpty()) {
            clerk.emplace(m_db->settings());
            QVERIFY(clerk->made());
            okv::connectApp(clerk->settings());
            keptOut.emplace(keptOutOf);
            QVERIFY(keptOut->done());
        }
        addLog(QStringLiteral("before"));
        const QString database = m_db->settings().database;
        const auto allow = [this](bool on) { return okvtest::allowConnections(m_db->settings(), on); };
        QVERIFY(allow(false));
        const auto reopen = qScopeGuard([&] { allow(true); });
        QSqlDatabase lost = m_db->db();
        lost.close(); // as a link that went
        DbError::Hold heldBy = DbError::Hold::None;
        QString told;
        try {
            addLog(QStringLiteral("while closed"));
        } catch (const DbError &e) {
            heldBy = e.hold();
            told = e.message();
        }
        QCOMPARE(heldBy, hold);
        QCOMPARE(told, said);
        QVERIFY(!scalar(okvtest::TestDatabase::fixture(), QStringLiteral("select datallowconn from pg_database where datname = :d"),
                        {{"d", database}})
                     .toBool());
        QVERIFY(allow(true));
        addLog(QStringLiteral("after"));
        QCOMPARE(logRows(), 2);
    }

    // In the tests, as in the office, the program's session writes only
    // inside a Transaction: a write outside one fails the test on both
    // engines (PostgreSQL's session refuses it, SQLite's is checked before
    // it runs), however it is written; the same inside okv::transact is
    // stored. A raw QSqlQuery meets PostgreSQL's read-only session as well.
    void loneWritesFailInTests_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("how");
        const QString insert = QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', 'w', 'e')");
        QTest::newRow("execute") << insert << "execute";
        QTest::newRow("Sql") << insert << "Sql";
        QTest::newRow("with insert") << QStringLiteral("with t as (select 'w' as u) insert into 日志 (时间, 用户, 事件) "
                                                       "select 't', u, 'e' from t")
                                     << "execute";
        QTest::newRow("commented update") << QStringLiteral("-- a note\nupdate 日志 set 用户 = 'w' where 用户 = 'before'")
                                          << "execute";
        QTest::newRow("bulk insert") << QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', ?, 'e')") << "bulk";
        QTest::newRow("raw QSqlQuery") << insert << "raw";
    }
    void loneWritesFailInTests()
    {
        QFETCH(QString, statement);
        QFETCH(QString, how);
        if (how == u"raw" && okvtest::engine() != Driver::PostgreSQL)
            QSKIP("SQLite has no read-only session: the database layer checks its own statements");
        execute(m_db->fixture(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', 'before', 'e')"));
        const QSqlDatabase db = m_db->db();
        const auto run = [&] {
            if (how == u"bulk") {
                BulkSql(db, statement).exec({QStringLiteral("w")});
            } else if (how == u"Sql") {
                Sql q(db, statement);
                q.exec();
            } else if (how == u"raw") {
                QSqlQuery q(db);
                if (!q.exec(statement))
                    throw databaseError(db, q.lastError(), statement);
            } else {
                execute(db, statement);
            }
        };
        const QString written = QStringLiteral("select count(*) from 日志 where 用户 = 'w'");
        try {
            run();
            QFAIL("a write outside a transaction went through");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
        }
        QCOMPARE(okvtest::count(db, written), 0);
        transact(db, run);
        QCOMPARE(okvtest::count(db, written), 1);
    }

    // In the office a write outside a Transaction still goes through, in a
    // transaction of its own (which takes the write gate), however its text
    // begins: the server refuses it alone and it is run again in one.
    void writesOutsideTransactionGoThroughOne_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("bulk");
        QTest::newRow("insert") << QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', 'w', 'e')") << false;
        QTest::newRow("with insert") << QStringLiteral("with t as (select 'w' as u) insert into 日志 (时间, 用户, 事件) "
                                                       "select 't', u, 'e' from t")
                                     << false;
        QTest::newRow("commented update") << QStringLiteral("-- a note\nupdate 日志 set 事件 = 'e' where 用户 = 'none'")
                                          << false;
        QTest::newRow("bulk insert") << QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', ?, 'e')") << true;
    }
    void writesOutsideTransactionGoThroughOne()
    {
        QFETCH(QString, statement);
        QFETCH(bool, bulk);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("SQLite has no write gate to pass");
        const QSqlDatabase db = m_db->db();
        refuseLoneWritesForTesting(false);
        const auto refuseAgain = qScopeGuard([] { refuseLoneWritesForTesting(true); });
        resetStatementCounts();
        if (bulk)
            BulkSql(db, statement).exec({QStringLiteral("w")});
        else
            execute(db, statement);
        QCOMPARE(logRows(), statement.contains(QLatin1String("update")) ? 0 : 1);
        // Alone, it ran in a transaction of its own: BEGIN and COMMIT beside it.
        QVERIFY2(statementCounts().executed >= 3, qPrintable(QString::number(statementCounts().executed)));
    }

    void insertKeyAndAffectedRows()
    {
        Transaction tx(m_db->db());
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
            QVERIFY(!e.detail().contains(s.password));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("failing"));
        // A missing SQLite file is not silently created as an empty database.
        if (s.driver == Driver::SQLite)
            QVERIFY(!QFileInfo::exists(s.server));
    }

    // A server older than the oldest supported is refused when the
    // connection opens, naming the version found and the oldest supported;
    // that oldest one itself is taken. The relay shows the version.
    void olderServerIsRefused_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("refusal");
        const QString refused = QStringLiteral("数据库服务器的版本是 PostgreSQL %1，本程序支持的最旧版本是 PostgreSQL 12。"
                                               "请升级数据库服务器后再连接。");
        QTest::newRow("11") << QStringLiteral("11.22") << refused.arg(QStringLiteral("11.22"));
        QTest::newRow("9.6") << QStringLiteral("9.6.24") << refused.arg(QStringLiteral("9.6.24"));
        QTest::newRow("12") << QStringLiteral("12.0") << QString();
    }
    void olderServerIsRefused()
    {
        QFETCH(QString, version);
        QFETCH(QString, refusal);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("server versions are PostgreSQL's");
        const ServerAddress server = serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(server.host.toStdString(), server.port);
        relay.showServerVersion(version.toStdString());
        ConnectionSettings relayed = m_db->settings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        const auto remove = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("versioned")); });
        try {
            const QSqlDatabase db = openConnection(relayed, QStringLiteral("versioned"));
            QVERIFY2(refusal.isEmpty(), "an older server was taken");
            QCOMPARE(serverMajor(db), 12);
            QCOMPARE(scalar(db, QStringLiteral("select 1")).toInt(), 1);
        } catch (const DbError &e) {
            QCOMPARE(e.message(), refusal);
            QVERIFY(!QSqlDatabase::database(QStringLiteral("versioned"), false).isOpen());
        }
    }

    // A full disk of the server cannot be made here: its code as the server
    // sends it (a statement on the database whose disk is full).
    void serverDiskFullIsNamed()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("SQLite's full disk is made with a page limit in the posting tests");
        const DbError e = databaseError(m_db->db(),
                                        QSqlError(QStringLiteral("could not extend file"),
                                                  QStringLiteral("could not extend file: No space left on device"),
                                                  QSqlError::StatementError, QStringLiteral("53100")),
                                        QStringLiteral("insert into 出入库明细 (编号) values (:n)"));
        QCOMPARE(e.kind(), DbError::Kind::DiskFull);
        QCOMPARE(e.message(), QStringLiteral("保存到出入库明细失败：数据库所在的磁盘空间不足，本次操作未完成。请腾出磁盘空间后再试。"));
    }

    // A row lock that a read-only transaction refuses was taken for a change:
    // the refusal names that change of the locked table, never a reading.
    void readOnlyRefusalNamesTheWrite_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("action");
        QTest::newRow("a row locked") << "select 组 from 权限组 where 组 = '甲' FOR UPDATE" << "修改权限组";
        QTest::newRow("a row shared") << "select 组 from 权限组 for share" << "修改权限组";
        QTest::newRow("a joined row locked by its alias")
            << "select g.编号 from (values ('A', '甲')) as k join 货品目录 g on g.编号 = k.column1 "
               "and g.名称 = k.column2 order by g.编号 FOR UPDATE OF g"
            << "修改货品目录";
        QTest::newRow("a write") << "insert into 日志 (事件) values ('甲')" << "保存到日志";
    }
    void readOnlyRefusalNamesTheWrite()
    {
        QFETCH(QString, statement);
        QFETCH(QString, action);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("SQLite locks no rows; its read-only file is named in the posting tests");
        try {
            transact(m_db->db(), [&] {
                scalar(m_db->db(), QStringLiteral("select set_config('transaction_read_only', 'on', true)"));
                execute(m_db->db(), statement);
            });
            QFAIL("a read-only transaction took the statement");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
            QCOMPARE(e.message(),
                     action + QStringLiteral("失败：数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。"));
        }
    }

    // An SQLite file on a disk that is full, or failing, when it is opened:
    // the engine reports an I/O error on every read and save, which names the disk.
    void sqliteDiskFaultIsNamed_data()
    {
        QTest::addColumn<bool>("full"); // else failing
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message"); // %1: the file
        const QString full = QStringLiteral("数据库所在的磁盘空间不足，本次操作未完成。请腾出磁盘空间后再试。");
        const QString failing = QStringLiteral("读写数据库文件 %1 时磁盘出错（I/O错误），本次操作未完成。请检查数据库所在的磁盘后再试。");
        const QString read = QStringLiteral("select count(*) from 日志");
        const QString save = QStringLiteral("insert into 日志 (事件) values ('甲')");
        QTest::newRow("full, read") << true << read << int(DbError::Kind::DiskFull) << "读取日志失败：" + full;
        QTest::newRow("full, save") << true << save << int(DbError::Kind::DiskFull) << "保存到日志失败：" + full;
        QTest::newRow("failing, read") << false << read << int(DbError::Kind::IoError) << "读取日志失败：" + failing;
        QTest::newRow("failing, save") << false << save << int(DbError::Kind::IoError) << "保存到日志失败：" + failing;
    }
    void sqliteDiskFaultIsNamed()
    {
        QFETCH(bool, full);
        QFETCH(QString, statement);
        QFETCH(int, kind);
        QFETCH(QString, message);
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("a database file is SQLite's");
        // A copy with its write-ahead log, as the set-up tool leaves a database.
        QTemporaryDir dir;
        ConnectionSettings s = m_db->settings();
        s.server = dir.filePath(QStringLiteral("okvjxd.db"));
        scalar(m_db->db(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(QFile::copy(m_db->settings().server, s.server));
        {
            QSqlDatabase c = openConnection(s, QStringLiteral("disk"));
            setup::useWriteAheadLog(c);
            c.close();
        }
        DbError error{QString()};
        {
            okvtest::SqliteDiskFault fault(full ? okvtest::SqliteDiskFault::Full : okvtest::SqliteDiskFault::Failing);
            QSqlDatabase c = openConnection(s, QStringLiteral("disk"));
            try {
                execute(c, statement);
            } catch (const DbError &e) {
                error = e;
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("disk"));
        QCOMPARE(int(error.kind()), kind);
        QCOMPARE(error.message(), message.contains(QLatin1String("%1")) ? message.arg(QDir::toNativeSeparators(s.server))
                                                                         : message);
    }

    // An SQLite file closed to the account is named as such, not as missing.
    void closedDatabaseFileIsNamed_data()
    {
        QTest::addColumn<bool>("folderClosed"); // else the file itself
        QTest::addColumn<QString>("message");   // %1: the file
        QTest::newRow("folder closed") << true
                                       << "没有读取数据库文件 %1 的权限（无法进入它所在的文件夹）。"
                                          "请确认本账户可以读写该文件及其所在的文件夹。";
        QTest::newRow("file closed") << false
                                     << "没有读取数据库文件 %1 的权限，无法打开它。请确认本账户可以读写该文件及其所在的文件夹。";
    }
    void closedDatabaseFileIsNamed()
    {
        QFETCH(bool, folderClosed);
        QFETCH(QString, message);
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("a database file is SQLite's");
        if (geteuid() == 0)
            QSKIP("root reads and writes any file whatever its mode");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("closed")));
        const QString folder = dir.filePath(QStringLiteral("closed"));
        ConnectionSettings s;
        s.driver = Driver::SQLite;
        s.server = folder + QStringLiteral("/okvjxd.db");
        QVERIFY(QFile::copy(m_db->settings().server, s.server));
        QVERIFY(QFile::setPermissions(folderClosed ? folder : s.server, QFileDevice::Permissions()));
        QString error;
        try {
            openConnection(s, QStringLiteral("closed"));
        } catch (const DbError &e) {
            error = e.message();
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSqlDatabase::removeDatabase(QStringLiteral("closed"));
        QCOMPARE(error, message.arg(QDir::toNativeSeparators(s.server)));
    }
    // A schema named after a clerk's role, holding a copy of one of our
    // tables (an earlier set-up run as that role, an administrator's test),
    // comes first in PostgreSQL's own search path for that role: the
    // program's session, opened and opened again, reads public's table all
    // the same, inside a transaction and outside.
    void clerksOwnSchemaShadowsNothing()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("schemas are PostgreSQL's");
        okvtest::OfficeClerk clerk(m_db->settings());
        QVERIFY(clerk.made());
        const QString role = clerk.settings().user;
        QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        const auto dropped = qScopeGuard(
            [&] { QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("drop schema if exists %1 cascade").arg(role)); });
        for (const QString &statement :
             {QStringLiteral("create schema authorization %1").arg(role),
              QStringLiteral("create table %1.货品目录 (like public.货品目录 including all)").arg(role),
              QStringLiteral("grant all on %1.货品目录 to %1").arg(role),
              QStringLiteral("insert into %1.货品目录 (编号, 名称, 仓位) values ('S1', '副本', '一号仓')").arg(role),
              QStringLiteral("insert into public.货品目录 (编号, 名称, 仓位) values ('P1', '在用', '一号仓')")})
            QVERIFY2(QSqlQuery(fixture).exec(statement), qPrintable(statement));
        okv::connectApp(clerk.settings());
        const QStringList inUse{QStringLiteral("在用")};
        const QString read = QStringLiteral("select 名称 from 货品目录");
        QCOMPARE(okvtest::rowTexts(okv::db(), read), inUse);
        {
            Transaction tx(okv::db());
            QCOMPARE(okvtest::rowTexts(okv::db(), read), inUse);
        }
        QSqlDatabase(okv::db()).close(); // as a link that went
        reopenIfLost(okv::db());
        QCOMPARE(okvtest::rowTexts(okv::db(), read), inUse);
    }
};

QTEST_MAIN(TestDatabaseLayer)
#include "tst_database.moc"
