#pragma once
// A bill's date as a clerk typed it, read once into a value that can only
// hold a real day. Bills are listed, summed and chained by their stored date
// text, so a date stored in any other spelling lands in the wrong range or in
// none: every posting takes this value, never the field's text.

#include <QDate>
#include <QString>
#include <optional>

namespace okv {

class BillDate {
public:
    // Reads yyyy-MM-dd, yyyy-M-d, yyyy/M/d, yyyy.M.d, yyyyMMdd and
    // yyyy年M月d日, ASCII or full-width, blanks around it ignored: what
    // okv::readDayText (src/platform) reads, for the schema's upgrade and the
    // workbook import too. Nothing else: no other separator, no time, no day
    // that the calendar lacks, no year before 1900 or after 9999.
    static std::optional<BillDate> parse(const QString &typed);
    // As parse(); throws okv::lines::Refusal with refusalText() when the text
    // is no such date.
    static BillDate read(const QString &typed, const QString &field);
    // "制单日期“2024-02-30”不是有效的日期，请按 2024-03-01 的格式输入。"
    static QString refusalText(const QString &field, const QString &typed);
    // A day the program itself chose (today, a picked date); throws
    // okv::lines::Refusal for an invalid one or one outside the years above.
    static BillDate of(const QDate &day);

    QDate day() const { return m_day; }
    // yyyy-MM-dd, as every table stores a date.
    QString text() const;

    friend bool operator==(const BillDate &, const BillDate &) = default;
    friend auto operator<=>(const BillDate &a, const BillDate &b) { return a.m_day.toJulianDay() <=> b.m_day.toJulianDay(); }

private:
    explicit BillDate(const QDate &day) : m_day(day) {}
    QDate m_day;
};

} // namespace okv
