// A ledger run goes on beside the window: the newest run wins, an older one
// is stopped on its connection and never delivers, a database error leaves
// the window as the last good run filled it, and a long wait shows a box.

#include "LedgerRun.h"
#include "TestSupport.h"
#include "platform/db/ConnectionHolders.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace okv;
using namespace okv::stats;

namespace {

// A statement that runs for a minute or more unless it is stopped.
const QString endless = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000000) SELECT count(*) FROM c");

enum Outcome { NotRun, Finished, Stopped };

// Statements the server runs on the database for connections other than `db`'s
// (PostgreSQL), what the worker's connection runs; 0 on SQLite.
int othersRunning(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return 0;
    return scalar(db, QStringLiteral("select count(*) from pg_stat_activity where datname = current_database()"
                                     " and state = 'active' and pid <> pg_backend_pid()"))
        .toInt();
}

} // namespace

class TestLedgerRun : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // A run that puts what the worker read from the ledger into `grid`.
    static RunWork readInto(QStringList *grid, const QString &number)
    {
        return [grid, number](const QSqlDatabase &db) -> std::function<void()> {
            const QString text =
                scalar(db, QStringLiteral("select 单据编号 from 出入库单 where 单据编号 = :no"), {{"no", number}})
                    .toString();
            return [grid, text] { *grid = QStringList{text}; };
        };
    }
    // A run that would take a minute; `outcome` tells how it ended.
    static RunWork endlessInto(QStringList *grid, std::atomic<int> *outcome, std::atomic<bool> *started = nullptr)
    {
        return [grid, outcome, started](const QSqlDatabase &db) -> std::function<void()> {
            if (started)
                *started = true;
            try {
                scalar(db, endless);
            } catch (const DbError &e) {
                if (e.kind() == DbError::Kind::Cancelled)
                    *outcome = Stopped;
                throw;
            }
            *outcome = Finished;
            return [grid] { *grid = QStringList{QStringLiteral("endless")}; };
        };
    }
    // A run that holds the worker until `release` is set, whatever it is told.
    static RunWork holding(std::atomic<bool> *started, std::atomic<bool> *release)
    {
        return [started, release](const QSqlDatabase &) -> std::function<void()> {
            *started = true;
            while (!*release)
                QThread::msleep(5);
            return [] {};
        };
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        for (const char *no : {"RK-1", "RK-2", "RK-3"})
            execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号) values (:id, :no)"),
                    {{"id", QString::fromLatin1(no)}, {"no", QString::fromLatin1(no)}});
    }

    void supersededRunNeverDelivers()
    {
        okvtest::BoxRecorder boxes;
        QWidget window;
        QStringList grid;
        std::atomic<int> outcome{NotRun};
        std::atomic<bool> started{false};
        {
            LedgerRun run(&window);
            run.start(endlessInto(&grid, &outcome, &started));
            // The worker has taken the endless run (its connection may take a while to open).
            QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
            QTest::qWait(100);
            run.start(readInto(&grid, QStringLiteral("RK-2")));
            QTRY_COMPARE_WITH_TIMEOUT(grid, QStringList{QStringLiteral("RK-2")}, 60000);
            // Stopped on its connection, not waited for.
            QCOMPARE(int(outcome), int(Stopped));
            QVERIFY(!run.busy());
            QTest::qWait(300);
        }
        QCOMPARE(grid, QStringList{QStringLiteral("RK-2")});
        QVERIFY(boxes.boxes.isEmpty()); // the stopped run's error is nobody's business
    }

    // A restore lets the worker's connection go: a run going then is stopped
    // on it and never delivers, the connection is closed when the release
    // returns, the window is told only once the restore is over, and the next
    // run opens the connection again.
    void releasedForARestore()
    {
        okvtest::BoxRecorder boxes;
        QWidget window;
        QStringList grid;
        std::atomic<int> outcome{NotRun};
        std::atomic<bool> started{false};
        const bool server = okvtest::engine() == Driver::PostgreSQL;
        // The server's sessions on the database by process: the worker's is
        // the one that was not there before, however many sessions of
        // earlier cases are still closing meanwhile.
        auto sessions = [this] {
            QSet<int> pids;
            for (const QString &pid : okvtest::rowTexts(
                     m_db->db(), QStringLiteral("select pid from pg_stat_activity where datname = current_database()")))
                pids << pid.toInt();
            return pids;
        };
        const QSet<int> before = server ? sessions() : QSet<int>();
        LedgerRun run(&window);
        QSignalSpy renewed(&run, &LedgerRun::databaseRenewed);
        run.start(endlessInto(&grid, &outcome, &started));
        QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
        // The worker's connection is open once its run has started.
        const QSet<int> worker = server ? sessions() - before : QSet<int>();
        if (server)
            QCOMPARE(worker.size(), 1);

        okv::holders::releaseAll();
        QCOMPARE(int(outcome), int(Stopped));
        QVERIFY(!run.busy());
        if (server)
            QTRY_VERIFY_WITH_TIMEOUT(!sessions().intersects(worker), 60000);
        okv::holders::resumeAll();
        QCOMPARE(renewed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(renewed.count(), 1, 60000);

        run.start(readInto(&grid, QStringLiteral("RK-1")));
        QTRY_COMPARE_WITH_TIMEOUT(grid, QStringList{QStringLiteral("RK-1")}, 60000);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void runNotBegunIsDropped()
    {
        QWidget window;
        QStringList grid;
        std::atomic<bool> started{false}, release{false};
        std::atomic<int> middleRan{0};
        LedgerRun run(&window);
        // The worker is busy while the next two runs are started.
        run.start(holding(&started, &release));
        QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
        run.start([&middleRan](const QSqlDatabase &) -> std::function<void()> {
            ++middleRan;
            return [] {};
        });
        run.start(readInto(&grid, QStringLiteral("RK-3")));
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(grid, QStringList{QStringLiteral("RK-3")}, 60000);
        QCOMPARE(int(middleRan), 0);
    }

    // A run's first part reaches the window before its result; a run
    // superseded meanwhile delivers neither.
    void earlyPartComesFirst()
    {
        QWidget window;
        QStringList grid;
        LedgerRun run(&window);
        QSignalSpy early(&run, &LedgerRun::deliveredEarly);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        run.start([&grid](const QSqlDatabase &db, const EarlyDelivery &part) -> std::function<void()> {
            const QString first = scalar(db, QStringLiteral("select 单据编号 from 出入库单 where ID = 'RK-1'")).toString();
            part([&grid, first] { grid = QStringList{first}; });
            const QString rest = scalar(db, QStringLiteral("select 单据编号 from 出入库单 where ID = 'RK-2'")).toString();
            return [&grid, rest] { grid << rest; };
        });
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 60000);
        QCOMPARE(early.size(), 1);
        QCOMPARE(grid, (QStringList{"RK-1", "RK-2"}));

        std::atomic<bool> started{false}, release{false};
        run.start([&](const QSqlDatabase &, const EarlyDelivery &part) -> std::function<void()> {
            started = true;
            while (!release)
                QThread::msleep(5);
            part([&grid] { grid = QStringList{QStringLiteral("superseded")}; });
            return [&grid] { grid << QStringLiteral("superseded"); };
        });
        QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
        run.start(readInto(&grid, QStringLiteral("RK-3")));
        release = true;
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 60000);
        QCOMPARE(early.size(), 1);
        QCOMPARE(grid, QStringList{QStringLiteral("RK-3")});
    }

    // The busy box leaves once the first part is in the window and does not
    // come back while the rest is read.
    void busyBoxLeavesWithTheFirstPart()
    {
        QWidget window;
        window.resize(600, 400);
        okvtest::showActive(&window);
        std::atomic<bool> firstRelease{false}, restRelease{false};
        LedgerRun run(&window);
        // Lets the worker go before the run is destroyed, also when a check fails.
        struct Release {
            std::atomic<bool> &first, &rest;
            ~Release() { first = rest = true; }
        } letGo{firstRelease, restRelease};
        QSignalSpy early(&run, &LedgerRun::deliveredEarly);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        run.start([&](const QSqlDatabase &, const EarlyDelivery &part) -> std::function<void()> {
            while (!firstRelease)
                QThread::msleep(5);
            part([] {});
            while (!restRelease)
                QThread::msleep(5);
            return [] {};
        });
        QWidget *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QWidget *>(QStringLiteral("busyBox"))) && box->isVisible(), 60000);
        firstRelease = true;
        QTRY_COMPARE_WITH_TIMEOUT(early.size(), 1, 60000);
        QVERIFY(box->isHidden());
        QVERIFY(run.busy());
        QTest::qWait(2 * LedgerRun::busyDelayMs);
        QVERIFY(box->isHidden());
        restRelease = true;
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 60000);
        QVERIFY(!run.busy());
    }

    // cancel() stops the run going on its connection; it never delivers, and
    // the worker takes the next run.
    void cancelStopsTheRun()
    {
        okvtest::BoxRecorder boxes;
        QWidget window;
        QStringList grid;
        std::atomic<int> outcome{NotRun};
        std::atomic<bool> started{false};
        LedgerRun run(&window);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        QSignalSpy failed(&run, &LedgerRun::failed);
        run.start(endlessInto(&grid, &outcome, &started));
        QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
        run.cancel();
        QVERIFY(!run.busy());
        QTRY_COMPARE_WITH_TIMEOUT(int(outcome), int(Stopped), 60000);
        run.start(readInto(&grid, QStringLiteral("RK-1")));
        QTRY_COMPARE_WITH_TIMEOUT(grid, QStringList{QStringLiteral("RK-1")}, 60000);
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(failed.size(), 0);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A cancel reaches the server a moment after it is sent and may stop what
    // the connection runs after the run it was meant for. The newest run
    // stopped so goes again, once for each superseded run however often its
    // cancel was sent again; a stop beyond those (a server's statement
    // timeout) is shown once.
    void strayCancelRunsTheNewestAgain_data()
    {
        QTest::addColumn<int>("superseded"); // runs the worker held while cancels went to their connection
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("shownBoxes");
        QTest::newRow("a stray after a superseded run") << 1 << 1 << 2 << 0;
        QTest::newRow("a stray, then the server's own stop") << 1 << 2 << 2 << 1;
        QTest::newRow("a stray after each of two superseded runs") << 2 << 2 << 3 << 0;
        QTest::newRow("stopped by the server") << 0 << 1 << 1 << 1;
    }
    void strayCancelRunsTheNewestAgain()
    {
        QFETCH(int, superseded);
        QFETCH(int, stops);
        QFETCH(int, attempts);
        QFETCH(int, shownBoxes);
        okvtest::BoxRecorder boxes;
        QWidget window;
        QStringList grid;
        std::atomic<int> tried{0};
        LedgerRun run(&window);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        QSignalSpy failed(&run, &LedgerRun::failed);
        const auto stopping = [&grid, &tried, stops](const QSqlDatabase &db) -> std::function<void()> {
            // What a statement stopped on its connection throws.
            if (++tried <= stops)
                throw DbError(QStringLiteral("读取出入库单失败：数据库未能执行此操作。"), DbError::Kind::Cancelled);
            return readInto(&grid, QStringLiteral("RK-2"))(db);
        };
        // The worker holds each superseded run while cancels go to its
        // connection: the one at the start and a few resent.
        std::vector<std::unique_ptr<std::atomic<bool>>> started, release;
        for (int i = 0; i < superseded; ++i) {
            started.push_back(std::make_unique<std::atomic<bool>>(false));
            release.push_back(std::make_unique<std::atomic<bool>>(false));
        }
        struct Release {
            std::vector<std::unique_ptr<std::atomic<bool>>> &all;
            ~Release()
            {
                for (auto &r : all)
                    *r = true;
            }
        } letGo{release};
        for (int i = 0; i < superseded; ++i) {
            if (i == 0) {
                run.start(holding(started[0].get(), release[0].get()));
            } else {
                QTest::qWait(500);
                *release[size_t(i) - 1] = true;
            }
            QTRY_VERIFY_WITH_TIMEOUT(*started[size_t(i)], 60000);
            run.start(i + 1 < superseded ? holding(started[size_t(i) + 1].get(), release[size_t(i) + 1].get())
                                         : RunWork(stopping));
        }
        if (superseded > 0) {
            QTest::qWait(500);
            *release[size_t(superseded) - 1] = true;
        } else {
            run.start(stopping);
        }
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size() + failed.size(), 1, 60000);
        QTest::qWait(200);
        QCOMPARE(int(tried), attempts);
        QCOMPARE(failed.size(), shownBoxes);
        QCOMPARE(boxes.boxes.size(), shownBoxes);
        QCOMPARE(grid, shownBoxes ? QStringList() : QStringList{QStringLiteral("RK-2")});
    }

    // A run left its transaction open (its ROLLBACK was stopped by a cancel;
    // on PostgreSQL the transaction is aborted): the next run begins outside it.
    void nextRunBeginsOutsideALeftTransaction()
    {
        okvtest::BoxRecorder boxes;
        QWidget window;
        QStringList grid;
        LedgerRun run(&window);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        run.start([](const QSqlDatabase &db) -> std::function<void()> {
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN"));
            q.exec(QStringLiteral("select 不存在的列 from 出入库单"));
            return [] {};
        });
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 60000);
        run.start([&grid](const QSqlDatabase &db) -> std::function<void()> {
            const LedgerSnapshot snapshot(db);
            return readInto(&grid, QStringLiteral("RK-3"))(db);
        });
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 2, 60000);
        QCOMPARE(grid, QStringList{QStringLiteral("RK-3")});
        QVERIFY(boxes.boxes.isEmpty());
    }

    void errorKeepsTheLastGoodResult()
    {
        okvtest::BoxRecorder boxes;
        QWidget window;
        QStringList grid;
        LedgerRun run(&window);
        QSignalSpy failed(&run, &LedgerRun::failed);
        run.start(readInto(&grid, QStringLiteral("RK-1")));
        QTRY_COMPARE(grid, QStringList{QStringLiteral("RK-1")});
        run.start([](const QSqlDatabase &db) -> std::function<void()> {
            scalar(db, QStringLiteral("select 不存在的列 from 出入库单"));
            return [] {};
        });
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(grid, QStringList{QStringLiteral("RK-1")});
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("读取出入库单失败：数据库未能执行此操作。"));
        QCOMPARE(boxes.boxes[0].icon, msg::Icon::Warning);
        // The connection serves the next run.
        run.start(readInto(&grid, QStringLiteral("RK-3")));
        QTRY_COMPARE(grid, QStringList{QStringLiteral("RK-3")});
    }

    // The clerk stops a long run from the keyboard (Esc where the keys are)
    // or with the busy box's 停止: the statement is stopped on the server at
    // once, nothing is delivered and the window keeps what it showed.
    void clerkStopsTheRun_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Esc") << true;
        QTest::newRow("停止") << false;
    }
    void clerkStopsTheRun()
    {
        QFETCH(bool, byKey);
        okvtest::BoxRecorder boxes;
        QWidget window;
        window.resize(600, 400);
        auto *edit = new QLineEdit(&window);
        okvtest::showActive(&window);
        edit->setFocus();
        QStringList grid{QStringLiteral("shown")};
        std::atomic<int> outcome{NotRun};
        std::atomic<bool> started{false};
        LedgerRun run(&window);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        QSignalSpy failed(&run, &LedgerRun::failed);
        run.start(endlessInto(&grid, &outcome, &started));
        QWidget *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QWidget *>(QStringLiteral("busyBox"))) && box->isVisible(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(started, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(othersRunning(m_db->db()), okvtest::engine() == Driver::PostgreSQL ? 1 : 0, 60000);
        auto *stop = box->findChild<QPushButton *>(QStringLiteral("stopButton"));
        QVERIFY(stop && stop->isVisible());
        QCOMPARE(stop->text(), QStringLiteral("停止"));
        if (byKey)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!run.busy());
        QVERIFY(box->isHidden());
        QVERIFY(edit->hasFocus());
        QTRY_COMPARE_WITH_TIMEOUT(int(outcome), int(Stopped), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(othersRunning(m_db->db()), 0, 60000);
        QTest::qWait(100);
        QCOMPARE(grid, QStringList{QStringLiteral("shown")});
        QCOMPARE(delivered.size(), 0);
        QCOMPARE(failed.size(), 0);
        QVERIFY(boxes.boxes.isEmpty());
        // The next run goes as ever.
        run.start(readInto(&grid, QStringLiteral("RK-1")));
        QTRY_COMPARE_WITH_TIMEOUT(grid, QStringList{QStringLiteral("RK-1")}, 60000);
    }

    // Once the first part is in the window, a long rest of the run shows in a
    // strip at the window's foot, not over the part; its 停止 and Esc stop
    // the rest, and the part stays.
    void restOfTheRunShowsAtTheFoot_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Esc") << true;
        QTest::newRow("停止") << false;
    }
    void restOfTheRunShowsAtTheFoot()
    {
        QFETCH(bool, byKey);
        okvtest::BoxRecorder boxes;
        QWidget window;
        window.resize(600, 400);
        auto *edit = new QLineEdit(&window);
        okvtest::showActive(&window);
        edit->setFocus();
        QStringList grid;
        std::atomic<int> outcome{NotRun};
        LedgerRun run(&window);
        QSignalSpy early(&run, &LedgerRun::deliveredEarly);
        QSignalSpy delivered(&run, &LedgerRun::delivered);
        RunWork rest = endlessInto(&grid, &outcome);
        run.start([&grid, rest](const QSqlDatabase &db, const EarlyDelivery &part) -> std::function<void()> {
            part([&grid] { grid = QStringList{QStringLiteral("first page")}; });
            return rest(db);
        });
        QTRY_COMPARE_WITH_TIMEOUT(early.size(), 1, 60000);
        QWidget *strip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((strip = window.findChild<QWidget *>(QStringLiteral("busyStrip"))) && strip->isVisible(), 60000);
        auto *box = window.findChild<QWidget *>(QStringLiteral("busyBox"));
        QVERIFY(!box || box->isHidden());
        QCOMPARE(strip->findChild<QLabel *>(QStringLiteral("busyText"))->text(), QStringLiteral("正在统计，请稍候…"));
        // At the foot of the window, clear of its upper half where the first page shows.
        QVERIFY(strip->geometry().top() > window.height() / 2);
        QVERIFY(window.rect().contains(strip->geometry()));
        QVERIFY(run.busy());
        auto *stop = strip->findChild<QPushButton *>(QStringLiteral("stopButton"));
        QCOMPARE(stop->text(), QStringLiteral("停止"));
        if (byKey)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!run.busy());
        QVERIFY(strip->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(int(outcome), int(Stopped), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(othersRunning(m_db->db()), 0, 60000);
        QTest::qWait(100);
        QCOMPARE(grid, QStringList{QStringLiteral("first page")});
        QCOMPARE(delivered.size(), 0);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void longRunShowsBusyBoxAndKeepsTheWindowLive()
    {
        QWidget window;
        window.resize(600, 400);
        auto *edit = new QLineEdit(&window);
        okvtest::showActive(&window);
        edit->setFocus();
        QStringList grid;
        std::atomic<int> outcome{NotRun};
        LedgerRun run(&window);
        run.start(endlessInto(&grid, &outcome));
        auto *box = window.findChild<QWidget *>(QStringLiteral("busyBox"));
        QVERIFY(!box || box->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QWidget *>(QStringLiteral("busyBox"))) && box->isVisible(), 60000);
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("busyText"))->text(), QStringLiteral("正在统计，请稍候…"));
        // Keys still reach the window while the run goes on.
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        QVERIFY(edit->hasFocus());
        run.start(readInto(&grid, QStringLiteral("RK-1")));
        QTRY_COMPARE_WITH_TIMEOUT(grid, QStringList{QStringLiteral("RK-1")}, 60000);
        QVERIFY(box->isHidden());
    }
};

QTEST_MAIN(TestLedgerRun)
#include "tst_ledger_run.moc"
