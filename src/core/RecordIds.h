#pragma once
// Record IDs made on the client: a UTC timestamp whose hour is shifted by 8
// (never carried into the date) followed by a random number. An ID is an
// opaque key that ties a header to its lines.

#include <QString>

namespace okv {

// 24 characters: yyyyMMdd, hour+8, mm, ss, then 0 <= r < 2100000000 in 10 digits.
QString newRecordId();

} // namespace okv

// A new 24-character record ID, as newRecordId().
QString getDbIDField();

// The 18-character ID of the sales bills: the same timestamp, then 0 <= r < 2100 in 4 digits.
QString getBillID();
