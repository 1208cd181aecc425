#pragma once
// The clock behind record IDs, bill numbers and codes. Tests replace it so
// that dates near midnight and hours past 16:00 UTC can be checked.

#include <QDateTime>
#include <functional>

namespace okv {

// Current moment in UTC.
QDateTime utcNow();
// Replaces the clock; an empty function restores the system clock.
void setClockForTesting(std::function<QDateTime()> clock);

} // namespace okv
