// oskavel-setup: creates an Oskavel database (schema, base rows, first
// administrator) on SQLite or PostgreSQL, upgrades one of an older version,
// and optionally writes a matching config.ini.

#include "DbSetup.h"
#include "core/AppConfig.h"
#include "core/Translations.h"
#include "platform/db/LoginAsk.h"
#include "platform/db/ServerAddress.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Asks on stdout and reads one line from stdin, without echo for a secret typed at a terminal. At
// the end of the input the result is a null string, which the callers' isEmpty() tests treat like
// an empty answer.
QString prompt(const QString &question, bool secret)
{
    QTextStream out(stdout);
    out << question << Qt::flush;
    termios old{};
    const bool tty = isatty(STDIN_FILENO);
    if (secret && tty) {
        tcgetattr(STDIN_FILENO, &old);
        // Only the echo flag is cleared, and in a copy; old keeps the complete settings, which are
        // put back after the line is read. Without that the shell would stay silent after the
        // program ends.
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (secret && tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // The Enter that ended the secret was not echoed, so the line break is written here.
        out << "\n" << Qt::flush;
    }
    return line;
}

// Returns the exit status, so that main can report an error and leave in one statement.
int fail(const QString &message)
{
    QTextStream(stderr) << "oskavel-setup: " << message << "\n";
    return 1;
}

// One entry feeds both the command-line parser and the printed help. The names carry no dashes;
// helpText adds one or two by their length.
struct OptionText {
    QStringList names;
    QString value; // empty for a switch
    QString description;
    QString defaultValue;
};

// Built on the first call and shared afterwards. Line breaks inside a description are set by hand,
// and helpText indents the lines that follow them.
const QList<OptionText> &optionTexts()
{
    static const QList<OptionText> options{
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("显示本说明。"), {}},
        {{QStringLiteral("version")}, {}, QStringLiteral("显示版本。"), {}},
        {{QStringLiteral("driver")}, QStringLiteral("类型"), QStringLiteral("数据库类型：sqlite（默认）或 postgresql。"), QStringLiteral("sqlite")},
        {{QStringLiteral("server")}, QStringLiteral("文件或服务器"),
         QStringLiteral("SQLite 的数据库文件，或 PostgreSQL 的服务器（主机[:端口]）。"), {}},
        {{QStringLiteral("user")}, QStringLiteral("用户"), QStringLiteral("PostgreSQL 的数据库用户。"), {}},
        {{QStringLiteral("password")}, QStringLiteral("密码"),
         QStringLiteral("PostgreSQL 数据库用户的密码。注意：命令行上的密码，本机的每个用户在工具运行时\n"
                        "都能从进程列表里看到；请改用环境变量 OSKAVEL_DB_PASSWORD，或不给出，\n"
                        "让工具在服务器要密码时在终端上询问。"),
         {}},
        {{QStringLiteral("admin")}, QStringLiteral("用户名"), QStringLiteral("第一位管理员的用户名（或环境变量 OSKAVEL_ADMIN）。"), {}},
        {{QStringLiteral("admin-password")}, QStringLiteral("密码"),
         QStringLiteral("第一位管理员的密码。和 --password 一样，命令行上的密码别的用户也能从进程列表里看到；\n"
                        "请改用环境变量 OSKAVEL_ADMIN_PASSWORD，或不给出，让工具在终端上询问。"),
         {}},
        {{QStringLiteral("config")}, QStringLiteral("文件夹"), QStringLiteral("同时把对应的 config.ini 写入这个文件夹。"), {}},
    };
    return options;
}

// Columns a text takes in a terminal: Chinese characters and full-width
// punctuation take two.
int columns(const QString &text)
{
    // "  --user <用户>" has 13 characters but takes 15 columns, as each of the two Chinese
    // characters counts double.
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x2E80 ? 2 : 1;
    return n;
}

