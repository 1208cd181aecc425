#pragma once
// The numeric-text check shared by the number generators and the numeric
// fields, and numbers and currency values as forms show them.

#include <QString>
#include <QVariant>
#include <exception>
#include <optional>
#include <stdexcept>

// True when the text, without blanks and control characters at both ends,
// holds only the digits 0..9 and points. The empty text passes, and so does
// "1.2.3": callers that convert the text must still check the conversion.
bool Is_Numeric(const QString &text);

namespace okv {

// A number as lists, hand-overs and printouts show it: the shortest form of
// at most 15 significant digits, "0" rather than "-0".
QString numberText(double value);
// Empty for NULL; a stored text that is no number is shown as it is.
QString numberText(const QVariant &value);

// The number a field's text holds, blanks at both ends ignored; none for a
// text that is no finite number.
std::optional<double> toNumber(const QString &text);

// Currency values (prices, amounts) are stored to four decimals.
double round4(double v);
// A currency value as a bill stores it, so shown alike by its grid, its total
// fields and its printout: a line's 数量 × 单价, 0.333 × 3.333, is "1.1099".
QString amountText(double value);

// A value that cannot be turned into a number where one is required.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &value);
    QString message() const { return m_message; }
private:
    QString m_message;
};

// The text a bill form shows for a failure of a goods line's action: ours for
// a database error or a number that is none, else the exception's own.
QString errorText(const std::exception &e);

} // namespace okv
