#include "minuteclock.h"

namespace talvent
{

qint64 MinuteClock::minuteKey(const QDateTime &reading)
{
    // Local minute boundaries fall on UTC minute boundaries for every whole-minute offset, and
    // UTC minutes neither repeat nor vanish at daylight-saving changes.
    const qint64 secs = reading.toSecsSinceEpoch();
    return secs >= 0 ? secs / 60 : (secs - 59) / 60;
}

MinuteClock::HourKey MinuteClock::hourKey(const QDateTime &reading)
{
    return HourKey{reading.date(), reading.time().hour(), reading.offsetFromUtc()};
}

MinuteClock::Crossing MinuteClock::step(const QDateTime &reading)
{
    Crossing crossing;
    if (m_previous) {
        crossing.minute = minuteKey(*m_previous) != minuteKey(reading);
        crossing.hour = !(hourKey(*m_previous) == hourKey(reading));
    }
    m_previous = reading;
    return crossing;
}

} // namespace talvent
