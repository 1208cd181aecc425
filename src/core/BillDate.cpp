#include "BillDate.h"

#include "BillLines.h"

#include <QRegularExpression>

namespace okv {

namespace {

constexpr int firstYear = 1900;
constexpr int lastYear = 9999;

bool inRange(const QDate &d)
{
    return d.isValid() && d.year() >= firstYear && d.year() <= lastYear;
}

} // namespace

std::optional<BillDate> BillDate::parse(const QString &typed)
{
    // One separator used twice, or none with all eight digits.
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = typed.trimmed();
    QRegularExpressionMatch m = separated.match(t);
    QDate day;
    if (m.hasMatch()) {
        day = QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    } else {
        m = compact.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        day = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    if (!inRange(day))
        return std::nullopt;
    return BillDate(day);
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
    if (!inRange(day))
        throw okv::lines::Refusal{refusalText(QStringLiteral("日期"), day.toString(Qt::ISODate))};
    return BillDate(day);
}

QString BillDate::text() const
{
    return m_day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace okv
