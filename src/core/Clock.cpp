/*
 * Gives the current moment from the system clock or from a replacement, whose result is converted
 * to UTC.
 */
#include "Clock.h"

namespace okv {

namespace {

std::function<QDateTime()> &clockOverride()
{
    // Built on first use.
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime utcNow()
{
    const auto &clock = clockOverride();
    return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc();
}

void setClockForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

} // namespace okv
