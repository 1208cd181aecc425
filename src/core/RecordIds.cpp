/*
 * Builds fixed-width digit strings from one clock reading and a zero-padded random number; the two
 * ID lengths differ only in the random part.
 */
#include "RecordIds.h"

#include "Clock.h"
#include "gUnitVemtrix.h"

#include <QRandomGenerator>

namespace {

// yyyyMMdd + (hour + 8) + mm + ss; from 16:00 UTC the hour field reads 24..31.
QString idTimestamp()
{
    const QDateTime now = okv::utcNow();
    const QTime t = now.time();
    return now.date().toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral("%1%2%3")
              .arg(t.hour() + 8, 2, 10, QLatin1Char('0'))
              .arg(t.minute(), 2, 10, QLatin1Char('0'))
              .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// `bound` itself is excluded, and `width` must fit the largest result: with 2100 and 4, 37 becomes
// 0037.
QString randomDigits(quint32 bound, int width)
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(bound), width, 10, QLatin1Char('0'));
}

} // namespace

namespace okv {

QString newRecordId()
{
    return idTimestamp() + randomDigits(2100000000u, 10);
}

} // namespace okv

QString getDbIDField()
{
    return okv::newRecordId();
}

QString getBillID()
{
    return idTimestamp() + randomDigits(2100u, 4);
}
