#include "BenchRun.h"

#include "DbSetup.h"
#include "formDataModule.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QUuid>
#include <algorithm>

namespace okv::bench {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void addDatabaseOptions(QCommandLineParser &p)
{
    p.addOption({"driver", "sqlite or postgresql", "driver", "sqlite"});
    p.addOption({"server", "PostgreSQL host[:port]", "server", "127.0.0.1:5432"});
    p.addOption({"user", "PostgreSQL user", "user", "postgres"});
    p.addOption({"password", "PostgreSQL password", "password"});
    p.addOption({"runs", "timed runs per measurement", "runs", "15"});
    p.addOption({"keep", "keep the database for a look afterwards"});
}

int runsOption(const QCommandLineParser &p)
{
    return std::max(1, p.value("runs").toInt());
}

BenchDatabase::BenchDatabase(const QCommandLineParser &p) : m_keep(p.isSet("keep"))
{
    if (!okv::parseDriverName(p.value("driver"), &m_settings.driver))
        throw DbError(QStringLiteral("unknown driver ") + p.value("driver"));
    if (m_settings.driver == okv::Driver::SQLite) {
        m_settings.server = m_dir.filePath("bench.db");
        QFile f(m_settings.server);
        f.open(QIODevice::WriteOnly);
    } else {
        m_settings.server = p.value("server");
        m_settings.user = p.value("user");
        m_settings.password = p.value("password");
        m_settings.database = QStringLiteral("okvbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        okv::setup::ensurePostgresDatabase(m_settings);
        m_created = true;
    }
    okv::connectApp(m_settings);
    okv::setup::createSchema(okv::db());
}

BenchDatabase::~BenchDatabase()
{
    {
        QSqlDatabase d = QSqlDatabase::database(okv::appConnectionName, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(okv::appConnectionName);
    if (m_keep) {
        m_dir.setAutoRemove(false);
        out() << "kept database "
              << (m_settings.driver == okv::Driver::SQLite ? m_settings.server : m_settings.database) << Qt::endl;
        return;
    }
    if (m_created) {
        try {
            okv::setup::dropPostgresDatabase(m_settings);
        } catch (const okv::DbError &) {
        }
    }
}

double medianMs(int runs, const std::function<void(int)> &step)
{
    step(-1); // warm-up, not counted
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void report(const QString &what, double ms)
{
    out() << QStringLiteral("%1  %2 ms").arg(what, -52).arg(ms, 8, 'f', 2) << Qt::endl;
}

} // namespace okv::bench
