#include "formDataModule.h"

#include "platform/db/ConnectionNames.h"

#include <QUuid>

namespace okv {

namespace {

QString scratchName(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128);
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
    if (QSqlDatabase::contains(appConnectionName)) {
        m_previous = scratchName("okv_previous_");
        QSqlDatabase::cloneDatabase(appConnectionName, m_previous);
    }
    try {
        openConnection(settings, appConnectionName);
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
