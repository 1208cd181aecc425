#include "DayText.h"

#include <QRegularExpression>

namespace okv {

bool dayInRange(const QDate &day)
{
    return day.isValid() && day.year() >= firstDayYear && day.year() <= lastDayYear;
}

namespace {

// A Chinese keyboard's full-width digits and separators as their ASCII
// forms; any other character, digits of other scripts included, stays.
QString asciiForms(const QString &text)
{
    QString t = text;
    for (QChar &c : t) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            c = QChar(u'0' + (u - u'０'));
        else if (u == u'－' || u == u'／' || u == u'．')
            c = QChar(u - 0xFEE0);
    }
    return t;
}

} // namespace

std::optional<QDate> readDayText(const QString &typed)
{
    // One separator used twice, or none with all eight digits, or 年 and 月
    // with 日 or without. [0-9], not \d: another script's digit is no date
    // that a list compares.
    static const QRegularExpression separated(QStringLiteral("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^([0-9]{4})()([0-9]{2})([0-9]{2})$"));
    static const QRegularExpression written(QStringLiteral("^([0-9]{4})(年)([0-9]{1,2})月([0-9]{1,2})日?$"));
    const QString t = asciiForms(typed.trimmed());
    for (const QRegularExpression *form : {&separated, &compact, &written}) {
        const QRegularExpressionMatch m = form->match(t);
        if (!m.hasMatch())
            continue;
        const QDate day(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (!dayInRange(day))
            return std::nullopt;
        return day;
    }
    return std::nullopt;
}

} // namespace okv
