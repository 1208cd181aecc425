#include "formDataModule.h"

#include "DbSetup.h"
#include "RestoreAccount.h"
#include "platform/db/ConnectionNames.h"
#include "platform/db/RestoreMark.h"
#include "platform/db/SqliteWait.h"

#include <QUuid>

namespace okv {

namespace {

QString scratchName(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

// The program's session opened again on a database that a newer version has
// upgraded since: it would go on storing the old way.
void refuseNewerDatabase(const QSqlDatabase &session)
{
    if (session.connectionName() != appConnectionName)
        return;
    const int version = setup::storedVersion(session);
    if (version > setup::schemaVersion)
        throw DbError(QStringLiteral("数据库已升级到版本 %1，高于本程序的版本（%2），本程序不能再保存，本次操作未完成。"
                                     "请关闭本程序，更新为新版本后再使用。")
                          .arg(version)
                          .arg(setup::schemaVersion));
}

// A program session opened again: refused on a newer database; a restore
// that ended the session before is learnt here, reads included, whichever
// of the program's connections meets it first.
void checkReopenedSession(const QSqlDatabase &session)
{
    refuseNewerDatabase(session);
    if (watchesRestores(session))
        noteRestoreMark(session, scalar(session, QStringLiteral("select ") + restoreMarkColumn(session)).toString());
}

} // namespace

QSqlDatabase db()
{
    return QSqlDatabase::database(appConnectionName, false);
}

void connectApp(const ConnectionSettings &settings)
{
    ConnectionSwitch change(settings);
    change.keep();
}

ConnectionSwitch::ConnectionSwitch(const ConnectionSettings &settings)
{
    setSessionCheck(checkReopenedSession);
    if (QSqlDatabase::contains(appConnectionName)) {
        m_previous = scratchName("okv_previous_");
        QSqlDatabase::cloneDatabase(appConnectionName, m_previous);
    }
    // Whatever the program writes goes through a Transaction and its gate,
    // whatever session the settings were read for.
    ConnectionSettings own = settings;
    own.writable = false;
    try {
        openConnection(own, appConnectionName);
    } catch (...) {
        restore();
        throw;
    }
}

ConnectionSwitch::~ConnectionSwitch()
{
    if (!m_kept)
        restore();
}

void ConnectionSwitch::keep()
{
    m_kept = true;
    if (!m_previous.isEmpty())
        QSqlDatabase::removeDatabase(m_previous);
    m_previous.clear();
    // The workstation's session on this database begins: what it has seen of
    // the database's restores, and no bill told saved yet.
    forgetToldBills();
    try {
        rememberRestoreMark(db());
    } catch (const DbError &) {
        // Then not watched: there is no mark to compare a later one with.
    }
    // A database new to this workstation: the restores it holds are none of
    // this workstation's news, remembered or not (the notice says when it
    // cannot be). Asked without the lock wait, which a file another program
    // keeps to itself would spend at the start; not asked now, the notice
    // asks it first.
    const bool file = driverOf(db()) == Driver::SQLite;
    if (file)
        waitForLocksUpTo(db(), loneLockWaitMs());
    try {
        const QString key = restore::databaseKey(db());
        // Which of its bills this workstation was told saved, over restarts.
        restore::keepToldBillsOf(key);
        if (!restore::knowsDatabase(key))
            restore::adoptDatabase(key, restore::restoreTags(db()));
    } catch (const DbError &) {
    }
    if (file)
        waitForLocksUpTo(db(), lockWaitMs());
    // A login, or a connection made anew through the settings: the restores
    // of the database this workstation has not told yet are met, asked once
    // the program can tell them.
    noteRestoreMet();
}

void ConnectionSwitch::restore()
{
    if (QSqlDatabase::contains(appConnectionName)) {
        QSqlDatabase::database(appConnectionName, false).close();
        removeConnection(appConnectionName);
    }
    if (m_previous.isEmpty())
        return;
    QSqlDatabase::cloneDatabase(m_previous, appConnectionName);
    QSqlDatabase::removeDatabase(m_previous);
    m_previous.clear();
    try {
        reopenIfLost(db());
    } catch (const DbError &) {
        // It stays closed as it may have been; the next action tries again.
    }
}

} // namespace okv
