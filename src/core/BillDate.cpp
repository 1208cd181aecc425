/*
 * Turns typed text or a day the program chose into a BillDate. parse() answers bad text with an
 * empty optional, while read() and of() throw a Refusal whose wording comes from refusalText().
 */
#include "BillDate.h"

#include "BillLines.h"

#include "platform/DayText.h"

namespace okv {

std::optional<BillDate> BillDate::parse(const QString &typed)
{
    const std::optional<QDate> day = readDayText(typed);
    if (!day)
        return std::nullopt;
    return BillDate(*day);
}

BillDate BillDate::read(const QString &typed, const QString &field)
{
    const std::optional<BillDate> d = parse(typed);
    if (!d)
        throw okv::lines::Refusal{refusalText(field, typed)};
    return *d;
}

QString BillDate::refusalText(const QString &field, const QString &typed)
{
    return QStringLiteral("%1“%2”不是有效的日期，请按 2024-03-01 的格式输入。").arg(field, typed);
}

BillDate BillDate::of(const QDate &day)
{
    // An invalid QDate formats as an empty text, so its refusal shows empty quotes.
    if (!dayInRange(day))
        throw okv::lines::Refusal{refusalText(QStringLiteral("日期"), day.toString(Qt::ISODate))};
    return BillDate(day);
}

QString BillDate::text() const
{
    return m_day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace okv
