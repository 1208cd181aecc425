// The SQLite file swap of a restore when something goes wrong on the way:
// the database file stays (or comes back) as it was, nothing is left beside it.

#include "platform/backup/Backup.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

void makeDatabase(const QString &path, const QString &mark)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = wal")));
        QVERIFY(q.exec(QStringLiteral("create table 标记 (内容 varchar(20))")));
        q.prepare(QStringLiteral("insert into 标记 values (:m)"));
        q.bindValue(QStringLiteral(":m"), mark);
        QVERIFY(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
}

QStringList marks(const QString &path)
{
    QStringList found;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select 内容 from 标记 order by rowid"));
            while (q.next())
                found << q.value(0).toString();
            q.exec(QStringLiteral("PRAGMA integrity_check"));
            if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
                found << QStringLiteral("damaged");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return found;
}

QStringList rows(const QSqlDatabase &db, const QString &statement)
{
    QStringList found;
    QSqlQuery q(db);
    if (!q.exec(statement))
        return {q.lastError().text()};
    while (q.next())
        found << q.value(0).toString();
    return found;
}

// The file's table 标记 gets an index whose b-tree is that of another
// table's index, of the same shape but with other entries: every page sound,
// the index apart from its rows.
void swapIndexes(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("swapper"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const char *statement :
             {"create index ix_标记 on 标记 (内容)", "create table 另一 (内容 varchar(20))",
              "create index ix_另一 on 另一 (内容)", "insert into 另一 values ('甲'), ('乙')", "PRAGMA writable_schema = ON",
              "update sqlite_schema set rootpage = (select sum(rootpage) from sqlite_schema "
              "where name in ('ix_标记', 'ix_另一')) - rootpage where name in ('ix_标记', 'ix_另一')",
              "PRAGMA writable_schema = OFF"}) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(QString::fromUtf8(statement)), qPrintable(q.lastError().text()));
        }
        db.close();
        QVERIFY(db.open());
        QCOMPARE(rows(db, QStringLiteral("PRAGMA quick_check")), QStringList{QStringLiteral("ok")});
        QVERIFY(rows(db, QStringLiteral("PRAGMA integrity_check")) != QStringList{QStringLiteral("ok")});
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("swapper"));
}

// This test program started again to restore `OKV_CRASH_BACKUP` over
// `OKV_CRASH_DB` and end itself at the step OKV_CRASH_STEP, as a program
// killed or cut off by a power failure there. Reopened, it writes a row that
// stays in the write-ahead log.
int runCrashingRestore(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    const QString dbFile = qEnvironmentVariable("OKV_CRASH_DB");
    const QString step = qEnvironmentVariable("OKV_CRASH_STEP");
    okv::ConnectionSettings s;
    s.driver = okv::Driver::SQLite;
    s.server = dbFile;
    QSqlDatabase app = okv::openConnection(s, QStringLiteral("app"));
    okv::backup::setStepHook([step](const QString &done) {
        if (done == step)
            ::_exit(3);
    });
    okv::backup::Reconnect reconnect{[&] { app.close(); },
                                     [&] {
                                         okv::reopenIfLost(app);
                                         QSqlQuery q(app);
                                         q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
                                         q.exec(QStringLiteral("insert into 标记 values ('恢复后写的')"));
                                     }};
    try {
        okv::backup::restoreSqlite(dbFile, qEnvironmentVariable("OKV_CRASH_BACKUP"), [](const QSqlDatabase &) {},
                                   reconnect);
    } catch (const std::exception &) {
        return 2;
    }
    return 0;
}

// This test program started again to keep `OKV_HOLD_DB` open, as another
// program would, until a line comes on its input.
int runHolder(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(qEnvironmentVariable("OKV_HOLD_DB"));
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("select count(*) from 标记")))
            return 2;
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        char line[8];
        std::fgets(line, sizeof line, stdin);
        db.close();
    }
    return 0;
}

} // namespace

