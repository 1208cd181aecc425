#pragma once
// Shared test fixtures: a fresh database on the engine under test, and
// scripted answers for message boxes and modal dialogs.

#include "platform/db/Database.h"
#include "platform/MessageBox.h"
#include "platform/sheets/XlsxReader.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QDialog;
class QLineEdit;
class QTableView;
class QWidget;

namespace okv::report {
struct Layout;
}
namespace okv::sheet {
struct Cell;
}

namespace okvtest {

// Engine of this run (OSKAVEL_TEST_DRIVER, default sqlite).
okv::Driver engine();
// False when the run is for PostgreSQL and no test server is configured.
bool engineAvailable();
QString engineName();

// A new, empty database with the full schema, opened as the program's own
// connection (ADOConnection1) and as the fixture's. Dropped again when the
// object goes.
//
// The program's connection (db(), okv::db()) is opened as in the office: on
// PostgreSQL read-only outside a Transaction, and every test program refuses
// a write on it outside a Transaction on both engines
// (okv::refuseLoneWritesForTesting, turned on at every test program's start
// by TestStart.cpp), so a routine that writes alone fails its test. Run the program's routines and forms on it, and read results
// there.
//
// What a test sets up or changes behind the program's back (rows, roles,
// tables, triggers) goes through fixture(), a writable session of its own
// to the same database. On SQLite it waits for a write transaction that
// the program's connection holds, in the same thread too: a test that writes
// inside such a transaction writes through that Transaction instead. A test
// may close it (a restore that swaps an SQLite file finds it open
// elsewhere); fixture() opens it again.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    QSqlDatabase db() const;
    // The fixture's connection ("okv_fixture") of the test database open now,
    // opened again when it was closed.
    static QSqlDatabase fixture();
    // The settings of a writable session of this database, as the fixture's
    // (ConnectionSettings::writable, asked for by name).
    okv::ConnectionSettings settings() const { return m_settings; }
    // The same database as a program connection: what the program's
    // connection is opened with, and any other opened as the office's session.
    okv::ConnectionSettings programSettings() const;
    // Settings of a writable session of the test server without a database
    // chosen (PostgreSQL), or of a new file path in the fixture's folder (SQLite).
    okv::ConnectionSettings freshSettings(const QString &label) const;
    QString dir() const { return m_dir.path(); }
    // Runs `work` on a connection of its own to this database, as another
    // workstation, and closes it again.
    void elsewhere(const std::function<void(const QSqlDatabase &)> &work) const;

private:
    QTemporaryDir m_dir;
    okv::ConnectionSettings m_settings;
    QStringList m_extraDatabases;
};

// Records every message box and answers it: with queued answers first, then
// with Yes / OK (退出 where it offers 重试 or 退出, so that nothing waits in
// a loop). `whileShown`, when set, runs while the box is open, before it is
// answered: what happens meanwhile (a colleague's work ending).
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    QList<okv::msg::Box> boxes;
    QList<QMessageBox::StandardButton> answers;
    std::function<void(const okv::msg::Box &)> whileShown;
    QStringList texts() const;
};

// Records every modal dialog instead of running it; `handler` may act on it
// (type, click) and returns the dialog's result.
class ModalRecorder {
public:
    ModalRecorder();
    ~ModalRecorder();
    QStringList shown; // object names of the dialogs, in order
    std::function<int(QDialog *)> handler;
};

// Closes every report preview at once, keeping its laid-out pages and what
// `during` returns while the preview is open (the list behind it, say).
class PreviewRecorder {
public:
    explicit PreviewRecorder(std::function<QStringList()> during = {});
    ~PreviewRecorder();
    ModalRecorder modal;
    QList<okv::report::Layout> printed;
    QStringList documents; // the name each print job carries
    QStringList duringPreview;
};

