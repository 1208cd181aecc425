#pragma once
// The one reading of a typed day, below the core so that the schema's upgrade
// reads stored dates exactly as a posting reads typed ones. Postings use
// okv::BillDate (src/core), which holds the day this reads.

#include <QDate>
#include <QString>
#include <optional>

namespace okv {

inline constexpr int firstDayYear = 1900;
inline constexpr int lastDayYear = 9999;

// yyyy-MM-dd, yyyy-M-d, yyyy/M/d, yyyy.M.d, yyyyMMdd and yyyy年M月d日 (日
// may be left off), in ASCII or full-width digits and separators, blanks
// around it ignored. Nothing else: no other or mixed separator, no time, no
// day that the calendar lacks, no year before 1900 or after 9999.
std::optional<QDate> readDayText(const QString &typed);

// True for a valid day of the years above.
bool dayInRange(const QDate &day);

} // namespace okv
