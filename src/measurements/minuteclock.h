#pragma once

#include <QDateTime>
#include <optional>

namespace talvent
{

// Decides from one tick's time reading whether a minute or an hour boundary was crossed since
// the previous tick. Comparing readings instead of matching "00" in a time text takes exactly one
// sample per minute whatever the time format and the timer's drift, and keeps both passes of a
// repeated autumn hour apart.
class MinuteClock
{
public:
    struct Crossing {
        bool minute = false;
        bool hour = false;
    };

    // The first reading after a reset compares with nothing and crosses nothing.
    Crossing step(const QDateTime &reading);
    void reset() { m_previous.reset(); }

    static qint64 minuteKey(const QDateTime &reading);

private:
    struct HourKey {
        QDate date;
        int hour = 0;
        int offset = 0;
        bool operator==(const HourKey &) const = default;
    };
    static HourKey hourKey(const QDateTime &reading);

    std::optional<QDateTime> m_previous;
};

} // namespace talvent
