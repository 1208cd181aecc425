/*
 * Keeps the program's connection under a fixed name and tries other settings under a throwaway
 * one.
 */
#include "formDataModule.h"

#include <QUuid>

namespace okv {

QSqlDatabase db()
{
    return QSqlDatabase::database(appConnectionName, true);
}

void connectApp(const ConnectionSettings &settings)
{
    openConnection(settings, appConnectionName);
}

void probeConnection(const ConnectionSettings &settings)
{
    const QString name = QStringLiteral("okv_probe_") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        // The handle must leave scope before removeDatabase, which expects no copy still in use.
        QSqlDatabase probe = openConnection(settings, name);
        probe.close();
    } catch (...) {
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace okv
