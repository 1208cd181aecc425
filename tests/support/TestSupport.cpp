/*
 * Gives tests a throwaway database on the engine named by the environment, and drives forms,
 * dialogs and rival connections the way people and other workstations do. A scratch folder is set
 * up before main; a TestDatabase then creates its schema over the fixture connection and opens the
 * program's own connection to the same data. Helpers that make roles, grants or revokes reach that
 * data through the static fixture(), so they need a live TestDatabase and have to go before it.
 * Recorders hook into message boxes and modal dialogs for as long as they live. SecondWorkstation
 * supplies the second thread that the lock and session checks need.
 */
#include "TestSupport.h"

#include "DbSetup.h"
#include "ReadmeGrants.h"
#include "formDataModule.h"
#include "platform/Modal.h"
#include "platform/backup/PostgresTools.h"
#include "platform/db/PostgresLink.h"
#include "platform/db/SqliteWait.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/SheetReader.h"
#include "platform/sheets/WorkbookExport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QWheelEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <pwd.h>
#include <unistd.h>
#include <thread>

namespace okvtest {

namespace {

// A test process keeps its temporary files and its exported workbooks (not
// the user's documents) in a folder of its own under the system's, removed
// when the process ends.
struct ScratchTempFolder {
    QString path;
    ScratchTempFolder()
    {
        path = QDir(QDir::tempPath())
                   .filePath(QStringLiteral("oskavel-test-") + QUuid::createUuid().toString(QUuid::Id128));
        if (QDir().mkpath(path)) {
            // On Unix QDir::tempPath() reads TMPDIR, so the path above has to be worked out before
            // this changes it. Afterwards each QTemporaryDir, and any child process, lands inside
            // the scratch folder.
            qputenv("TMPDIR", QFile::encodeName(path));
            // What the workstation remembers of its databases' restores
            // belongs to this process and the programs it starts.
            qputenv("XDG_STATE_HOME", QFile::encodeName(QDir(path).filePath(QStringLiteral("state"))));
        }
        okv::workbook::setFolderForTesting(QDir(path).filePath(QStringLiteral("exports")));
    }
    ~ScratchTempFolder() { QDir(path).removeRecursively(); }
};
// Built before main and destroyed after it. A child inherits TMPDIR, so its own scratch folder
// nests in the parent's and goes with it even when the child is killed.
const ScratchTempFolder scratchTempFolder;

// One fixed name in Qt's process-wide list of connections: the constructor opens it, fixture()
// looks it up and the destructor removes it. Hence one TestDatabase at a time.
const QString fixtureConnection = QStringLiteral("okv_fixture");

// Leaves the database name empty; freshSettings fills it in.
okv::ConnectionSettings serverSettings()
{
    okv::ConnectionSettings s;
    s.driver = okv::Driver::PostgreSQL;
    s.server = qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER");
    s.user = qEnvironmentVariable("OSKAVEL_TEST_PG_USER", QStringLiteral("postgres"));
    s.password = qEnvironmentVariable("OSKAVEL_TEST_PG_PASSWORD");
    return s;
}

} // namespace

okv::Driver engine()
{
    okv::Driver d = okv::Driver::SQLite;
    okv::parseDriverName(qEnvironmentVariable("OSKAVEL_TEST_DRIVER", QStringLiteral("sqlite")), &d);
    return d;
}

QString engineName()
{
    return okv::driverName(engine());
}

bool engineAvailable()
{
    // Looks at the configuration alone and tries no connection, so a server that is named but down
    // still counts as available.
    return engine() == okv::Driver::SQLite || !qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER").isEmpty();
}

bool allowConnections(const okv::ConnectionSettings &settings, bool allow)
{
    okv::ConnectionSettings server = settings;
    // PostgreSQL refuses to close the database a session is connected to, and a closed one could
    // not be entered to open it again.
    server.database = QStringLiteral("postgres");
    const QString name = QStringLiteral("okvt_allow_connections");
    bool done = false;
    try {
        // The connection and its query live inside the try block, so both handles are gone when
        // removeDatabase runs below; Qt warns about a connection still in use otherwise.
        QSqlDatabase db = okv::openConnection(server, name);
        // Not a statement that can be prepared: run as it stands.
        QSqlQuery q(db);
        done = q.exec(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS %2")
                          .arg(settings.database, allow ? QStringLiteral("true") : QStringLiteral("false")));
        if (!done)
            qWarning("%s", qPrintable(q.lastError().text()));
        db.close();
    } catch (const okv::DbError &e) {
        qWarning("%s %s", qPrintable(e.message()), qPrintable(e.detail()));
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

bool grantAsReadme(const QString &owner, const QString &clerk)
{
    const QStringList commands = readmeGrants(owner, clerk);
    if (commands.isEmpty())
        return false;
    // Stops at the first command that fails; the grants made before it stand.
    for (const QString &c : commands)
        if (!QSqlQuery(TestDatabase::fixture()).exec(c))
            return false;
    return true;
}

OfficeClerk::OfficeClerk(const okv::ConnectionSettings &owner)
    : m_settings(owner)
{
    // Roles belong to the whole server, not to one database, so a random part keeps parallel runs
    // apart. The name is all lower case, which lets the statements use it without quotes.
    m_settings.user = QStringLiteral("okvt_clerk_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    m_settings.writable = false;
    // Role statements cannot be prepared: run as they stand.
    m_made = QSqlQuery(TestDatabase::fixture()).exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_settings.user))
             && grantAsReadme(owner.user, m_settings.user);
}

OfficeClerk::~OfficeClerk()
{
    QSqlQuery q(TestDatabase::fixture());
    // A role that still holds rights cannot be dropped, so these go first. DROP OWNED works on the
    // current database, therefore the clerk has to go while the TestDatabase is still open.
    q.exec(QStringLiteral("DROP OWNED BY %1").arg(m_settings.user));
    q.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_settings.user));
}

