// oskavel-setup: creates an Oskavel database (schema, base rows, first
// administrator) on SQLite or PostgreSQL, upgrades one of an older version,
// and optionally writes a matching config.ini.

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

// Asks on stdout and reads one line from stdin. Echo is switched off only for a secret typed at a
// terminal; end of input gives an empty string, which main treats as no answer.
QString prompt(const QString &question, bool secret)
{
    QTextStream out(stdout);
    out << question << Qt::flush;
    termios old{};
    const bool tty = isatty(STDIN_FILENO);
    if (secret && tty) {
        // The settings are saved first, because the terminal keeps its mode after the process ends
        // and has to be put back by hand.
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        // Only the echo bit is cleared, so line editing and Enter work as usual while the password
        // is typed.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (secret && tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // With echo off the user's Enter does not move the cursor, so the line break is printed
        // here.
        out << "\n" << Qt::flush;
    }
    return line;
}

// Returns the exit status as well as printing, so that main can leave with "return fail(...)".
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
    p.setApplicationDescription(QStringLiteral("Creates an Oskavel database (schema, base rows, first administrator), "
                                               "or upgrades a database of an older version."));
    p.addHelpOption();
    p.addOption({QStringLiteral("driver"), QStringLiteral("sqlite or postgresql."), QStringLiteral("driver"), QStringLiteral("sqlite")});
    p.addOption({QStringLiteral("server"), QStringLiteral("SQLite database file, or PostgreSQL host[:port]."), QStringLiteral("server")});
    p.addOption({QStringLiteral("user"), QStringLiteral("PostgreSQL login."), QStringLiteral("user")});
    p.addOption({QStringLiteral("password"), QStringLiteral("PostgreSQL password."), QStringLiteral("password")});
    p.addOption({QStringLiteral("admin"), QStringLiteral("Name of the first administrator (or OSKAVEL_ADMIN)."), QStringLiteral("name")});
    p.addOption({QStringLiteral("admin-password"), QStringLiteral("Password of the first administrator (or OSKAVEL_ADMIN_PASSWORD)."),
                 QStringLiteral("password")});
    p.addOption({QStringLiteral("config"), QStringLiteral("Also write a matching config.ini into this folder."), QStringLiteral("dir")});
    // Ends the process itself for --help or an unknown option, so nothing below runs in those
    // cases.
    p.process(app);

    okv::ConnectionSettings s;
    if (!okv::parseDriverName(p.value(QStringLiteral("driver")), &s.driver))
        return fail(QStringLiteral("不认识的数据库类型“%1”（sqlite 或 postgresql）").arg(p.value(QStringLiteral("driver"))));
    s.server = p.value(QStringLiteral("server"));
    s.user = p.value(QStringLiteral("user"));
    s.password = p.value(QStringLiteral("password"));
    if (s.server.isEmpty())
        return fail(QStringLiteral("需要 --server（SQLite 的数据库文件，或 PostgreSQL 的服务器）"));
    // Keeps the server as typed; the config uses this for PostgreSQL, where host[:port] must not
    // be turned into a path.
    QString configServer = s.server;
    // A relative file name is resolved against the current folder, so the path in config.ini still
    // holds when the program starts elsewhere: data.db given in /srv becomes /srv/data.db.
    if (s.driver == okv::Driver::SQLite)
        s.server = QFileInfo(s.server).absoluteFilePath();

    // The environment keeps the password off the command line.
    QString admin = p.isSet(QStringLiteral("admin")) ? p.value(QStringLiteral("admin")) : qEnvironmentVariable("OSKAVEL_ADMIN");
    // isSet decides, not the value: an option given with an empty value still hides the
    // environment variable.
    QString adminPassword = p.isSet(QStringLiteral("admin-password")) ? p.value(QStringLiteral("admin-password"))
                                                                      : qEnvironmentVariable("OSKAVEL_ADMIN_PASSWORD");

    try {
        // The connection is known to work before anyone is asked for anything.
        const bool initialised = okv::setup::checkConnection(s);
        // Name and password are needed only for a new database; an upgrade goes ahead with both
        // empty.
        if (!initialised) {
            const bool tty = isatty(STDIN_FILENO);
            // Questions are put only at a terminal. A script with missing values falls through to
            // the check below and gets an error instead of waiting for input.
            if (admin.isEmpty() && tty)
                admin = prompt(QStringLiteral("第一位管理员的用户名："), false).trimmed();
            if (adminPassword.isEmpty() && tty) {
                const QString a = prompt(QStringLiteral("密码："), true);
                const QString b = prompt(QStringLiteral("再输一次密码："), true);
                // Stops before setupDatabase is called, so a mistyped password creates no
                // administrator.
                if (a != b)
                    return fail(QStringLiteral("两次输入的密码不一致"));
                adminPassword = a;
            }
            if (admin.isEmpty() || adminPassword.isEmpty())
                return fail(QStringLiteral("新建数据库需要第一位管理员的用户名和密码：请用 --admin 用户名 --admin-password 密码 给出，"
                                           "或设置环境变量 OSKAVEL_ADMIN 和 OSKAVEL_ADMIN_PASSWORD"));
        }
        QStringList actions;
        // Decides by itself whether to create, upgrade or leave alone; actions is filled only by
        // an upgrade.
        const auto outcome = okv::setup::setupDatabase(s, admin, adminPassword, &actions);
        QTextStream out(stdout);
        switch (outcome) {
        case okv::setup::Outcome::Created:
            out << QStringLiteral("数据库已建立，管理员“%1”可以登录。\n").arg(admin.trimmed());
            break;
        case okv::setup::Outcome::Upgraded:
            out << QStringLiteral("数据库已升级：\n");
            for (const QString &a : actions)
                out << "  " << a << "\n";
            break;
        case okv::setup::Outcome::AlreadySetUp:
            out << QStringLiteral("数据库已经建立，版本是最新的，没有任何改动。\n");
            break;
        }

        // Reached only once setupDatabase has returned, so a failed set-up writes no config. It is
        // written for all three outcomes, which lets a rerun on a finished database produce just
        // the file.
        if (p.isSet(QStringLiteral("config"))) {
            const QString dir = p.value(QStringLiteral("config"));
            QDir().mkpath(dir);
            okv::config::Settings cs;
            cs.driver = s.driver;
            cs.server = s.driver == okv::Driver::SQLite ? s.server : configServer;
            cs.user = s.user;
            cs.password = s.password;
            okv::config::write(okv::config::configPathIn(dir), cs);
            out << QStringLiteral("已写入 %1\n").arg(okv::config::configPathIn(dir));
        }
    } catch (const okv::DbError &e) {
        // The message comes first, then a reason when the connection was lost, then the engine's
        // own text if there is any.
        QStringList lines{e.message()};
        if (e.kind() == okv::DbError::Kind::ConnectionLost)
            lines << QStringLiteral("原因：") + okv::setup::connectionFailureReason(s, e.detail());
        // Further lines of the detail are indented by four spaces, so they stand under their
        // heading, which the join below indents by two.
        if (!e.detail().trimmed().isEmpty())
            lines << QStringLiteral("详细信息：") + e.detail().trimmed().replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        return fail(lines.join(QStringLiteral("\n  ")));
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    // An up-to-date database also ends with 0, so running the tool again counts as success.
    return 0;
}
