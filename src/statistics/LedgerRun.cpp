#include "LedgerRun.h"

#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/db/ConnectionHolders.h"
#include "platform/MessageBox.h"
#include "platform/db/NativeHandle.h"

#include <QFrame>
#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWaitCondition>
#include <QWidget>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <optional>

namespace okv::stats {

namespace {

// How often a cancel goes again to a superseded run that still runs.
constexpr int resendMs = 100;

// The settings the program's connection was opened with.
ConnectionSettings settingsOf(const QSqlDatabase &db)
{
    ConnectionSettings s;
    s.driver = driverOf(db);
    if (s.driver == Driver::SQLite) {
        s.server = db.databaseName();
        return s;
    }
    s.server = db.port() > 0 ? QStringLiteral("%1:%2").arg(db.hostName()).arg(db.port()) : db.hostName();
    s.user = db.userName();
    s.password = db.password();
    s.database = db.databaseName();
    return s;
}

bool sameSettings(const ConnectionSettings &a, const ConnectionSettings &b)
{
    return a.driver == b.driver && a.server == b.server && a.user == b.user && a.password == b.password
        && a.database == b.database;
}

} // namespace

void prepareLedgerConnection(const QSqlDatabase &db)
{
    QSqlQuery q(db); // settings, not statements PostgreSQL prepares
    if (driverOf(db) == Driver::PostgreSQL) {
        q.exec(QStringLiteral("SET jit = off"));
        q.exec(QStringLiteral("SET random_page_cost = 1.1"));
        // The summary's hash of rows holds more per row than the default
        // allows for, and the planner would sort the lines instead.
        q.exec(QStringLiteral("SET work_mem = '64MB'"));
        return;
    }
    // A run reads the lines of its headers by key, scattered over the file:
    // pages come from memory rather than one read each.
    q.exec(QStringLiteral("PRAGMA cache_size = -32768"));
    q.exec(QStringLiteral("PRAGMA mmap_size = 1073741824"));
}

LedgerSnapshot::LedgerSnapshot(const QSqlDatabase &db) : m_db(db)
{
    // Statements that PostgreSQL does not prepare. SQLite's read transaction
    // takes its snapshot at the first read and, with its log ahead of the
    // file, keeps no writer waiting.
    beginReadSnapshot(db);
}

LedgerSnapshot::~LedgerSnapshot()
{
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
}

namespace {
std::function<void(const QSqlDatabase &)> &beforeRunHook()
{
    static std::function<void(const QSqlDatabase &)> hook;
    return hook;
}
} // namespace

void setBeforeRunForTesting(std::function<void(const QSqlDatabase &db)> hook)
{
    beforeRunHook() = std::move(hook);
}

QString busyText()
{
    return QStringLiteral("正在统计，请稍候…");
}

QString stopText()
{
    return QStringLiteral("停止");
}

namespace detail {

struct Job {
    quint64 generation = 0;
    ConnectionSettings settings;
    StagedWork work;
};

// What the window's thread and the worker share; guarded by `mutex`.
struct RunShared {
    QMutex mutex;
    QWaitCondition wake;
    std::optional<Job> pending; // the newest run, not yet begun
    quint64 latest = 0;         // generation of the newest run started
    quint64 running = 0;        // generation the worker runs now, 0 when idle
    quint64 cancelled = 0;      // generation a cancel was sent for
    // A cancel reaches the server a moment after it is sent: the run it was
    // meant for may have ended by then, and it stops what the connection runs
    // next (that run's ROLLBACK, the newest run's statement). However often
    // it is sent again, the backend (or SQLite connection) holds at most one
    // stop not yet acted on: one stray is counted per superseded run, to tell
    // such a stop from one the server made itself (a statement timeout).
    quint64 cancelsSent = 0;
    int strayCancels = 0;  // superseded runs whose last cancel may still stop a statement
    quint64 strayFrom = 0; // the run the last stray counted was sent to
    bool stop = false;
    bool closeWanted = false; // the worker closes its connection, then clears this and wakes `closed`
    QWaitCondition closed;
    // How to reach the worker connection's running statement from another thread.
    sqlite3 *sqlite = nullptr;
    PGcancel *pgCancel = nullptr;

