// The SQLite restore when something goes wrong on the way: the database
// stays as it was, nothing is left beside it; and what restores of earlier
// versions, which swapped files, left when they were cut short.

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

// The rows of 标记 in place of the database's, as a caller of the restore
// loads its tables.
void loadMarks(const QSqlDatabase &live)
{
    okv::execute(live, QStringLiteral("delete from main.标记"));
    okv::execute(live, QStringLiteral("insert into main.标记 (内容) select 内容 from %1.标记").arg(okv::backup::attachedBackup));
}

// This test program started again, with `OKV_CRASH_STEP` "written", to open
// `OKV_CRASH_DB` and write a row that stays in the write-ahead log, ended
// without closing; with another step, to restore `OKV_CRASH_BACKUP` over
// `OKV_CRASH_DB` and end itself at that step, as a program killed or cut off
// by a power failure there.
int runCrashingRestore(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    const QString dbFile = qEnvironmentVariable("OKV_CRASH_DB");
    const QString step = qEnvironmentVariable("OKV_CRASH_STEP");
    okv::ConnectionSettings s;
    s.driver = okv::Driver::SQLite;
    s.server = dbFile;
    QSqlDatabase app = okv::openConnection(s, QStringLiteral("app"));
    if (step == QLatin1String("written")) {
        QSqlQuery q(app);
        q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        q.exec(QStringLiteral("insert into 标记 values ('恢复后写的')"));
        ::_exit(3);
    }
    okv::backup::setStepHook([step](const QString &done) {
        if (done == step)
            ::_exit(3);
    });
    try {
        okv::backup::restoreSqlite(dbFile, qEnvironmentVariable("OKV_CRASH_BACKUP"), {[](const QSqlDatabase &) {}, loadMarks},
                                   {[&] { app.close(); }, [&] { okv::reopenIfLost(app); }});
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
    // The caller refuses the checked copy, or its load fails midway (a row
    // of the backup already in, the database's gone): the database keeps its
    // rows and the program's connection goes on. A load that ends well
    // replaces the rows, the copy attached read-only.
    void failedRestoreKeepsTheDatabase_data()
    {
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("closes");
        QTest::addColumn<int>("opens");
        QTest::newRow("check of the copy") << "check" << "refused" << 0 << 0;
        QTest::newRow("load") << "load" << "恢复没有完成，数据库没有改动：打不开" << 1 << 1;
        // Reopening is then the caller's.
        QTest::newRow("none") << "" << "" << 1 << 0;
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

        okv::ConnectionSettings s;
        s.driver = okv::Driver::SQLite;
        s.server = dbFile;
        QSqlDatabase app = okv::openConnection(s, QStringLiteral("app"));
        int closed = 0, opened = 0;
        okv::backup::Reconnect reconnect{[&] {
                                             ++closed;
                                             app.close();
                                         },
                                         [&] {
                                             ++opened;
                                             okv::reopenIfLost(app);
                                         }};
        bool copyWritable = true;
        okv::backup::SqliteRestoreSteps steps{
            [&](const QSqlDatabase &copy) {
                QCOMPARE(okv::scalar(copy, QStringLiteral("select 内容 from 标记")).toString(), QStringLiteral("备份的"));
                if (failAt == QLatin1String("check"))
                    throw okv::backup::Failure(okv::backup::Failure::Kind::NotABackup, QStringLiteral("refused"));
            },
            [&](const QSqlDatabase &live) {
                loadMarks(live);
                copyWritable = QSqlQuery(live).exec(QStringLiteral("insert into %1.标记 values ('写入副本')")
                                                        .arg(okv::backup::attachedBackup));
                if (failAt == QLatin1String("load"))
                    throw okv::DbError(QStringLiteral("打不开"));
            }};
        QString failed;
        try {
            okv::backup::restoreSqlite(dbFile, backup, steps, reconnect);
        } catch (const okv::backup::Failure &e) {
            failed = e.message();
        }
        QCOMPARE(failed, message);
        QCOMPARE(closed, closes);
        QCOMPARE(opened, opens);
        if (failAt != QLatin1String("check"))
            QVERIFY(!copyWritable);
        okv::reopenIfLost(app);
        QCOMPARE(okv::scalar(app, QStringLiteral("select 内容 from 标记")).toString(),
                 failAt.isEmpty() ? QStringLiteral("备份的") : QStringLiteral("现在的"));
        app.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("backup.data"), QStringLiteral("main.db")}));
    }

    // A backup is the engine's own fresh copy: its length and quick_check
    // suffice, and a full integrity pass would cost twenty times as much. A
    // restore's private copy gets the same; its rows are read by table, never
    // through the file's indexes.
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
            okv::backup::restoreSqlite(dbFile, backup, {[](const QSqlDatabase &) {}, [](const QSqlDatabase &) {}},
                                       {[&] { app.close(); }, [&] { okv::reopenIfLost(app); }});
        else
            okv::backup::backupSqlite(app, backup);
        okv::reopenIfLost(app);
        QCOMPARE(okv::scalar(app, QStringLiteral("select 内容 from 标记")).toString(),
                 restoring ? QStringLiteral("备份后") : QStringLiteral("现在的"));
        app.close();
        QVERIFY2(ran.contains(QStringLiteral("PRAGMA quick_check")), qPrintable(ran.join(QLatin1Char('\n'))));
        QVERIFY2(ran.filter(QStringLiteral("integrity_check"), Qt::CaseInsensitive).isEmpty(),
                 qPrintable(ran.join(QLatin1Char('\n'))));
    }

    // A restore cut short in its transaction leaves the database as it was
    // (SQLite rolls it back at the next opening), and its private folder to
    // the next start. What a restore of an earlier version, which swapped a
    // checked copy in by renames, left when it stopped after any of its steps,
    // the next start settles: before its swap the old database stays, after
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
        QTest::newRow("ended in its transaction") << "loaded" << "" << QStringList{"shm", "wal"} << before;
        QTest::newRow("ended once its rows were in") << "data in" << "" << QStringList{} << after;
        QTest::newRow("earlier: copy made") << "" << "copy" << QStringList{"restore"} << before;
        QTest::newRow("earlier: old file kept by a second name") << "" << "kept" << QStringList{"old", "restore"} << before;
        QTest::newRow("earlier: swapped in") << "" << "swapped" << QStringList{"old"} << after;
        QTest::newRow("earlier: swapped in and written") << "" << "written" << QStringList{"old", "shm", "wal"}
                                                         << QStringList{QStringLiteral("备份的"), QStringLiteral("恢复后写的")};
        QTest::newRow("earlier: swapped in, but damaged since") << "" << "written damage" << QStringList{"old", "shm", "wal"}
                                                                << before;
        // Its check cannot run to its end: both files stay, and so does the
        // log that a connection holds; the next start settles it.
        QTest::newRow("earlier: swapped in, held by another connection")
            << "" << "written busy" << QStringList{"old", "shm", "wal"}
            << QStringList{QStringLiteral("备份的"), QStringLiteral("恢复后写的")};
        // Damaged, but another program has it open: its log stays with it
        // until that program has closed the file.
        QTest::newRow("earlier: swapped in, damaged since, open in another program")
            << "" << "written damage held" << QStringList{"old", "shm", "wal"} << before;
        QTest::newRow("earlier: moved aside by an older program") << "" << "two renames" << QStringList{"old", "restore"} << before;
    }
    void restoreCutShortIsSettledAtStart()
    {
        QFETCH(QString, step);
        QFETCH(QString, then);
        QFETCH(QStringList, leftBehind);
        QFETCH(QStringList, settled);
        QTemporaryDir dir;
        QTemporaryDir temp; // the restore's private folder goes under it
        const QString dbFile = dir.filePath(QStringLiteral("main.db"));
        const QString backup = dir.filePath(QStringLiteral("backup.data"));
        makeDatabase(dbFile, QStringLiteral("现在的"));
        makeDatabase(backup, QStringLiteral("备份的"));
        const QString old = dir.filePath(QStringLiteral(".main.db.old-00112233445566aa"));
        const QString copy = dir.filePath(QStringLiteral(".main.db.restore-00112233445566aa"));
        const auto runChild = [&](const QString &childStep) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OKV_CRASH_DB"), dbFile);
            env.insert(QStringLiteral("OKV_CRASH_BACKUP"), backup);
            env.insert(QStringLiteral("OKV_CRASH_STEP"), childStep);
            env.insert(QStringLiteral("TMPDIR"), temp.path());
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), 3);
        };
        if (!step.isEmpty()) {
            runChild(step);
            QCOMPARE(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        } else if (then == QLatin1String("two renames")) {
            QVERIFY(QFile::rename(dbFile, old));
            QVERIFY(QFile::copy(backup, copy));
        } else {
            // As the earlier restore left the files at that step.
            QVERIFY(QFile::copy(then == QLatin1String("copy") ? backup : dbFile, then == QLatin1String("copy") ? copy : old));
            if (then == QLatin1String("kept"))
                QVERIFY(QFile::copy(backup, copy));
            if (then != QLatin1String("copy") && then != QLatin1String("kept")) {
                QVERIFY(QFile::remove(dbFile));
                QVERIFY(QFile::copy(backup, dbFile));
            }
            if (then.startsWith(QLatin1String("written")))
                runChild(QStringLiteral("written"));
        }
        if (QTest::currentTestFailed())
            return;
        QProcess holder;
        if (then.endsWith(QLatin1String("held"))) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("OKV_HOLD_DB"), dbFile);
            holder.setProcessEnvironment(env);
            holder.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(holder.waitForReadyRead(60000));
            QCOMPARE(holder.readLine(), QByteArray("held\n"));
        }
        if (then.contains(QLatin1String("damage"))) {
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
        if (then.endsWith(QLatin1String("held"))) {
            okv::backup::recoverInterruptedRestore(s);
            QStringList still = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QStringList was = files;
            was.removeAll(QStringLiteral(".main.db.restore.lock"));
            QCOMPARE(still, was);
            holder.write("\n");
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished(60000));
        }
        if (then.endsWith(QLatin1String("busy"))) {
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
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        okv::backup::recoverInterruptedRestore(s);
        qputenv("TMPDIR", tmp);
        QCOMPARE(marks(dbFile), settled);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("backup.data"), QStringLiteral("main.db")}));
        QCOMPARE(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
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
