// What every backup and restore shares: its failure, the hooks through
// which tests and the wait follow it, and the server-machine check.
#include "BackupCommon.h"

#include "BackupInternal.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>

namespace okv::backup {

using namespace detail;

namespace detail {

QString uniqueTag()
{
    // Id128 yields 32 lowercase hex digits without dashes; the 16 kept fit the pattern
    // [0-9a-f]{16} by which stepFilesBeside and removeLeftBackups recognise tags.
    return QUuid::createUuid().toString(QUuid::Id128).left(16);
}


std::function<void(const QString &)> &stepHook()
{
    // Built on the first call, so a hook can be set even during static initialisation; the setter
    // assigns through the returned reference.
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(const Progress &)> &progressHook()
{
    static std::function<void(const Progress &)> hook;
    return hook;
}

std::function<void(const QString &)> &copyStatementHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void report(Progress::Step step, qint64 done, qint64 total)
{
    // Copied bytes are capped, so 120 of 100 reports 100; a check's `done` is milliseconds, which
    // `total` does not bound.
    if (progressHook())
        progressHook()({step, step == Progress::Step::Copying ? std::min(done, total) : done, total});
}

} // namespace detail

// what() carries the message alone, as UTF-8; the detail is reached only through detail().
Failure::Failure(Kind kind, const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_detail(detail)
{
}

void setStepHook(std::function<void(const QString &step)> hook)
{
    stepHook() = std::move(hook);
}

void setProgressHook(std::function<void(const Progress &)> hook)
{
    progressHook() = std::move(hook);
}

void setCopyStatementHook(std::function<void(const QString &statement)> hook)
{
    copyStatementHook() = std::move(hook);
}

void afterStep(const QString &step)
{
    // Calling an empty std::function would throw, so no hook means no call.
    if (stepHook())
        stepHook()(step);
}

bool isThisMachine(const QString &serverName)
{
    QString host = serverName;
    // "host:port" and "[v6-address]:port"; a bare v6 address has several colons.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        // "[fe80::1]:5432" has `close` at 8 and gives "fe80::1"; without a closing bracket the
        // text stays whole and matches no address.
        host = close > 0 ? host.mid(1, close - 1) : host;
    } else if (host.count(QLatin1Char(':')) == 1) {
        host = host.left(host.indexOf(QLatin1Char(':')));
    }
    // ":5432" ends up here too: no host is not taken as this machine.
    if (host.isEmpty())
        return false;
    if (host == QSysInfo::machineHostName())
        return true;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    return std::any_of(addresses.cbegin(), addresses.cend(),
                       [&host](const QHostAddress &a) { return a.toString() == host; });
}

} // namespace okv::backup
