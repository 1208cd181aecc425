#include "AppLifecycle.h"

#include "formDataModule.h"
#include "platform/db/ConnectionHolders.h"
#include "platform/db/ConnectionNames.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace okv {

void endProgram()
{
    programEnding = true;
    QCoreApplication::exit(0);
}

void closeDatabase()
{
    // The workers' connections (a ledger window's) first: SQLite moves its
    // log into the file only as the last connection to it closes.
    holders::releaseAll();
    if (!QSqlDatabase::contains(appConnectionName))
        return;
    {
        QSqlDatabase d = db();
        if (d.isOpen() && driverOf(d) == Driver::SQLite) {
            // Qt's close finalizes every statement of the connection, a
            // query a window still holds included; SQLite then moves its log
            // into the file and removes it, this being the last connection.
            // The log's pages go into the file first, without waiting for
            // anyone, should another program still have the file open.
            QSqlQuery(d).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
        d.close();
    }
    removeConnection(appConnectionName);
}

} // namespace okv
