#pragma once
// The schema-13 step of the upgrade: the stored dates of the bills and of the
// ledger's headers rewritten as yyyy-MM-dd, and the bills whose dates do not
// read named with what to do about them.

#include "DbSetup.h"

namespace okv::setup {

// Inside the caller's transaction: every stored date of the bills and the
// ledger's headers that reads as a day (okv::readDayText) rewritten as
// yyyy-MM-dd, a column in one pass. Returns a line per column rewritten; then,
// when some do not read, a line that says how many bills follow and a line
// per bill ("不是有效的日期"), by its own table and number, the ledger's
// headers folded into their bills, each with what its date means and what to
// do.
QStringList rewriteBillDates(const QSqlDatabase &db, const ProgressFn &progress = {});

// How long one stretch of the rewrite aims to take (1000 ms): the keys of the
// next stretch are sized from how long the last one took, and a stretch that
// ends half this time or more after the last line says how far the column
// is. Tests shorten it; 0 makes every stretch as small as it gets and has
// each say a line.
void setRewriteStretchMs(int ms);

} // namespace okv::setup