// Qt's own help pads by characters, which leaves Chinese columns ragged.
QString helpText()
{
    // Two passes are needed: the first builds the option heads, such as "  -h, --help", and finds
    // the widest, and the second pads the others to it.
    QList<QString> heads;
    int width = 0;
    for (const OptionText &o : optionTexts()) {
        QStringList names;
        for (const QString &n : o.names)
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!o.value.isEmpty())
            head += QStringLiteral(" <%1>").arg(o.value);
        width = std::max(width, columns(head));
        heads << head;
    }
    QString text = QStringLiteral("用法：oskavel-setup --server <文件或服务器> [选项]\n"
                                  "建立 Oskavel 的数据库（表、基础数据、第一位管理员），或把旧版本的数据库升级。\n\n选项：\n");
    for (qsizetype i = 0; i < heads.size(); ++i) {
        const QStringList lines = optionTexts().at(i).description.split(QLatin1Char('\n'));
        // Each description starts two columns after the widest head. The widest heads take 25
        // columns, so the 15 columns of --user are followed by 25 - 15 + 2 = 12 spaces. Further
        // lines are indented by the full 27.
        text += heads.at(i) + QString(width - columns(heads.at(i)) + 2, QLatin1Char(' ')) + lines.first() + QLatin1Char('\n');
        for (qsizetype k = 1; k < lines.size(); ++k)
            text += QString(width + 2, QLatin1Char(' ')) + lines.at(k) + QLatin1Char('\n');
    }
    return text;
}

// Options that only a server takes, given with the SQLite driver, mean that
// --driver postgresql was forgotten: a database file named like the server
// would be set up in its place.
QString sqliteRefusal(const QCommandLineParser &p, const QString &server)
{
    // The checks run from the surest sign to the weakest: server-only options, then host with
    // port, then a bare address or name. The first that applies gives the message; a null string
    // at the end means that the file name is accepted.
    const QString driver = p.isSet(QStringLiteral("driver")) ? QStringLiteral("数据库类型是 SQLite")
                                                             : QStringLiteral("没有给出 --driver，数据库类型默认为 SQLite");
    const QString advice = QStringLiteral("连接 PostgreSQL 服务器请加上 --driver postgresql。没有做任何改动。");
    QStringList serverOnly;
    for (const char *name : {"user", "password"}) {
        if (p.isSet(QString::fromLatin1(name)))
            serverOnly << QStringLiteral("--") + QString::fromLatin1(name);
    }
    if (!serverOnly.isEmpty())
        return QStringLiteral("%1，而 SQLite 的数据库文件没有 %2。%3").arg(driver, serverOnly.join(QLatin1Char('/')), advice);
    const QString name = server.trimmed();
    // Matches db1:5433 but not ./db1:5433, because of the slash. An IPv6 address such as ::1 fits
    // the pattern too, so the test below leaves out whatever parses as an address, and the last
    // check deals with it.
    static const QRegularExpression hostPort(QStringLiteral(R"(^[^/]+:\d{1,5}$)"));
    if (QHostAddress(name).isNull() && hostPort.match(name).hasMatch())
        return QStringLiteral("%1，而 --server “%2”是服务器地址（主机:端口），不是数据库文件。%3").arg(driver, name, advice);
    // An address, or a name with neither folder nor extension that a computer
    // could have, and no file of that name here.
    static const QRegularExpression hostName(QStringLiteral(R"(^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?$)"));
    // An existing file wins over a name that looks like a computer's. Otherwise dbserver is
    // refused, while dbserver.db passes for its dot and ./dbserver for its slash.
    if (!QFileInfo::exists(name) && (!QHostAddress(name).isNull() || hostName.match(name).hasMatch()))
        return QStringLiteral("%1，而 --server “%2”像是服务器的 IP 地址或计算机名称，不是数据库文件"
                              "（数据库文件是 ./%2 时请这样写出，或带上扩展名，例如 %2.db）。%3")
            .arg(driver, name, advice);
    return {};
}

// Whether `old` (a config.ini in `dir`) names the same database as `now`.
bool sameDatabase(const okv::config::Settings &old, const okv::config::Settings &now, const QString &dir)
{
    if (old.driver != now.driver)
        return false;
    // A relative path in the old config.ini counts from that file's folder, an absolute one is
    // taken as it is. The paths are compared as text, so a symbolic link and its target count as
    // different.
    if (now.driver == okv::Driver::SQLite)
        return QFileInfo(QDir(dir), old.server.trimmed()).absoluteFilePath() == QFileInfo(now.server).absoluteFilePath();
    const okv::ServerAddress a = okv::serverAddress(old.server);
    const okv::ServerAddress b = okv::serverAddress(now.server);
    // Host names are compared without regard to case. User and password play no part: new login
    // data for the same server brings no notice.
    return a.host.compare(b.host, Qt::CaseInsensitive) == 0 && a.port == b.port;
}

