/*
 * Tests, converts and formats numbers as text. Is_Numeric looks at characters alone, while
 * toNumber does a real conversion and refuses infinities and NaN. The QVariant form of numberText
 * and amountText both end in numberText(double), so that function sets the format for all of them.
 */
#include "Numeric.h"

#include "platform/db/Database.h"

#include <cmath>

namespace {

bool isTrimmed(QChar c)
{
    return c.unicode() <= u' ' || c.category() == QChar::Other_Control;
}

} // namespace

bool Is_Numeric(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    for (qsizetype i = first; i < last; ++i) {
        const QChar c = text[i];
        if (!((c >= u'0' && c <= u'9') || c == u'.'))
            return false;
    }
    return true;
}

namespace okv {

QString numberText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 gives "0.3"; from 1e15 upwards the
    // text takes an exponent.
    return QString::number(value, 'g', 15);
}

std::optional<double> toNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double round4(double v)
{
    const double r = std::round(v * 10000.0) / 10000.0;
    // A small negative such as -0.00001 rounds to -0.0, which equals 0.0 and is returned as plain
    // zero.
    return r == 0.0 ? 0.0 : r;
}

QString amountText(double value)
{
    return numberText(round4(value));
}

QString numberText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? numberText(d) : value.toString();
}

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (const auto *conv = dynamic_cast<const ConversionError *>(&e))
        return conv->message();
    return QString::fromUtf8(e.what());
}

ConversionError::ConversionError(const QString &value)
    : std::runtime_error("not a number"),
      m_message(QStringLiteral("'%1' 不是有效的数值").arg(value))
{
}

} // namespace okv