    // Stops the statement of a superseded run in progress; called with `mutex`
    // held. A cancel that reaches the connection between two statements does
    // nothing, so the window sends it again while the run goes on.
    void cancelRunning()
    {
        if (running == 0 || running == latest)
            return;
        cancelled = running;
        if (sqlite)
            sqlite3_interrupt(sqlite);
        if (pgCancel) {
            char message[256];
            PQcancel(pgCancel, message, sizeof message);
        }
        if (sqlite || pgCancel) {
            ++cancelsSent;
            if (strayFrom != running) {
                strayFrom = running;
                ++strayCancels;
            }
        }
    }

    // Refreshes the cancel handles for the connection as it is now (a lost
    // connection opened again is another backend); called on the worker.
    // False when the run of `generation` is no longer the newest.
    bool publishHandles(const QSqlDatabase &db, quint64 generation)
    {
        QMutexLocker lock(&mutex);
        dropHandles();
        if (driverOf(db) == Driver::SQLite) {
            sqlite = nativeHandle<sqlite3>(db, "sqlite3*");
        } else if (PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*")) {
            pgCancel = PQgetCancel(conn);
        }
        return latest == generation;
    }
    void dropHandles()
    {
        sqlite = nullptr;
        if (pgCancel)
            PQfreeCancel(pgCancel);
        pgCancel = nullptr;
    }
};

} // namespace detail

namespace {

using detail::Job;
using detail::RunShared;

struct Outcome {
    std::function<void()> deliver;
    QString error;
    bool stopped = false; // a statement was stopped by a cancel
};

// A run begins outside any transaction: a cancel that stopped the ROLLBACK of
// the run before leaves its transaction open (on PostgreSQL aborted, so that
// every statement of this run would fail in it).
void endLeftTransaction(const QSqlDatabase &db)
{
    bool open = false;
    if (driverOf(db) == Driver::SQLite) {
        sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*");
        open = handle && !sqlite3_get_autocommit(handle);
    } else if (PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*")) {
        const PGTransactionStatusType status = PQtransactionStatus(conn);
        open = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }
    if (!open)
        return;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("ROLLBACK")))
        throw databaseError(db, q.lastError());
}

Outcome runOnce(const QString &connectionName, const Job &job, bool &open, ConnectionSettings &openWith,
                RunShared &shared, const EarlyDelivery &early)
{
    try {
        {
            // Nobody may reach a handle while its connection is (re)opened.
            QMutexLocker lock(&shared.mutex);
            shared.dropHandles();
        }
        if (!open || !sameSettings(openWith, job.settings)) {
            open = false;
            prepareLedgerConnection(openConnection(job.settings, connectionName));
            open = true;
            openWith = job.settings;
        }
        const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (!db.isOpen()) {
            reopenIfLost(db);
            prepareLedgerConnection(db);
        }
        if (!shared.publishHandles(db, job.generation))
            return {}; // superseded meanwhile: never begun
        endLeftTransaction(db);
        if (beforeRunHook())
            beforeRunHook()(db);
        return {job.work(db, early), QString()};
    } catch (const DbError &e) {
        return {{}, e.message(), e.kind() == DbError::Kind::Cancelled};
    } catch (const std::exception &e) {
        return {{}, QString::fromLocal8Bit(e.what())};
    }
}

} // namespace