// A workstation's config.ini that pointed elsewhere is replaced only in plain view.
QString replacedConfigNotice(const QString &path, const okv::config::Settings &now)
{
    // This reads the file that is about to be replaced, so it has to run before the new one is
    // written. No file, or one that names the same database, gives an empty notice.
    if (!QFileInfo::exists(path))
        return {};
    try {
        const okv::config::Settings old = okv::config::read(path);
        if (sameDatabase(old, now, QFileInfo(path).absolutePath()))
            return {};
        return QStringLiteral("注意：%1 原来连接的数据库已被替换。\n  原来：%2\n  现在：%3\n")
            .arg(path, okv::config::describe(old.driver, old.server), okv::config::describe(now.driver, now.server));
    } catch (const std::exception &e) {
        // An old file that cannot be read does not stop the run; the reason becomes part of the
        // notice.
        return QStringLiteral("注意：%1 原来的设置读不出（%2），已被替换。\n  现在：%3\n")
            .arg(path, QString::fromStdString(e.what()), okv::config::describe(now.driver, now.server));
    }
}

} // namespace

// Works in a fixed order: options, connection check, questions for what is missing, set-up, and
// config.ini last. Each error found here leaves through fail() with status 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("oskavel-setup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OKV_VERSION));
    // The parser's own words (用法, 选项, 未知选项) come from Qt's translation.
    okv::loadQtTranslation(&app);

    QCommandLineParser p;
    for (const OptionText &o : optionTexts())
        p.addOption(QCommandLineOption(o.names, o.description, o.value, o.defaultValue));
    // process() prints an error and ends the program by itself on an unknown option. Help and
    // version are ordinary entries of the table, so they are answered below, before --server is
    // demanded.
    p.process(app);
    if (p.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << helpText();
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }

    okv::ConnectionSettings s;
    // Without --driver the value is the table's default, sqlite, so this fails only for a name
    // that was given and not recognised.
    if (!okv::parseDriverName(p.value(QStringLiteral("driver")), &s.driver))
        return fail(QStringLiteral("不认识的数据库类型“%1”（sqlite 或 postgresql）").arg(p.value(QStringLiteral("driver"))));
    s.server = p.value(QStringLiteral("server"));
    if (s.server.isEmpty())
        return fail(QStringLiteral("需要 --server（SQLite 的数据库文件，或 PostgreSQL 的服务器）"));
    const bool tty = isatty(STDIN_FILENO);
    // Known when given or set in the environment (even empty); otherwise asked
    // for when the server wants one.
    bool passwordKnown = true;
    // With SQLite passwordKnown stays true, so a database password is never asked for.
    if (s.driver == okv::Driver::SQLite) {
        if (const QString refusal = sqliteRefusal(p, s.server); !refusal.isEmpty())
            return fail(refusal);
    } else {
        s.user = p.value(QStringLiteral("user"));
        if (p.isSet(QStringLiteral("password")))
            s.password = p.value(QStringLiteral("password"));
        else if (qEnvironmentVariableIsSet("OSKAVEL_DB_PASSWORD"))
            s.password = qEnvironmentVariable("OSKAVEL_DB_PASSWORD");
        else
            passwordKnown = false;
    }
    // A relative SQLite path on the command line counts from the current folder. It is made
    // absolute below because it may end up in config.ini, where a relative path would be taken
    // from a different folder. A server address stays as typed.
    QString configServer = s.server;
    if (s.driver == okv::Driver::SQLite)
        s.server = QFileInfo(s.server).absoluteFilePath();

    // The environment keeps the password off the command line.
    QString admin = p.isSet(QStringLiteral("admin")) ? p.value(QStringLiteral("admin")) : qEnvironmentVariable("OSKAVEL_ADMIN");
    // The option wins over the variable, even when its value is empty. With neither, the string is
    // empty, and the password is asked for later if the database needs an administrator.
    QString adminPassword = p.isSet(QStringLiteral("admin-password")) ? p.value(QStringLiteral("admin-password"))
                                                                      : qEnvironmentVariable("OSKAVEL_ADMIN_PASSWORD");

    try {
        // The connection is known to work before anyone is asked for anything.
        const bool creating = !admin.trimmed().isEmpty() && !adminPassword.isEmpty();
        bool initialised = false;
        try {
            // creating is true only if the administrator's name and password both came from the
            // options or the environment; it is not updated after the questions below.
            initialised = okv::setup::checkConnection(s, creating);
        } catch (const okv::DbError &e) {
            // Asked of libpq, not read from its words, which follow the user's language.
            if (passwordKnown || !tty || e.kind() != okv::DbError::Kind::ConnectionLost || !okv::passwordWanted(s))
                throw;
            // Reached only when no password was supplied, a terminal is there to ask on and the
            // server wants one. There is a single retry: if it fails too, the error goes to the
            // outer handler.
            s.password = prompt(s.user.trimmed().isEmpty() ? QStringLiteral("数据库用户的密码：")
                                                           : QStringLiteral("数据库用户“%1”的密码：").arg(s.user.trimmed()),
                                true);
            initialised = okv::setup::checkConnection(s, creating);
        }
        // An initialised database skips this block, so an upgrade asks for no administrator.
        if (!initialised) {
            if (admin.isEmpty() && tty)
                admin = prompt(QStringLiteral("第一位管理员的用户名："), false).trimmed();
            if (adminPassword.isEmpty() && tty) {
                // The password is typed unseen, so it is asked for twice. One from the option or
                // the environment skips this.
                const QString a = prompt(QStringLiteral("密码："), true);
                const QString b = prompt(QStringLiteral("再输一次密码："), true);
                if (a != b)
                    return fail(QStringLiteral("两次输入的密码不一致"));
                adminPassword = a;
            }
            // Catches both empty answers and a run without a terminal, where nothing could be
            // asked, before setupDatabase is called.
            if (admin.isEmpty() || adminPassword.isEmpty())
                return fail(QStringLiteral("新建数据库需要第一位管理员的用户名和密码：请用 --admin 用户名 --admin-password 密码 给出，"
                                           "或设置环境变量 OSKAVEL_ADMIN 和 OSKAVEL_ADMIN_PASSWORD"));
        }
        // Handed to setupDatabase to fill; the entries are printed only after an upgrade.
        QStringList actions;
        QTextStream out(stdout);
        // A long upgrade says at once what it does and then how far it is.
        const auto outcome = okv::setup::setupDatabase(s, admin, adminPassword, &actions, [&out](const QString &line) {
            // Qt::endl flushes, so each progress line appears while the work is still going on.
            out << line << Qt::endl;
        });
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

        // Reached only when the set-up did not throw, so a failed one leaves an existing
        // config.ini alone. A database that was already up to date gets here too, so the tool can
        // be run again just to write the file.
        if (p.isSet(QStringLiteral("config"))) {
            // Missing folders are made readable by the account only, as the
            // connection dialog makes the account's own.
            const QString dir = p.value(QStringLiteral("config"));
            okv::config::Settings cs;
            cs.driver = s.driver;
            cs.server = s.driver == okv::Driver::SQLite ? s.server : configServer;
            cs.user = s.user;
            cs.password = s.password;
            const QString path = okv::config::configPathIn(dir);
            // Composed before write() replaces the old file but printed after it, so the
            // replacement is announced only once it has happened.
            const QString notice = replacedConfigNotice(path, cs);
            okv::config::write(path, cs);
            out << notice << QStringLiteral("已写入 %1\n").arg(path);
        }
    } catch (const okv::DbError &e) {
        // The message comes first, then the reason if the connection was lost, then the details if
        // there are any. Added lines are indented by two spaces, and line breaks inside the
        // details by four.
        QStringList lines{e.message()};
        if (e.kind() == okv::DbError::Kind::ConnectionLost)
            lines << QStringLiteral("原因：") + okv::connectionFailureReason(s);
        if (!e.detail().trimmed().isEmpty())
            lines << QStringLiteral("详细信息：") + e.detail().trimmed().replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        return fail(lines.join(QStringLiteral("\n  ")));
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    return 0;
}
