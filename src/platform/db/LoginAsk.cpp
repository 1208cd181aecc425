// One way to ask a server for a login, beside the program's connections.
#include "LoginAsk.h"
#include "ServerAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTcpSocket>

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

namespace okv {

namespace {

// A connection of libpq's own with the settings' address and role, to
// `database`; closed by PQfinish. `refusals` receives the SQLSTATE of each
// refusal the server sent while connecting.
PGconn *connectDirectly(const ConnectionSettings &s, const QString &database, int timeoutSeconds, QStringList *refusals)
{
    const ServerAddress at = serverAddress(s.server);
    // The UTF-8 copies are named locals because the arrays below hold only raw pointers into them;
    // a temporary would be gone before libpq reads it.
    const QByteArray host = at.host.toUtf8();
    const QByteArray port = QByteArray::number(at.port > 0 ? at.port : 5432);
    const QByteArray user = s.user.trimmed().toUtf8();
    const QByteArray password = s.password.trimmed().toUtf8();
    const QByteArray dbname = database.toUtf8();
    // The deadline below enforces this limit: connect_timeout binds libpq's blocking connect, not
    // a caller that drives PQconnectPoll itself. A caller passing 0 still gets 2 seconds.
    const int seconds = qMax(2, timeoutSeconds);
    const QByteArray timeout = QByteArray::number(seconds);
    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    // A question that the server does not answer soon is not waited for.
    const QByteArray options = QByteArrayLiteral("-c statement_timeout=") + QByteArray::number(lockWaitMs());
    // An empty password stays out: libpq would send it rather than ask for one.
    const char *keywords[] = {"host", "port", "user", "dbname", "connect_timeout", "application_name", "options",
                              password.isEmpty() ? nullptr : "password", nullptr};
    // Paired with the keywords by index. With an empty password the keyword in its place is null,
    // which ends the list there, so the last value is never read.
    const char *values[] = {host.constData(), port.constData(), user.constData(), dbname.constData(),
                            timeout.constData(), app.constData(), options.constData(), password.constData(), nullptr};
    // libpq keeps what the server said while connecting only as text; asked
    // before the first message arrives, it writes each refusal as its
    // severity and SQLSTATE alone, whatever the server's language.
    PGconn *conn = PQconnectStartParams(keywords, values, 0);
    // Null means that libpq could not allocate the connection; other early failures come back as a
    // connection in state CONNECTION_BAD.
    if (!conn)
        return nullptr;
    PQsetErrorVerbosity(conn, PQERRORS_SQLSTATE);
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    // libpq's protocol for a started connection: wait first as if the last poll had asked for
    // writing. A start that has already failed skips the loop.
    PostgresPollingStatusType polled = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polled == PGRES_POLLING_READING || polled == PGRES_POLLING_WRITING) {
        // The socket is fetched anew each round, since libpq may close it and open another when it
        // moves on to the next address.
        pollfd fd{PQsocket(conn), short(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        if (fd.fd < 0 || left <= 0)
            break;
        // Waits in slices of at most a second: with 2500 ms left, up to 1000, 1000 and 500. A
        // slice without an event, or one cut short by a signal, goes round to check the deadline
        // again.
        const int ready = ::poll(&fd, 1, int(qMin<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
            polled = PQconnectPoll(conn);
    }
    if (refusals && PQstatus(conn) != CONNECTION_OK) {
        // A line ending in "FATAL:  28P01" yields "28P01". The multiline option lets $ match at
        // each line's end, so a host with several addresses can give several entries, in the order
        // tried.
        static const QRegularExpression refusal(QStringLiteral(":  ([0-9A-Z]{5})$"), QRegularExpression::MultilineOption);
        for (QRegularExpressionMatchIterator it = refusal.globalMatch(QString::fromUtf8(PQerrorMessage(conn))); it.hasNext();)
            *refusals << it.next().captured(1);
    }
    // Returned whether or not the login succeeded, also when time ran out midway; the caller
    // checks PQstatus and owns the connection.
    return conn;
}

} // namespace

LoginAnswer askLogin(const ConnectionSettings &settings, const QString &database, int timeoutSeconds)
{
    LoginAnswer answer;
    PGconn *conn = connectDirectly(settings, database, timeoutSeconds, &answer.refusals);
    // PQstatus reports a null connection as CONNECTION_BAD, and PQfinish accepts null, so a failed
    // allocation reads as not let in.
    answer.in = PQstatus(conn) == CONNECTION_OK;
    answer.needsPassword = !answer.in && conn && PQconnectionNeedsPassword(conn);
    PQfinish(conn);
    return answer;
}

std::optional<QString> askServerCatalogue(const ConnectionSettings &settings, const char *question, const QString &parameter,
                                          int timeoutSeconds)
{
    const QByteArray value = parameter.toUtf8();
    const char *values[] = {value.constData()};
    // The second database is also tried when the first let the role in but the question failed, so
    // the connecting alone can take twice the timeout.
    for (const char *where : {"postgres", "template1"}) {
        PGconn *conn = connectDirectly(settings, QString::fromLatin1(where), timeoutSeconds, nullptr);
        std::optional<QString> said;
        if (PQstatus(conn) == CONNECTION_OK) {
            PGresult *r = PQexecParams(conn, question, 1, nullptr, values, nullptr, nullptr, 0);
            // An answered question without exactly one non-null row gives a null string inside the
            // optional, which ends the search; only an unanswered one leaves `said` empty. The
            // text is copied before PQclear frees it.
            if (PQresultStatus(r) == PGRES_TUPLES_OK)
                said = PQntuples(r) == 1 && !PQgetisnull(r, 0, 0) ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
            PQclear(r);
        }
        PQfinish(conn);
        if (said)
            return said;
    }
    return std::nullopt;
}

// Goes from the name lookup to the port to the login and returns at the first step that explains
// the failure. It blocks the calling thread: the lookup, then up to 5 seconds for the port and
// about 10 for the login.
QString connectionFailureReason(const ConnectionSettings &settings)
{
    if (settings.driver == Driver::SQLite)
        return QFileInfo::exists(settings.server.trimmed())
                   ? QStringLiteral("数据库文件无法打开：它不是数据库文件，或者没有读写它的权限。")
                   : QStringLiteral("数据库文件不存在。");
    const ServerAddress at = serverAddress(settings.server);
    const QString where = QStringLiteral("%1:%2").arg(at.host).arg(at.port);
    // Sockets of the local machine are not looked up or probed.
    if (!at.host.startsWith(QLatin1Char('/'))) {
        const QHostInfo found = QHostInfo::fromName(at.host);
        if (found.error() != QHostInfo::NoError || found.addresses().isEmpty())
            return QStringLiteral("找不到服务器“%1”：这个计算机名称查不到地址，请检查服务器名称。").arg(at.host);
        QTcpSocket socket;
        socket.connectToHost(found.addresses().constFirst(), quint16(at.port));
        if (!socket.waitForConnected(5000)) {
            switch (socket.error()) {
            case QAbstractSocket::ConnectionRefusedError:
                return QStringLiteral("服务器 %1 拒绝连接：那里没有运行 PostgreSQL，或者端口不对。").arg(where);
            case QAbstractSocket::SocketTimeoutError:
                return QStringLiteral("服务器 %1 没有回应：地址不对、服务器没有开机，或者被防火墙挡住。").arg(where);
            default:
                return QStringLiteral("无法连到服务器 %1：网络不通。").arg(where);
            }
        }
    }
    const QString user = settings.user.trimmed();
    const LoginAnswer answer = askLogin(settings, settings.database, 10);
    // Must come before the SQLSTATE checks: libpq itself gives up here for want of a password, so
    // the server may have sent no refusal to read.
    if (answer.needsPassword)
        return QStringLiteral("服务器要求用户“%1”给出密码，但没有给出密码。").arg(user);
    // Of several addresses tried, the last one's.
    const QString state = answer.refusals.isEmpty() ? QString() : answer.refusals.last();
    if (state == QLatin1String("28P01")) // invalid_password
        return QStringLiteral("服务器拒绝了用户“%1”的登录：用户名或密码不对。").arg(user);
    if (state == QLatin1String("3D000")) // invalid_catalog_name
        return QStringLiteral("服务器上没有数据库 %1。").arg(settings.database);
    if (state == QLatin1String("42501")) // insufficient_privilege
        return QStringLiteral("数据库用户“%1”没有连接数据库 %2 的权限（CONNECT），请由数据库管理员授予。").arg(user, settings.database);
    if (state == QLatin1String("53300")) // too_many_connections
        return QStringLiteral("服务器 %1 的连接数已到上限（服务器、数据库或这个用户的上限），请稍后再试。").arg(where);
    if (state == QLatin1String("57P03")) // cannot_connect_now
        return QStringLiteral("服务器 %1 正在启动或关闭，暂时不接受连接，请稍后再试。").arg(where);
    if (state == QLatin1String("28000")) // invalid_authorization_specification
        return QStringLiteral("服务器不接受用户“%1”从这台计算机登录：服务器上没有这个数据库用户，或者它不允许登录，"
                              "或者服务器的 pg_hba.conf 不允许它从这台计算机连接。服务器的原话见下面的详细信息。")
            .arg(user);
    // Also reached when the login ran out of time, when the state is none of those above, or when
    // this second attempt got in although the first had failed.
    return QStringLiteral("服务器 %1 没有接受连接，原因见下面的详细信息（PostgreSQL 的原话）。").arg(where);
}

} // namespace okv
