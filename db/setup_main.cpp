// oskavel-setup: creates an Oskavel database (schema, base rows, first
// administrator) on SQLite or PostgreSQL, and optionally a matching config.ini.

#include "DbSetup.h"
#include "app/AppConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

QString prompt(const QString &question, bool secret)
{
    QTextStream out(stdout);
    out << question << Qt::flush;
    termios old{};
    const bool tty = isatty(STDIN_FILENO);
    if (secret && tty) {
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (secret && tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        out << "\n" << Qt::flush;
    }
    return line;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "oskavel-setup: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("oskavel-setup"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Creates an Oskavel database: schema, base rows and the first administrator."));
    p.addHelpOption();
    p.addOption({QStringLiteral("driver"), QStringLiteral("sqlite or postgresql."), QStringLiteral("driver"), QStringLiteral("sqlite")});
    p.addOption({QStringLiteral("server"), QStringLiteral("SQLite database file, or PostgreSQL host[:port]."), QStringLiteral("server")});
    p.addOption({QStringLiteral("user"), QStringLiteral("PostgreSQL login."), QStringLiteral("user")});
    p.addOption({QStringLiteral("password"), QStringLiteral("PostgreSQL password."), QStringLiteral("password")});
    p.addOption({QStringLiteral("admin"), QStringLiteral("Name of the first administrator."), QStringLiteral("name")});
    p.addOption({QStringLiteral("admin-password"), QStringLiteral("Password of the first administrator."), QStringLiteral("password")});
    p.addOption({QStringLiteral("config"), QStringLiteral("Also write a matching config.ini into this folder."), QStringLiteral("dir")});
    p.process(app);

    okv::ConnectionSettings s;
    if (!okv::parseDriverName(p.value(QStringLiteral("driver")), &s.driver))
        return fail(QStringLiteral("unknown driver '%1' (sqlite or postgresql)").arg(p.value(QStringLiteral("driver"))));
    s.server = p.value(QStringLiteral("server"));
    s.user = p.value(QStringLiteral("user"));
    s.password = p.value(QStringLiteral("password"));
    if (s.server.isEmpty())
        return fail(QStringLiteral("--server is required"));
    QString configServer = s.server;
    if (s.driver == okv::Driver::SQLite)
        s.server = QFileInfo(s.server).absoluteFilePath();

    QString admin = p.value(QStringLiteral("admin"));
    QString adminPassword = p.value(QStringLiteral("admin-password"));

    try {
        // Ask only when there is something to create.
        bool initialised = false;
        if (s.driver == okv::Driver::SQLite ? QFileInfo(s.server).isFile() : true) {
            try {
                const QString conn = QStringLiteral("okv_setup_probe");
                {
                    QSqlDatabase db = okv::openConnection(s, conn);
                    initialised = okv::setup::isInitialised(db);
                    db.close();
                }
                QSqlDatabase::removeDatabase(conn);
            } catch (const okv::DbError &) {
                QSqlDatabase::removeDatabase(QStringLiteral("okv_setup_probe"));
                // PostgreSQL database missing: created below.
            }
        }
        if (!initialised) {
            const bool tty = isatty(STDIN_FILENO);
            if (admin.isEmpty() && tty)
                admin = prompt(QStringLiteral("First administrator's name: "), false).trimmed();
            if (adminPassword.isEmpty() && tty) {
                const QString a = prompt(QStringLiteral("Password: "), true);
                const QString b = prompt(QStringLiteral("Password again: "), true);
                if (a != b)
                    return fail(QStringLiteral("the two passwords differ"));
                adminPassword = a;
            }
            if (admin.isEmpty() || adminPassword.isEmpty())
                return fail(QStringLiteral("the first administrator needs a name and a password (--admin, --admin-password)"));
        }
        const auto outcome = okv::setup::setupDatabase(s, admin, adminPassword);
        QTextStream out(stdout);
        if (outcome == okv::setup::Outcome::Created)
            out << "Database created; administrator '" << admin << "' can log in.\n";
        else
            out << "The database is already set up; nothing was changed.\n";

        if (p.isSet(QStringLiteral("config"))) {
            const QString dir = p.value(QStringLiteral("config"));
            QDir().mkpath(dir);
            okv::config::Settings cs;
            cs.driver = s.driver;
            cs.server = s.driver == okv::Driver::SQLite ? s.server : configServer;
            cs.user = s.user;
            cs.password = s.password;
            okv::config::write(okv::config::configPathIn(dir), cs);
            out << "Wrote " << okv::config::configPathIn(dir) << "\n";
        }
    } catch (const okv::DbError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    return 0;
}
