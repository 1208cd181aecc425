// bench_stockdata: fills a set-up database (see oskavel-setup) that has no
// goods yet with a large catalogue, to try the program on it.
//
//   bench_stockdata --driver sqlite --server file.db [--rows 100000]
//   bench_stockdata --driver postgresql --server host:port --user u [--password p]

#include "DbSetup.h"
#include "StockData.h"
#include "formDataModule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"driver", "sqlite or postgresql", "driver", "sqlite"});
    p.addOption({"server", "SQLite file, or PostgreSQL host[:port]", "server"});
    p.addOption({"user", "PostgreSQL user", "user", "postgres"});
    p.addOption({"password", "PostgreSQL password", "password"});
    p.addOption({"rows", "goods rows", "rows", "100000"});
    p.process(app);

    QTextStream out(stdout);
    okv::ConnectionSettings s;
    if (!okv::parseDriverName(p.value("driver"), &s.driver) || p.value("server").isEmpty()) {
        p.showHelp(2);
    }
    s.server = p.value("server");
    s.user = p.value("user");
    s.password = p.value("password");
    okv::bench::StockDataShape shape;
    shape.goodsRows = p.value("rows").toInt();
    try {
        okv::connectApp(s);
        if (!okv::setup::isInitialised(okv::db())) {
            out << "the database is not set up; run oskavel-setup first" << Qt::endl;
            return 1;
        }
        if (okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 货品目录")).toLongLong() > 0) {
            out << "the database already has goods; nothing written" << Qt::endl;
            return 1;
        }
        okv::bench::generateStockData(okv::db(), shape);
    } catch (const okv::DbError &e) {
        out << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    out << shape.goodsRows << " goods rows written" << Qt::endl;
    return 0;
}