// A second workstation: `work` runs on a connection of its own in another
// thread. The constructor returns once that connection is open; go() lets
// the work start; the destructor lets it go and waits for it.
class SecondWorkstation {
public:
    SecondWorkstation(const okv::ConnectionSettings &settings, std::function<void(const QSqlDatabase &)> work);
    ~SecondWorkstation();
    void go();
    void join();
    QString error() const; // a DbError of opening or of the work; read after join()

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// True once `waiters` other connections wait on a lock: the server shows them
// waiting (PostgreSQL), or their busy handlers are called while `db` holds
// the lock (SQLite); false when they were not within a minute, the time a
// step of another workstation is given. `db` may be inside a transaction.
bool waitForLockWaiter(const QSqlDatabase &db, int waiters = 1);

// PostgreSQL: ends the session of server process `backend` from a connection
// of its own, as a server restart does, and returns once the server has let
// it go (false when it had not after a minute).
bool endServerSession(const okv::ConnectionSettings &settings, const QVariant &backend);

// A program of this test executable started as a child (a restore run in a
// process of its own) names its server sessions after its process id, so
// that its parent can tell when the server has let every one of them go.
void nameSessionsAfterThisProcess();
// PostgreSQL: true once nothing of a restore of the database of `settings`
// is left on the server: no lock of its keeper, no write gate of its guard,
// no session of its pg_restore, and (`program`: the process id of an ended
// child that named its sessions, 0 for none) no session of that program.
// The server lets a session go a moment after its program dies or closes
// it. False when something was still there after a minute; true at once on
// SQLite.
bool restoreGoneFromServer(const okv::ConnectionSettings &settings, qint64 program = 0);
// PostgreSQL: why the pg_dump and pg_restore installed here cannot serve the
// server of `db` (older than it), for a test that backs up or restores to
// skip with; empty when they can, and on SQLite.
QString serverToolsRefusal(const QSqlDatabase &db);
// How a refusal names a process of this test executable that holds an
// SQLite file (programsHoldingLocks): "程序 …，进程号 …，用户 …".
QString holderLine(qint64 pid);

// How a person opens a drop-down's list and picks an entry in it.
enum class Choose {
    MouseClick, // a click on the box's arrow, then a click on the entry
    F4Keys,     // F4, Down until the entry, Enter
    AltDownKeys // Alt+Down, Down until the entry, Enter
};
// Gives the box the focus, opens its list, picks `text` there and closes the
// list as `how` says, then leaves the field with Tab. False when the list
// does not offer `text`, or does not open or close (which fails the test).
[[nodiscard]] bool chooseFromList(QComboBox *box, const QString &text, Choose how);

// A click on the cell (row, column) of the grid, scrolled into view first.
void clickCell(QTableView *grid, int row, int column);
// One notch of the mouse wheel over the grid: dy < 0 turns it towards the user.
void wheelOver(QTableView *grid, int dy);
// The date typed over the field's sections as "yyyy-MM-dd", from the year on.
void typeDate(QDateEdit *field, const QString &isoDate);
// Clears the field (Ctrl+A, Delete) and types `text` key by key; characters
// beyond ASCII arrive as a key with its text, as an input method sends them.
void retype(QLineEdit *field, const QString &text);

// Pastes `text` over what the field holds (Ctrl+A, Ctrl+V from the
// clipboard), as a person brings a long text into a field.
void pasteInto(QWidget *field, const QString &text);

// Every text the laid-out pages show for a report object (name without
// regard to case), in page order.
QStringList textsOf(const okv::report::Layout &layout, const QString &object);
// The names of the bands on each page, in order, a run of outputs of one
// band (the line bands) once.
QStringList bandsOf(const okv::report::Layout &layout);

// While it lives, every `event` ("insert", "update" or "delete") on `table`
// fails with "injected failure" where `condition`, an SQL expression over the
// row (new.…; empty: always), holds: a database failure in the middle of a
// posting, on either engine.
class InjectedFailure {
public:
    InjectedFailure(const QSqlDatabase &db, const QString &table, const QString &event, const QString &condition = {});
    ~InjectedFailure();
    InjectedFailure(const InjectedFailure &) = delete;
    InjectedFailure &operator=(const InjectedFailure &) = delete;

private:
    QSqlDatabase m_db;
    QString m_table;
};

// Writes a copy of the shipped report template `fileName` into `dir`/reports
// with the design text of `object` set to `text`, for a test that makes `dir`
// the program's folder. False when the template or the object is missing.
bool writeTemplateCopy(const QString &dir, const QString &fileName, const QString &object, const QString &text);

// The first sheet of a written workbook (empty, with a warning, when it
// cannot be read), and the texts of one of its rows.
okv::xlsx::Rows readWorkbook(const QString &path);
QStringList sheetRow(const okv::xlsx::Rows &rows, int row, int columns);

// The notice of a finished export of the workbook at `path`.
QString exportDone(const QString &path);

// Count of rows a query returns as its first column.
int count(const QSqlDatabase &db, const QString &sql);

// The rows a select returns, each by column name in upper case (PostgreSQL
// folds "ID" to "id"); readRow gives the first, empty when there is none.
QList<QVariantMap> readRows(const QSqlDatabase &db, const QString &sql, okv::Binds binds = {});
QVariantMap readRow(const QSqlDatabase &db, const QString &sql, okv::Binds binds = {});
// One text per row of a select, its columns joined by "|": numbers in their
// shortest form, NULL as "null".
QStringList rowTexts(const QSqlDatabase &db, const QString &sql);

// The texts a grid shows in one column, top to bottom.
QStringList columnTexts(const QTableView *grid, int column);

// Shows the window and waits until it is the active one; fails the test if it never is.
void showActive(QWidget *window);
// Types `text` over what the field holds; a text beyond ASCII arrives at
// once, as an input method brings it.
void typeText(QLineEdit *field, const QString &text);

// PostgreSQL: opens the database of `settings` to connections or closes it
// (ALTER DATABASE … WITH ALLOW_CONNECTIONS), as its administrator does, over
// a connection to the server's database "postgres". False when refused.
bool allowConnections(const okv::ConnectionSettings &settings, bool allow);

// Grants `clerk` the rights on the database under test exactly as README
// tells an office to (readmeGrants); false when README gives no command or
// one fails.
bool grantAsReadme(const QString &owner, const QString &clerk);

// PostgreSQL: a login role of the workstations, made and granted the test
// database's tables as README tells an office (`owner`: the fixture's
// settings, whose role owns them); dropped again when it goes.
class OfficeClerk {
public:
    explicit OfficeClerk(const okv::ConnectionSettings &owner);
    ~OfficeClerk();
    OfficeClerk(const OfficeClerk &) = delete;
    OfficeClerk &operator=(const OfficeClerk &) = delete;
    bool made() const { return m_made; }
    // The owner's settings with the clerk's role, as a program connection.
    okv::ConnectionSettings settings() const;

private:
    okv::ConnectionSettings m_settings;
    bool m_made = false;
};

// PostgreSQL: while it lives, only a superuser may connect to the server's
// `databases` (REVOKE CONNECT … FROM PUBLIC), as an office keeps its clerks
// out of "postgres"; granted again when it goes. The right is the whole
// server's: a test entry that takes it runs apart from those whose roles
// connect there (RESOURCE_LOCK okv_server_connect_rights).
class KeptOutOfServerDatabases {
public:
    explicit KeptOutOfServerDatabases(const QStringList &databases);
    ~KeptOutOfServerDatabases();
    KeptOutOfServerDatabases(const KeptOutOfServerDatabases &) = delete;
    KeptOutOfServerDatabases &operator=(const KeptOutOfServerDatabases &) = delete;
    bool done() const { return m_done; }

private:
    QStringList m_databases;
    bool m_done = false;
};

// A workbook cell as one text: "T:007", "N:1.5", "B:TRUE", "D:2025-03-18",
// or "" for an empty cell.
QString describeCell(const okv::sheet::Cell &cell);

} // namespace okvtest
