#pragma once
// The ledgers' statements run on a worker thread, on a database connection of
// the window's own, so the window keeps painting and taking keys while a run
// over years of ledger lines goes on. The newest run wins: starting one
// cancels the run still going on its connection (PostgreSQL: a cancel request
// to its backend; SQLite: an interrupt), drops a run not yet begun, and only
// the newest run ever delivers into the window.

#include "platform/db/Database.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QShortcut;
class QThread;
class QTimer;
class QWidget;

namespace okv::stats {

namespace detail {
struct RunShared;
}

// What a run does on the worker's connection. It returns what the window does
// with the result, which runs on the window's thread, and only when no newer
// run was started meanwhile. Database errors are thrown as DbError.
using RunWork = std::function<std::function<void()>(const QSqlDatabase &db)>;
// A run that hands the window a first part of its result while it goes on (a
// list's first page before its totals): `early` is called on the worker with
// what the window does with that part, which runs on the window's thread, and
// only while the run is still the newest.
using EarlyDelivery = std::function<void(std::function<void()> deliver)>;
using StagedWork = std::function<std::function<void()>(const QSqlDatabase &db, const EarlyDelivery &early)>;

// Settings of a connection that runs the ledgers' statements: PostgreSQL
// compiles no statement to machine code (a run's plan is costed high enough
// for that, which takes longer than the run) and costs a read by index as
// what it is on a disk without seek times, so a month reads the month's lines
// through the date index rather than every line; SQLite keeps more of the
// file in memory. Also used by the benchmark.
void prepareLedgerConnection(const QSqlDatabase &db);

// The statements of a run read one state of the database while it lasts
// (a first page and the totals of the same lines); ended when it goes.
// Throws DbError.
class LedgerSnapshot {
public:
    explicit LedgerSnapshot(const QSqlDatabase &db);
    ~LedgerSnapshot();
    LedgerSnapshot(const LedgerSnapshot &) = delete;
    LedgerSnapshot &operator=(const LedgerSnapshot &) = delete;

private:
    QSqlDatabase m_db;
};

// For tests: `hook` runs on the worker's connection before each run's work,
// as its first statement (one that lasts until stopped holds a run going).
// Database errors are thrown as DbError. Empty: none.
void setBeforeRunForTesting(std::function<void(const QSqlDatabase &db)> hook);

// The text of the box a window shows while it waits for a run.
QString busyText();
// The caption of the button beside it that stops the run.
QString stopText();

class LedgerRun : public QObject {
    Q_OBJECT
public:
    // `window` gets the busy box and the error box, and Esc stops a run
    // while one goes on in it (as the busy box's 停止 does). The worker connection is
    // opened with the settings of the program's connection when a run needs it.
    explicit LedgerRun(QWidget *window);
    ~LedgerRun() override; // cancels a run still going and closes the connection

    // Starts a run; a run still going is cancelled and will never deliver.
    void start(RunWork work);
    void start(StagedWork work);
    // Cancels the run going or waiting, which will never deliver (a window
    // closed while it reads).
    void cancel();
    // A run started and not yet delivered or failed.
    bool busy() const { return m_waiting; }
    // After this many milliseconds of waiting the busy box shows over the
    // window until the run's first part or its result is in it; once the
    // first part is in, the rest of the wait shows in a strip at the
    // window's foot that leaves the part readable.
    static constexpr int busyDelayMs = 500;

signals:
    // The newest run has handed over its first part (after it is in the
    // window); it goes on.
    void deliveredEarly();
    // The newest run has delivered (after its result is in the window) or failed.
    void delivered();
    void failed(const QString &message);
    // The run going was stopped (停止, Esc, the window closed) and will never deliver.
    void stopped();
    // The database was let go for a restore and may be read again; what the
    // window shows may be of the database that was replaced.
    void databaseRenewed();

private:
    // Drops every run and closes the worker's connection (it opens again
    // with the next run); returns once it is closed.
    void releaseConnection();
    void finish(quint64 generation, const std::function<void()> &deliver, const QString &error);
    void deliverEarly(quint64 generation, const std::function<void()> &deliver);
    void showBusyBox();
    void hideBusyBox();
    QWidget *makeBusyFrame(const char *name, bool bar);

    QPointer<QWidget> m_window;
    std::shared_ptr<detail::RunShared> m_shared;
    QThread *m_thread = nullptr;
    quint64 m_latest = 0; // touched on the window's thread only
    bool m_waiting = false;
    QTimer *m_busyTimer = nullptr;
    QTimer *m_resendTimer = nullptr;
    QWidget *m_busyBox = nullptr;
    QWidget *m_busyStrip = nullptr;
    QShortcut *m_stopKey = nullptr;
    bool m_partShown = false; // the newest run's first part is in the window
    int m_holder = 0; // registration with the restore's connection holders
};

} // namespace okv::stats