LedgerRun::LedgerRun(QWidget *window) : QObject(window), m_window(window), m_shared(std::make_shared<RunShared>())
{
    m_busyTimer = new QTimer(this);
    m_busyTimer->setSingleShot(true);
    m_busyTimer->setInterval(busyDelayMs);
    connect(m_busyTimer, &QTimer::timeout, this, &LedgerRun::showBusyBox);
    m_resendTimer = new QTimer(this);
    m_resendTimer->setInterval(resendMs);
    connect(m_resendTimer, &QTimer::timeout, this, [this] {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->cancelRunning();
    });
    if (window) {
        // Only while a run goes on: otherwise Esc is the window's own.
        m_stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), window, this, &LedgerRun::cancel,
                                  Qt::WidgetWithChildrenShortcut);
        m_stopKey->setEnabled(false);
    }

    const QString connectionName = QStringLiteral("okv_ledger_run_") + QUuid::createUuid().toString(QUuid::Id128);
    std::shared_ptr<RunShared> shared = m_shared;
    // The destructor waits for the worker, so the worker may name this object.
    LedgerRun *owner = this;
    m_thread = QThread::create([shared, connectionName, owner] {
        bool open = false;
        ConnectionSettings openWith;
        for (;;) {
            Job job;
            quint64 cancelsBefore = 0;
            {
                QMutexLocker lock(&shared->mutex);
                while (!shared->stop && !shared->pending && !shared->closeWanted)
                    shared->wake.wait(&shared->mutex);
                if (shared->stop)
                    break;
                if (shared->closeWanted) {
                    shared->dropHandles();
                    if (QSqlDatabase::contains(connectionName))
                        QSqlDatabase::database(connectionName, false).close();
                    open = false;
                    shared->closeWanted = false;
                    shared->closed.wakeAll();
                    continue;
                }
                job = std::move(*shared->pending);
                shared->pending.reset();
                shared->running = job.generation;
                cancelsBefore = shared->cancelsSent;
            }
            const quint64 generation = job.generation;
            // Queued to the window's thread like the result, so it always comes first.
            const EarlyDelivery early = [owner, generation](std::function<void()> deliver) {
                QMetaObject::invokeMethod(
                    owner, [owner, generation, deliver] { owner->deliverEarly(generation, deliver); },
                    Qt::QueuedConnection);
            };
            Outcome outcome;
            for (;;) {
                outcome = runOnce(connectionName, job, open, openWith, *shared, early);
                QMutexLocker lock(&shared->mutex);
                if (!outcome.stopped) {
                    // Each statement of it ran after every cancel sent before
                    // it began: none of those is still on its way.
                    if (outcome.error.isEmpty() && shared->cancelsSent == cancelsBefore)
                        shared->strayCancels = 0;
                    break;
                }
                // A run superseded or cancelled was stopped as meant.
                if (shared->latest != job.generation || shared->cancelled == job.generation)
                    break;
                // The newest run stopped by a cancel meant for another goes
                // again; a stop beyond those is the server's own.
                if (shared->strayCancels == 0)
                    break;
                --shared->strayCancels;
            }
            {
                QMutexLocker lock(&shared->mutex);
                shared->running = 0;
            }
            // Queued to the window's thread; dropped there when a newer run began.
            QMetaObject::invokeMethod(
                owner, [owner, generation, outcome] { owner->finish(generation, outcome.deliver, outcome.error); },
                Qt::QueuedConnection);
        }
        {
            QMutexLocker lock(&shared->mutex);
            shared->dropHandles();
        }
        if (QSqlDatabase::contains(connectionName)) {
            QSqlDatabase::database(connectionName, false).close();
            QSqlDatabase::removeDatabase(connectionName);
        }
    });
    m_thread->start();
    // The window reads again once the restore is over, never inside it.
    m_holder = okv::holders::add({[this] { releaseConnection(); },
                                  [this] { QMetaObject::invokeMethod(this, &LedgerRun::databaseRenewed, Qt::QueuedConnection); }});
}

LedgerRun::~LedgerRun()
{
    okv::holders::remove(m_holder);
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->stop = true;
        m_shared->pending.reset();
        m_shared->latest = 0;
        m_shared->cancelRunning();
        m_shared->wake.wakeAll();
    }
    while (!m_thread->wait(resendMs)) {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->cancelRunning();
    }
    delete m_thread;
}

void LedgerRun::start(RunWork work)
{
    start(StagedWork([work = std::move(work)](const QSqlDatabase &db, const EarlyDelivery &) { return work(db); }));
}

void LedgerRun::start(StagedWork work)
{
    const quint64 generation = ++m_latest;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->latest = generation;
        // A run not yet begun is dropped unrun; one going is stopped.
        m_shared->pending = Job{generation, settingsOf(okv::db()), std::move(work)};
        m_shared->cancelRunning();
        m_shared->wake.wakeOne();
    }
    m_resendTimer->start();
    m_waiting = true;
    if (m_stopKey)
        m_stopKey->setEnabled(true);
    m_partShown = false;
    if (m_busyStrip && m_busyStrip->isVisible()) {
        // The wait goes on over what the window shows now.
        m_busyStrip->hide();
        showBusyBox();
    }
    if (!m_busyTimer->isActive() && !(m_busyBox && m_busyBox->isVisible()))
        m_busyTimer->start();
}

