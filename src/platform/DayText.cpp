#include "DayText.h"

#include <QRegularExpression>

namespace okv {

bool dayInRange(const QDate &day)
{
    return day.isValid() && day.year() >= firstDayYear && day.year() <= lastDayYear;
}

std::optional<QDate> readDayText(const QString &typed)
{
    // One separator used twice, or none with all eight digits. [0-9], not \d:
    // a full-width or other script's digit is no date that a list compares.
    static const QRegularExpression separated(QStringLiteral("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})$"));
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
    if (!dayInRange(day))
        return std::nullopt;
    return day;
}

} // namespace okv
