#pragma once
// Holds every ledger run of the windows going until it is stopped: each run
// first waits on its own connection in a statement that lasts until the
// window stops it (SQLite: an interrupt; PostgreSQL: a cancel request).

#include "LedgerRun.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>

namespace okvtest {

inline void holdLedgerRuns()
{
    okv::stats::setBeforeRunForTesting([](const QSqlDatabase &db) {
        const QString wait = okv::driverOf(db) == okv::Driver::SQLite
                                 ? QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n "
                                                  "WHERE k < 4000000000) SELECT count(*) FROM n")
                                 : QStringLiteral("SELECT pg_sleep(120)");
        QSqlQuery q(db);
        if (!q.exec(wait))
            throw okv::databaseError(db, q.lastError());
    });
}

inline void releaseLedgerRuns()
{
    okv::stats::setBeforeRunForTesting({});
}

} // namespace okvtest
