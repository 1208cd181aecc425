// The SQLite file swap of a restore when something goes wrong on the way:
// the database file stays (or comes back) as it was, nothing is left beside it.

#include "platform/Backup.h"
#include "platform/Database.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_MAIN(TestBackupFiles)
#include "tst_backup_files.moc"
