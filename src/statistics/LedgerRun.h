#pragma once
// The ledgers' statements run on a worker thread, on a database connection of
// the window's own, so the window keeps painting and taking keys while a run
// over years of ledger lines goes on. The newest run wins: starting one
// cancels the run still going on its connection (PostgreSQL: a cancel request
// to its backend; SQLite: an interrupt), drops a run not yet begun, and only
// the newest run ever delivers into the window.

#include "platform/Database.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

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

// Settings of a connection that runs the ledgers' statements: PostgreSQL
// compiles no statement to machine code (a run's plan is costed high enough
// for that, which takes longer than the run); SQLite keeps more of the file
// in memory. Also used by the benchmark.
void prepareLedgerConnection(const QSqlDatabase &db);

// The text of the box a window shows while it waits for a run.
QString busyText();

class LedgerRun : public QObject {
    Q_OBJECT
public:
    // `window` gets the busy box and the error box. The worker connection is
    // opened with the settings of the program's connection when a run needs it.
    explicit LedgerRun(QWidget *window);
    ~LedgerRun() override; // cancels a run still going and closes the connection

    // Starts a run; a run still going is cancelled and will never deliver.
    void start(RunWork work);
    // A run started and not yet delivered or failed.
    bool busy() const { return m_waiting; }
    // After this many milliseconds of waiting the busy box shows.
    static constexpr int busyDelayMs = 500;

signals:
    // The newest run has delivered (after its result is in the window) or failed.
    void delivered();
    void failed(const QString &message);
    // The database was let go for a restore and may be read again; what the
    // window shows may be of the database that was replaced.
    void databaseRenewed();

private:
    // Drops every run and closes the worker's connection (it opens again
    // with the next run); returns once it is closed.
    void releaseConnection();
    void finish(quint64 generation, const std::function<void()> &deliver, const QString &error);
    void showBusyBox();
    void hideBusyBox();

    QPointer<QWidget> m_window;
    std::shared_ptr<detail::RunShared> m_shared;
    QThread *m_thread = nullptr;
    quint64 m_latest = 0; // touched on the window's thread only
    bool m_waiting = false;
    QTimer *m_busyTimer = nullptr;
    QTimer *m_resendTimer = nullptr;
    QWidget *m_busyBox = nullptr;
    int m_holder = 0; // registration with the restore's connection holders
};

} // namespace okv::stats