void LedgerRun::cancel()
{
    const bool wasWaiting = m_waiting;
    ++m_latest;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->latest = m_latest;
        m_shared->pending.reset();
        m_shared->cancelRunning();
    }
    // The resend timer keeps stopping the statement until the worker is idle.
    m_waiting = false;
    hideBusyBox();
    if (wasWaiting)
        emit stopped();
}

void LedgerRun::releaseConnection()
{
    // No run started before delivers; the window reads again when told.
    const quint64 generation = ++m_latest;
    m_resendTimer->stop();
    m_waiting = false;
    hideBusyBox();
    QMutexLocker lock(&m_shared->mutex);
    m_shared->latest = generation;
    m_shared->pending.reset();
    m_shared->closeWanted = true;
    m_shared->wake.wakeAll();
    while (m_shared->closeWanted) {
        m_shared->cancelRunning();
        m_shared->closed.wait(&m_shared->mutex, resendMs);
    }
}

void LedgerRun::finish(quint64 generation, const std::function<void()> &deliver, const QString &error)
{
    if (generation != m_latest) {
        QMutexLocker lock(&m_shared->mutex);
        if (m_shared->running == 0 && !m_shared->pending)
            m_resendTimer->stop();
        return;
    }
    m_resendTimer->stop();
    m_waiting = false;
    // Away before the result, which may ask or report in a box of its own.
    hideBusyBox();
    if (!error.isEmpty()) {
        okv::msg::warn(m_window, appTitle, error);
        emit failed(error);
        return;
    }
    if (deliver)
        deliver();
    emit delivered();
}

void LedgerRun::deliverEarly(quint64 generation, const std::function<void()> &deliver)
{
    if (generation != m_latest)
        return;
    // The window shows something now: no box over it for the rest of the run,
    // and the strip instead once the wait is long.
    const bool waitShown = m_busyBox && m_busyBox->isVisible();
    if (m_busyBox)
        m_busyBox->hide();
    m_partShown = true;
    if (waitShown)
        showBusyBox();
    if (deliver)
        deliver();
    emit deliveredEarly();
}

QWidget *LedgerRun::makeBusyFrame(const char *name, bool bar)
{
    auto *frame = new QFrame(m_window);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    frame->setFocusPolicy(Qt::NoFocus);
    auto *label = new QLabel(busyText(), frame);
    label->setObjectName(QStringLiteral("busyText"));
    label->setAlignment(Qt::AlignCenter);
    // Not focusable: the keys stay where the clerk was, Esc stops as well.
    auto *stop = new QPushButton(stopText(), frame);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setFocusPolicy(Qt::NoFocus);
    connect(stop, &QPushButton::clicked, this, &LedgerRun::cancel);
    if (bar) {
        auto *progress = new QProgressBar(frame);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(24, 16, 24, 16);
        layout->addWidget(label);
        layout->addWidget(progress);
        layout->addWidget(stop, 0, Qt::AlignHCenter);
    } else {
        auto *layout = new QHBoxLayout(frame);
        layout->setContentsMargins(8, 2, 2, 2);
        layout->addWidget(label);
        layout->addWidget(stop);
    }
    frame->adjustSize();
    if (bar)
        frame->resize(qMax(frame->width(), 260), frame->height());
    return frame;
}

void LedgerRun::showBusyBox()
{
    if (!m_waiting || !m_window)
        return;
    QWidget *shown = nullptr;
    if (m_partShown) {
        if (!m_busyStrip)
            m_busyStrip = makeBusyFrame("busyStrip", false);
        // At the foot, right: over the grid's last row, not its first page.
        m_busyStrip->move(m_window->width() - m_busyStrip->width() - 24,
                          m_window->height() - m_busyStrip->height() - 24);
        shown = m_busyStrip;
    } else {
        if (!m_busyBox)
            m_busyBox = makeBusyFrame("busyBox", true);
        m_busyBox->move((m_window->width() - m_busyBox->width()) / 2,
                        (m_window->height() - m_busyBox->height()) / 2);
        shown = m_busyBox;
    }
    shown->raise();
    shown->show();
}

void LedgerRun::hideBusyBox()
{
    m_busyTimer->stop();
    if (m_stopKey)
        m_stopKey->setEnabled(false);
    if (m_busyBox)
        m_busyBox->hide();
    if (m_busyStrip)
        m_busyStrip->hide();
}

} // namespace okv::stats