okv::ConnectionSettings OfficeClerk::settings() const
{
    return m_settings;
}

KeptOutOfServerDatabases::KeptOutOfServerDatabases(const QStringList &databases)
    : m_databases(databases)
{
    m_done = true;
    // The statement stands left of && so that it runs for each name even after one has failed; the
    // other way round, the first failure would skip the rest. An empty list counts as done.
    for (const QString &d : databases)
        m_done = QSqlQuery(TestDatabase::fixture()).exec(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC").arg(d)) && m_done;
}

KeptOutOfServerDatabases::~KeptOutOfServerDatabases()
{
    for (const QString &d : std::as_const(m_databases))
        QSqlQuery(TestDatabase::fixture()).exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO PUBLIC").arg(d));
}

okv::ConnectionSettings TestDatabase::freshSettings(const QString &label) const
{
    okv::ConnectionSettings s;
    const QString unique = label + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (engine() == okv::Driver::SQLite) {
        s.driver = okv::Driver::SQLite;
        s.server = m_dir.filePath(unique + QStringLiteral(".db"));
    } else {
        s = serverSettings();
        // PostgreSQL folds unquoted names to lower case, so a lower-case name means the same
        // database with quotes or without. The label "Main" gives "okvt_main_" and twelve hex
        // digits.
        s.database = QStringLiteral("okvt_") + unique.toLower();
    }
    s.writable = true;
    return s;
}

TestDatabase::TestDatabase()
{
    // Ends the whole test program, so a test asks engineAvailable() and skips before it makes one
    // of these.
    if (!engineAvailable())
        qFatal("TestDatabase needs the PostgreSQL test server (OSKAVEL_TEST_PG_SERVER)");
    m_settings = freshSettings(QStringLiteral("main"));
    if (engine() == okv::Driver::SQLite) {
        QFile f(m_settings.server);
        // SQLite takes a file of no length as an empty database. The file is closed again at the
        // end of this block, before a connection opens it.
        f.open(QIODevice::WriteOnly);
    } else {
        okv::setup::ensurePostgresDatabase(m_settings);
    }
    // As the set-up tool makes it, then the program connects.
    okv::setup::createSchema(okv::openConnection(m_settings, fixtureConnection));
    // Comes after the schema, so the program's connection finds the tables in place. The fixture's
    // connection stays open under its name, although no handle to it is kept here.
    okv::connectApp(m_settings);
}

TestDatabase::~TestDatabase()
{
    // Both sessions have to end first: PostgreSQL will not drop a database in use. The false
    // argument looks a connection up without opening it again. On SQLite the file goes with m_dir,
    // which is destroyed after this body.
    for (const QString &name : {okv::appConnectionName, fixtureConnection}) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (engine() == okv::Driver::PostgreSQL) {
        try {
            // An exception leaving a destructor ends the program, so a failed drop is only
            // reported.
            okv::setup::dropPostgresDatabase(m_settings);
        } catch (const okv::DbError &e) {
            qWarning("could not drop test database: %s", qPrintable(e.message()));
        }
    }
}

okv::ConnectionSettings TestDatabase::programSettings() const
{
    okv::ConnectionSettings s = m_settings;
    s.writable = false;
    return s;
}

QSqlDatabase TestDatabase::db() const
{
    return okv::db();
}

QSqlDatabase TestDatabase::fixture()
{
    // Looks the connection up without opening it; reopenIfLost then deals with one that a test has
    // closed.
    const QSqlDatabase f = QSqlDatabase::database(fixtureConnection, false);
    okv::reopenIfLost(f);
    return f;
}

void TestDatabase::elsewhere(const std::function<void(const QSqlDatabase &)> &work) const
{
    const QString name = QStringLiteral("workstation2");
    {
        // The extra scope ends this handle before the connection's name is removed below.
        QSqlDatabase other = okv::openConnection(m_settings, name);
        work(other);
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
}

BoxRecorder::BoxRecorder()
{
    okv::msg::setResponder([this](const okv::msg::Box &b) {
        boxes.append(b);
        // Runs after the box is recorded and before the queue is looked at, so it can read the box
        // as the last of `boxes` and can still append the answer that this very box gets.
        if (whileShown)
            whileShown(b);
        if (!answers.isEmpty())
            return answers.takeFirst();
        switch (b.buttons) {
        case okv::msg::Buttons::YesNo: return QMessageBox::Yes;
        case okv::msg::Buttons::RetryExit: return QMessageBox::Cancel;
        default: return QMessageBox::Ok;
        }
    });
}

BoxRecorder::~BoxRecorder()
{
    // The responder holds a pointer to this recorder and must not outlive it.
    okv::msg::setResponder({});
}

QStringList BoxRecorder::texts() const
{
    QStringList t;
    for (const auto &b : boxes)
        t << b.text;
    return t;
}

ModalRecorder::ModalRecorder()
{
    okv::setModalHook([this](QDialog *d) {
        // Noted before the handler runs, so the handler finds the current dialog last in `shown`.
        // Without a handler the dialog counts as cancelled.
        shown << d->objectName();
        return handler ? handler(d) : int(QDialog::Rejected);
    });
}

ModalRecorder::~ModalRecorder()
{
    okv::setModalHook({});
}

PreviewRecorder::PreviewRecorder(std::function<QStringList()> during)
{
    modal.handler = [this, during = std::move(during)](QDialog *d) {
        // Each modal dialog adds an entry here, an empty layout if it carries no such property,
        // while `documents` grows for print previews alone. The two lists match index by index
        // only when nothing but previews was shown.
        printed << qvariant_cast<okv::report::Layout>(d->property("reportLayout"));
        if (auto *preview = qobject_cast<QPrintPreviewDialog *>(d))
            documents << preview->printer()->docName();
        if (during)
            duringPreview = during();
        return int(QDialog::Rejected);
    };
}

// Defined here because the header only declares Layout, and destroying the list of layouts needs
// the whole type.
PreviewRecorder::~PreviewRecorder() = default;

// Shared by the two threads. `ready` goes from the worker to the constructor, `go` from the owner
// to the worker. `released` belongs to the owner's thread alone; `error` is written by the worker
// and needs no lock because it is read after join().
struct SecondWorkstation::State {
    QSemaphore ready, go;
    QString error;
    std::thread thread;
    bool released = false;
};

SecondWorkstation::SecondWorkstation(const okv::ConnectionSettings &settings,
                                     std::function<void(const QSqlDatabase &)> work)
    : m_state(std::make_unique<State>())
{
    // Connection names are shared by the whole process, so a counter keeps workstations that live
    // at the same time apart: "workstation1", "workstation2" and so on. It is atomic because they
    // may be made from different threads.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("workstation%1").arg(++serial);
    State *st = m_state.get();
    // The thread uses State through a plain pointer, which holds because the destructor joins
    // before m_state is freed. The connection is opened in here since Qt ties a connection to the
    // thread that created it.
    st->thread = std::thread([st, settings, name, work = std::move(work)] {
        {
            bool opened = false;
            try {
                QSqlDatabase other = okv::openConnection(settings, name);
                opened = true;
                st->ready.release();
                st->go.acquire();
                work(other);
            } catch (const okv::DbError &e) {
                // A DbError from opening or from the work ends up here. `work` must let no other
                // exception out, as one leaving a thread's function ends the process.
                st->error = e.message();
            }
            // When opening failed, nobody has released `ready` yet and the constructor would wait
            // for ever. It then returns normally, the work never runs, and error() tells why.
            if (!opened)
                st->ready.release();
            QSqlDatabase::database(name, false).close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    st->ready.acquire();
}

SecondWorkstation::~SecondWorkstation()
{
    join();
}

void SecondWorkstation::go()
{
    // Keeps it to one permit however often go() is called; join() calls it too.
    if (!m_state->released) {
        m_state->released = true;
        m_state->go.release();
    }
}

void SecondWorkstation::join()
{
    // Without this, joining a worker that still waits for its start would never return. The
    // joinable() check lets the destructor follow an explicit join().
    go();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QString SecondWorkstation::error() const
{
    return m_state->error;
}

namespace {

// Ends the test program on failure: with the trigger missing, or left behind, later results would
// mean nothing.
void runDdl(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
}

} // namespace

InjectedFailure::InjectedFailure(const QSqlDatabase &db, const QString &table, const QString &event,
                                 const QString &condition)
    : m_db(db), m_table(table)
{
    const QString when = condition.isEmpty() ? QStringLiteral("true") : condition;
    if (okvtest::engine() == okv::Driver::SQLite) {
        // The condition becomes the trigger's WHEN. raise(abort) undoes the failing statement and
        // leaves the transaction open, whereas on PostgreSQL an exception spoils the transaction
        // until it is rolled back. The trigger's name is fixed, so one InjectedFailure at a time.
        runDdl(db, QStringLiteral("create trigger okv_injected_failure before %1 on %2 when %3 "
                                  "begin select raise(abort, 'injected failure'); end")
                       .arg(event, table, when));
        return;
    }
    // A PostgreSQL trigger needs a function, so the condition goes into its body; an inserted or
    // updated row that does not meet it passes unchanged. The function outlives the trigger, and
    // "or replace" lets the next InjectedFailure take it over.
    runDdl(db, QStringLiteral("create or replace function okv_injected_failure() returns trigger language plpgsql as $$ "
                              "begin if %1 then raise exception 'injected failure'; end if; return new; end $$")
                   .arg(when));
    runDdl(db, QStringLiteral("create trigger okv_injected_failure before %1 on %2 for each row "
                              "execute function okv_injected_failure()")
                   .arg(event, table));
}

InjectedFailure::~InjectedFailure()
{
    // PostgreSQL names triggers per table and wants the table here, SQLite does not. The
    // connection must still be open, and a transaction that failed on it rolled back, or this
    // statement fails and ends the program.
    runDdl(m_db, okvtest::engine() == okv::Driver::SQLite
                     ? QStringLiteral("drop trigger okv_injected_failure")
                     : QStringLiteral("drop trigger okv_injected_failure on %1").arg(m_table));
}

bool waitForLockWaiter(const QSqlDatabase &db, int waiters)
{
    QDeadlineTimer deadline(60000);
    if (okv::driverOf(db) == okv::Driver::SQLite) {
        // A waiting connection calls its busy handler again at least every
        // 100 ms while the lock is held: one that does so after this mark waits now.
        const quint64 mark = okv::lockWaitMark();
        while (!deadline.hasExpired()) {
            if (okv::connectionsWaitingSince(db, mark) >= waiters)
                return true;
            // Sleeps without handling events, so the waiters have to run in other threads or
            // processes.
            QThread::msleep(10);
        }
        return false;
    }
    while (!deadline.hasExpired()) {
        // Inside a transaction the server shows the activity as it first read
        // it there, unless told to read it afresh.
        okv::scalar(db, QStringLiteral("select pg_stat_clear_snapshot()"));
        // Compares for equality and counts each session of this database that waits on a lock, so
        // a waiter the test did not reckon with keeps this from becoming true.
        if (count(db, QStringLiteral("select count(*) from pg_stat_activity where "
                                     "datname = current_database() and wait_event_type = 'Lock'")) == waiters)
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool endServerSession(const okv::ConnectionSettings &settings, const QVariant &backend)
{
    bool gone = false;
    // The work starts when join() below releases it. `gone` is written in the worker's thread and
    // read after the join, so it needs no lock.
    SecondWorkstation admin(settings, [&](const QSqlDatabase &other) {
        okv::scalar(other, QStringLiteral("select pg_terminate_backend(:p)"), {{"p", backend}});
        // The process ends a moment after it is told to, later on a busy machine.
        const QString left = QStringLiteral("select count(*) from pg_stat_activity where pid = :p");
        QDeadlineTimer deadline(60000);
        // The assignment takes the result of the comparison: a count of 1 makes `gone` false and
        // the loop goes on, 0 makes it true and ends it. The server is asked at least once, and
        // its last answer is the one kept.
        while (!(gone = okv::scalar(other, left, {{"p", backend}}).toInt() == 0) && !deadline.hasExpired())
            QThread::msleep(10);
    });
    admin.join();
    return admin.error().isEmpty() && gone;
}

namespace {

QString sessionsNameOf(qint64 pid)
{
    return QStringLiteral("okvt-%1").arg(pid);
}

} // namespace

void nameSessionsAfterThisProcess()
{
    // Has to run before the child opens its sessions, since a session gets its application_name on
    // connecting. The parent builds the same name from the child's process id: 4711 gives
    // "okvt-4711".
    QCoreApplication::setApplicationName(sessionsNameOf(QCoreApplication::applicationPid()));
}

QString serverToolsRefusal(const QSqlDatabase &db)
{
    if (okv::driverOf(db) != okv::Driver::PostgreSQL)
        return QString();
    return okv::backup::clientRefusal(okv::backup::Server::of(db));
}

bool restoreGoneFromServer(const okv::ConnectionSettings &settings, qint64 program)
{
    if (settings.driver != okv::Driver::PostgreSQL)
        return true;
    // A session's application_name is the program's name and version (postgresConnectOptions).
    const QString programName =
        program > 0 ? QStringLiteral("%1 %2").arg(sessionsNameOf(program), QCoreApplication::applicationVersion()).trimmed()
                    : QString();
    // Asking from "postgres" keeps this check's own session out of the database it watches, and
    // works while that database refuses connections.
    okv::ConnectionSettings server = settings;
    server.database = QStringLiteral("postgres");
    const QString name = QStringLiteral("okvt_restore_gone");
    bool gone = false;
    try {
        const QSqlDatabase db = okv::openConnection(server, name);
        // PostgreSQL shows an advisory lock with one 64-bit key as objsubid 1, its halves in
        // classid and objid, and one with two keys as objsubid 2. The first form carries the
        // database's oid in its key; the gate's key does not, so l.database has to tell databases
        // apart. Shared holders of the gate are not counted. The test for an empty :program keeps
        // sessions without a name from matching when there is no child.
        const QString left = QStringLiteral(
            "select (select count(*) from pg_locks l where l.locktype = 'advisory' and l.classid = :class "
            "and ((l.objsubid = 1 and l.objid = d.oid) or (l.objsubid = 2 and l.objid = :gate and l.database = d.oid "
            "and l.mode = 'ExclusiveLock'))) "
            "+ (select count(*) from pg_stat_activity a where (a.datname = d.datname and a.application_name like "
            "'oskavel-restore-%') or (a.application_name = :program and :program <> '')) "
            "from pg_database d where d.datname = :db");
        QDeadlineTimer deadline(60000);
        while (!(gone = okv::scalar(db, left,
                                    {{"class", okv::restoreLockClass},
                                     {"gate", okv::writeGateKey},
                                     {"program", programName},
                                     {"db", settings.database}})
                            .toInt()
                        == 0)
               && !deadline.hasExpired())
            QThread::msleep(20);
    } catch (const okv::DbError &e) {
        qWarning("%s %s", qPrintable(e.message()), qPrintable(e.detail()));
    }
    // Reached after success and failure alike; the handle from the try block is gone by now, so
    // the name can be removed.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return gone;
}

QString holderLine(qint64 pid)
{
    // Null when the effective user has no account entry, as may be in a container; the number
    // stands in for the name then.
    const passwd *account = getpwuid(geteuid());
    return QStringLiteral("程序 %1，进程号 %2，用户 %3")
        .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        .arg(pid)
        .arg(account ? QString::fromLocal8Bit(account->pw_name) : QString::number(geteuid()));
}

bool chooseFromList(QComboBox *box, const QString &text, Choose how)
{
    box->window()->activateWindow();
    box->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (how == Choose::MouseClick) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        // The style tells where the arrow is. In an editable box a click elsewhere would land in
        // the text and open no list.
        const QRect arrow =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    } else {
        QTest::keyClick(box, how == Choose::F4Keys ? Qt::Key_F4 : Qt::Key_Down,
                        how == Choose::F4Keys ? Qt::NoModifier : Qt::AltModifier);
    }
    QAbstractItemView *list = box->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }, 60000)) {
        const QString what = QStringLiteral("the list of %1 did not open");
        // qFail only records the failure and returns, so the function has to leave by itself.
        QTest::qFail(qPrintable(what.arg(box->objectName())), __FILE__, __LINE__);
        return false;
    }
    const int row = box->findText(text, Qt::MatchExactly);
    if (row < 0) {
        // Closes the list so that it does not cover what the test does next. The test is not
        // failed here: a missing entry may be just what it checks.
        QTest::keyClick(list, Qt::Key_Escape);
        return false;
    }
    if (how == Choose::MouseClick) {
        // The list ignores a release that comes right after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QRect r = list->visualRect(list->model()->index(row, box->modelColumn(), list->rootIndex()));
        QTest::mouseMove(list->viewport(), r.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    } else {
        // Home gives a known start whatever was chosen before. The loop counts from the row the
        // list reports: from row 0 to row 3 it presses Down three times.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = list->currentIndex().row(); i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    }
    if (!QTest::qWaitFor([list] { return !list->isVisible(); }, 60000)) {
        const QString what = QStringLiteral("the list of %1 did not close after choosing %2");
        QTest::qFail(qPrintable(what.arg(box->objectName(), text)), __FILE__, __LINE__);
        return false;
    }
    QApplication::processEvents();
    QWidget *focused = QApplication::focusWidget();
    // In an editable box the line edit may hold the focus rather than the box, so Tab goes to
    // whichever widget has it. Leaving the field lets the form react as it does for a person.
    QTest::keyClick(focused ? focused : box, Qt::Key_Tab);
    QApplication::processEvents();
    return true;
}

void pasteInto(QWidget *field, const QString &text)
{
    // The focus goes to the field as given, but the keys below are sent straight to a widget, so
    // for an editable drop-down that must be its line edit. The clipboard keeps the pasted text
    // afterwards.
    field->setFocus(Qt::TabFocusReason);
    // A drop-down's text is typed into its own line edit.
    if (auto *box = qobject_cast<QComboBox *>(field); box && box->lineEdit())
        field = box->lineEdit();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

QStringList textsOf(const okv::report::Layout &layout, const QString &object)
{
    QStringList out;
    for (const okv::report::Page &p : layout.pages)
        for (const okv::report::TextItem &t : p.items)
            if (t.object.compare(object, Qt::CaseInsensitive) == 0)
                out << t.text;
    return out;
}

QStringList bandsOf(const okv::report::Layout &layout)
{
    QStringList bands;
    for (const okv::report::Page &p : layout.pages) {
        // Starts afresh on each page, so a band that runs over a page break is listed on both
        // pages. Items in header, line, line, footer give header, line, footer.
        QString last;
        for (const okv::report::TextItem &t : p.items)
            if (t.band != last)
                bands << (last = t.band);
    }
    return bands;
}

bool writeTemplateCopy(const QString &dir, const QString &fileName, const QString &object, const QString &text)
{
    QFile shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/reports/") + fileName);
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    QJsonObject tpl = QJsonDocument::fromJson(shipped.readAll()).object();
    // Qt's JSON arrays and objects are values, so this is a copy. A change has to be put back
    // level by level, item into objects, objects into band, band into bands and these into the
    // template, or it is lost. Unreadable JSON yields no bands and so ends as not found.
    QJsonArray bands = tpl[QStringLiteral("bands")].toArray();
    bool found = false;
    for (qsizetype b = 0; b < bands.size(); ++b) {
        QJsonObject band = bands[b].toObject();
        QJsonArray objects = band[QStringLiteral("objects")].toArray();
        for (qsizetype o = 0; o < objects.size(); ++o) {
            QJsonObject item = objects[o].toObject();
            // Exact in case, unlike textsOf. The search goes on after a match, so each object of
            // that name gets the text.
            if (item[QStringLiteral("name")].toString() != object)
                continue;
            item[QStringLiteral("text")] = text;
            objects[o] = item;
            found = true;
        }
        band[QStringLiteral("objects")] = objects;
        bands[b] = band;
    }
    tpl[QStringLiteral("bands")] = bands;
    // Checked before anything is created, so a missing object leaves no folder or file behind.
    if (!found || !QDir(dir).mkpath(QStringLiteral("reports")))
        return false;
    QFile copy(dir + QStringLiteral("/reports/") + fileName);
    if (!copy.open(QIODevice::WriteOnly))
        return false;
    copy.write(QJsonDocument(tpl).toJson());
    return true;
}

int count(const QSqlDatabase &db, const QString &sql)
{
    return okv::scalar(db, sql).toInt();
}

QList<QVariantMap> readRows(const QSqlDatabase &db, const QString &sql, okv::Binds binds)
{
    okv::Sql q(db, sql);
    q.exec(binds);
    QList<QVariantMap> rows;
    while (q.next()) {
        // Columns are keyed by name alone, so of two with the same name in upper case the later
        // one wins; give them aliases.
        const QSqlRecord rec = q.query().record();
        QVariantMap row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), q.value(i));
        rows << row;
    }
    return rows;
}

QVariantMap readRow(const QSqlDatabase &db, const QString &sql, okv::Binds binds)
{
    return readRows(db, sql, binds).value(0);
}

QStringList rowTexts(const QSqlDatabase &db, const QString &sql)
{
    okv::Sql q(db, sql);
    q.exec();
    QStringList out;
    const int n = q.query().record().count();
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < n; ++i) {
            // Null is tested first, since a null number would otherwise read as 0. Numbers go
            // through double so that both engines give one text: an integer 3 and a 3.0 both
            // become "3", and 2.50 becomes "2.5".
            const QVariant v = q.value(i);
            const int type = v.typeId();
            cells << (v.isNull() ? QStringLiteral("null")
                      : type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                          ? QString::number(v.toDouble())
                          : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList columnTexts(const QTableView *grid, int column)
{
    QStringList out;
    const QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        QTest::qFail(qPrintable(QStringLiteral("%1 did not become active").arg(window->metaObject()->className())),
                     __FILE__, __LINE__);
}

void typeText(QLineEdit *field, const QString &text)
{
    // One character beyond ASCII sends the whole text to the clipboard before a key is typed, so
    // the parts never arrive by two ways.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            pasteInto(field, text);
            return;
        }
    }
    field->setFocus(Qt::TabFocusReason);
    // The first key replaces the selection. An empty text types nothing and leaves the old one
    // standing; retype clears the field in that case.
    field->selectAll();
    QTest::keyClicks(field, text);
}

void clickCell(QTableView *grid, int row, int column)
{
    const QModelIndex i = grid->model()->index(row, column);
    // Scrolling comes first because visualRect is measured in the viewport as it stands, and the
    // click goes to the viewport, which is what receives a view's mouse events.
    grid->scrollTo(i);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
}

void wheelOver(QTableView *grid, int dy)
{
    // dy is an angle in eighths of a degree, so a usual notch is 120 or -120.
    QWheelEvent e(QPointF(5, 5), grid->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &e);
}

void typeDate(QDateEdit *field, const QString &isoDate)
{
    field->setFocus(Qt::TabFocusReason);
    // Qt moves to the next section once one is full: "2025-03-18" is typed as 20250318, filling
    // year, month and day in turn. The field must show them in that order with four, two and two
    // digits.
    field->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(field, QString(isoDate).remove(QLatin1Char('-')));
}

void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // Unlike typeText, this sends one event for each character, so the field's validators and
    // change signals see each intermediate text.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QString describeCell(const okv::sheet::Cell &cell)
{
    using okv::sheet::Cell;
    switch (cell.type) {
    case Cell::Empty: return QString();
    case Cell::Text: return QStringLiteral("T:") + cell.text;
    case Cell::Number: return QStringLiteral("N:") + cell.text;
    case Cell::Bool: return QStringLiteral("B:") + cell.text;
    case Cell::Date: return QStringLiteral("D:") + cell.text;
    case Cell::Uncalculated: return QStringLiteral("F:");
    }
    // Reached only by a value outside the cases above; leaving out a default lets the compiler
    // warn when a cell type is added.
    return QStringLiteral("?");
}

} // namespace okvtest

namespace okvtest {

okv::xlsx::Rows readWorkbook(const QString &path)
{
    okv::xlsx::Workbook book;
    QString error;
    if (!book.open(path, &error))
        qWarning("%s", qPrintable(error));
    // Sheets count from 0, so this is the first one.
    return book.sheet(0, &error);
}

QString exportDone(const QString &path)
{
    // Compared as a whole with the message box's text, so the wording, the line break and the
    // native separators all matter.
    return QStringLiteral("数据导出完成!\n") + QDir::toNativeSeparators(path);
}

QStringList sheetRow(const okv::xlsx::Rows &rows, int row, int columns)
{
    QStringList l;
    for (int c = 0; c < columns; ++c)
        l << okv::xlsx::cellAt(rows, row, c).text;
    return l;
}

} // namespace okvtest