class TestBackupFiles : public QObject {
    Q_OBJECT

private slots:
    // Where it fails (the caller's check of the copy, the reopening of the
    // swapped file), what the program's connection sees afterwards.
    void failedRestoreKeepsTheDatabase_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("closes");
        QTest::addColumn<int>("opens");
        QTest::newRow("check of the copy") << "prepare" << "refused" << 0 << 0;
        // Each b-tree sound, which quick_check sees, but an index whose
        // entries are another table's (a file copied while it was written).
        QTest::newRow("index apart from its rows") << "index" << "文件没有通过数据库的完整性检查" << 0 << 0;
        QTest::newRow("reopening") << "reopen" << "恢复后的数据库无法打开，原来的数据库已放回" << 2 << 2;
    }
    void failedRestoreKeepsTheDatabase()
    {
        QFETCH(QString, failAt);
        QFETCH(QString, message);
        QFETCH(int, closes);
        QFETCH(int, opens);
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("main.db"));
        const QString backup = dir.filePath(QStringLiteral("backup.data"));
        makeDatabase(dbFile, QStringLiteral("现在的"));
        makeDatabase(backup, QStringLiteral("备份的"));
        if (failAt == QLatin1String("index"))
            swapIndexes(backup);

        okv::ConnectionSettings s;
        s.driver = okv::Driver::SQLite;
        s.server = dbFile;
        QSqlDatabase app = okv::openConnection(s, QStringLiteral("app"));
        int closed = 0, opened = 0;
        okv::backup::Reconnect reconnect{
            [&] {
                ++closed;
                app.close();
            },
            [&] {
                ++opened;
                okv::reopenIfLost(app);
                if (failAt == QLatin1String("reopen") && opened == 1)
                    throw okv::DbError(QStringLiteral("打不开"));
            }};
        auto prepare = [&](const QSqlDatabase &copy) {
            QCOMPARE(okv::scalar(copy, QStringLiteral("select 内容 from 标记")).toString(), QStringLiteral("备份的"));
            if (failAt == QLatin1String("prepare"))
                throw okv::backup::Failure(okv::backup::Failure::Kind::NotABackup, QStringLiteral("refused"));
        };
        try {
            okv::backup::restoreSqlite(dbFile, backup, prepare, reconnect);
            QFAIL("the restore went through");
        } catch (const okv::backup::Failure &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(closed, closes);
        QCOMPARE(opened, opens);
        QVERIFY(app.isOpen());
        QCOMPARE(okv::scalar(app, QStringLiteral("select 内容 from 标记")).toString(), QStringLiteral("现在的"));
        app.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("backup.data"), QStringLiteral("main.db")}));
    }

    // A backup is the engine's own fresh copy: its length and quick_check
    // suffice, and a full integrity pass would cost twenty times as much. A
    // restore takes a file from elsewhere, and adds the count of each index's
    // entries, which quick_check leaves out.
    void checksOfTheCopy_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    void checksOfTheCopy()
    {
        QFETCH(bool, restoring);
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("main.db"));
        const QString backup = dir.filePath(QStringLiteral("backup.data"));
        makeDatabase(dbFile, QStringLiteral("现在的"));
        okv::ConnectionSettings s;
        s.driver = okv::Driver::SQLite;
        s.server = dbFile;
        QSqlDatabase app = okv::openConnection(s, QStringLiteral("app"));
        QVERIFY(QSqlQuery(app).exec(QStringLiteral("create index ix_标记 on 标记 (内容)")));
        if (restoring) {
            okv::backup::backupSqlite(app, backup);
            QVERIFY(QSqlQuery(app).exec(QStringLiteral("update 标记 set 内容 = '备份后'")));
        }
        QStringList ran;
        okv::backup::setCopyStatementHook([&ran](const QString &statement) { ran << statement; });
        auto noHook = qScopeGuard([] { okv::backup::setCopyStatementHook({}); });
        if (restoring)
            okv::backup::restoreSqlite(dbFile, backup, [](const QSqlDatabase &) {},
                                       {[&] { app.close(); }, [&] { okv::reopenIfLost(app); }});
        else
            okv::backup::backupSqlite(app, backup);
        QCOMPARE(okv::scalar(app, QStringLiteral("select 内容 from 标记")).toString(), QStringLiteral("现在的"));
        app.close();
        QVERIFY2(ran.contains(QStringLiteral("PRAGMA quick_check")), qPrintable(ran.join(QLatin1Char('\n'))));
        QVERIFY2(ran.filter(QStringLiteral("integrity_check"), Qt::CaseInsensitive).isEmpty(),
                 qPrintable(ran.join(QLatin1Char('\n'))));
        QCOMPARE(!ran.filter(QStringLiteral("indexed by"), Qt::CaseInsensitive).isEmpty(), restoring);
    }

    // A restore that stops after any of its steps leaves a database file, and
    // the next start settles it: before the swap the old database stays, after
    // it the restored one (with what was written into it since); a restored
    // file that does not open gives way to the old one, without the log of
    // the file that goes. The files of the restore are gone afterwards.
    void restoreCutShortIsSettledAtStart_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("then"); // what happens to the files after the stop
        QTest::addColumn<QStringList>("leftBehind");
        QTest::addColumn<QStringList>("settled");
        const QStringList before{QStringLiteral("现在的")};
        const QStringList after{QStringLiteral("备份的")};
        QTest::newRow("copy made") << "copied" << "" << QStringList{"restore"} << before;
        QTest::newRow("old file kept by a second name") << "kept" << "" << QStringList{"old", "restore"} << before;
        QTest::newRow("swapped in") << "swapped" << "" << QStringList{"old"} << after;
        QTest::newRow("swapped in and written") << "reopened" << "" << QStringList{"old", "shm", "wal"}
                                                << QStringList{QStringLiteral("备份的"), QStringLiteral("恢复后写的")};
        QTest::newRow("swapped in, but damaged since") << "reopened" << "damage" << QStringList{"old", "shm", "wal"} << before;
        // Its check cannot run to its end: both files stay, and so does the
        // log that a connection holds; the next start settles it.
        QTest::newRow("swapped in, held by another connection") << "reopened" << "busy" << QStringList{"old", "shm", "wal"}
                                                               << QStringList{QStringLiteral("备份的"), QStringLiteral("恢复后写的")};
        // Damaged, but another program has it open: its log stays with it
        // until that program has closed the file.
        QTest::newRow("swapped in, damaged since, open in another program") << "reopened" << "damage held"
                                                                           << QStringList{"old", "shm", "wal"} << before;
        QTest::newRow("moved aside by an older program") << "" << "two renames" << QStringList{"old", "restore"} << before;
    }
    void restoreCutShortIsSettledAtStart()
    {
        QFETCH(QString, step);
        QFETCH(QString, then);
        QFETCH(QStringList, leftBehind);
        QFETCH(QStringList, settled);
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("main.db"));
        const QString backup = dir.filePath(QStringLiteral("backup.data"));
        makeDatabase(dbFile, QStringLiteral("现在的"));
        makeDatabase(backup, QStringLiteral("备份的"));
        if (then == QLatin1String("two renames")) {
            QVERIFY(QFile::rename(dbFile, dir.filePath(QStringLiteral(".main.db.old-00112233445566aa"))));
            QVERIFY(QFile::copy(backup, dir.filePath(QStringLiteral(".main.db.restore-00112233445566bb"))));
        } else {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OKV_CRASH_DB"), dbFile);
            env.insert(QStringLiteral("OKV_CRASH_BACKUP"), backup);
            env.insert(QStringLiteral("OKV_CRASH_STEP"), step);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 3);
            QVERIFY(QFile::exists(dbFile)); // at no step is the database file missing
        }
        QProcess holder;
        if (then == QLatin1String("damage held")) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OKV_HOLD_DB"), dbFile);
            holder.setProcessEnvironment(env);
            holder.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(holder.waitForReadyRead(60000));
            QCOMPARE(holder.readLine(), QByteArray("held\n"));
        }
        if (then.startsWith(QLatin1String("damage"))) {
            QFile f(dbFile);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.write(QByteArray(100, 'x')) == 100);
        }
        QStringList found;
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &entry : files) {
            if (entry.endsWith(QLatin1String(".lock"))) // the dead restore's
                continue;
            if (entry.startsWith(QLatin1String(".main.db.")))
                found << entry.section(QLatin1Char('.'), 3).section(QLatin1Char('-'), 0, 0);
            else if (entry.startsWith(QLatin1String("main.db-")))
                found << entry.section(QLatin1Char('-'), 1);
        }
        found.sort();
        QCOMPARE(found, leftBehind);

        okv::ConnectionSettings s;
        s.driver = okv::Driver::SQLite;
        s.server = dbFile;
        // While a restore runs (its lock held by a live process) nothing is touched.
        {
            QLockFile running(dir.filePath(QStringLiteral(".main.db.restore.lock")));
            QVERIFY(running.tryLock(0));
            okv::backup::recoverInterruptedRestore(s);
            QStringList still = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            still.removeAll(QStringLiteral(".main.db.restore.lock"));
            QStringList was = files;
            was.removeAll(QStringLiteral(".main.db.restore.lock"));
            QCOMPARE(still, was);
        }
        if (then == QLatin1String("damage held")) {
            okv::backup::recoverInterruptedRestore(s);
            QStringList still = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QStringList was = files;
            was.removeAll(QStringLiteral(".main.db.restore.lock"));
            QCOMPARE(still, was);
            holder.write("\n");
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(60000));
        }
        if (then == QLatin1String("busy")) {
            const int wait = okv::lockWaitMs();
            okv::setLockWaitMs(200);
            {
                QSqlDatabase holder = okv::openConnection(s, QStringLiteral("holder"));
                QSqlQuery q(holder);
                QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
                QVERIFY(q.exec(QStringLiteral("begin exclusive")));
                QVERIFY(q.exec(QStringLiteral("select count(*) from 标记")));
                okv::backup::recoverInterruptedRestore(s);
                QStringList still = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
                QStringList was = files;
                was.removeAll(QStringLiteral(".main.db.restore.lock"));
                QCOMPARE(still, was);
                QVERIFY(q.exec(QStringLiteral("rollback")));
                holder.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
            okv::setLockWaitMs(wait);
        }
        okv::backup::recoverInterruptedRestore(s);
        QCOMPARE(marks(dbFile), settled);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("backup.data"), QStringLiteral("main.db")}));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("OKV_CRASH_STEP"))
        return runCrashingRestore(argc, argv);
    if (qEnvironmentVariableIsSet("OKV_HOLD_DB"))
        return runHolder(argc, argv);
    QTEST_MAIN_SETUP()
    TestBackupFiles tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_backup_files.moc"
