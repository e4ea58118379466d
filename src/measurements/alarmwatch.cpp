/*
 * Keeps each station's alarm state by judging every live reading against four limits, in integer
 * steps with hysteresis. An AlarmEvent is emitted only when a limit's crossed state flips.
 * setLimits clears any crossed limit whose settings change before taking the new limits. The free
 * functions give the texts that events are stored and described with.
 */
#include "alarmwatch.h"

#include <cmath>

namespace talvent
{

AlarmLimit &AlarmLimits::at(AlarmQuantity quantity, AlarmKind kind)
{
    if (quantity == AlarmQuantity::Temperature)
        return kind == AlarmKind::High ? temperatureHigh : temperatureLow;
    return kind == AlarmKind::High ? humidityHigh : humidityLow;
}

const AlarmLimit &AlarmLimits::at(AlarmQuantity quantity, AlarmKind kind) const
{
    // Reuses the mapping of the non-const overload instead of repeating it.
    return const_cast<AlarmLimits *>(this)->at(quantity, kind);
}

QString alarmQuantityName(AlarmQuantity quantity)
{
    return quantity == AlarmQuantity::Temperature ? QStringLiteral("temperature")
                                                  : QStringLiteral("humidity");
}

QString alarmKindName(AlarmKind kind)
{
    return kind == AlarmKind::High ? QStringLiteral("high") : QStringLiteral("low");
}

QString alarmValueText(AlarmQuantity quantity, double value)
{
    if (quantity == AlarmQuantity::Humidity)
        return QString::number(std::lround(value)) + QStringLiteral(" %");
    return QString::number(value, 'f', 1).replace(u'.', u',') + QStringLiteral(" °C");
}

QString AlarmEvent::describe() const
{
    // A high limit being crossed and a low limit being cleared both read "above". Clearing a 30,0
    // °C high limit gives "temperature back below 30,0 °C".
    const bool above = (kind == AlarmKind::High) == crossed;
    return QStringLiteral("%1 %2%3 %4")
        .arg(alarmQuantityName(quantity), crossed ? QString() : QStringLiteral("back "),
             above ? QStringLiteral("above") : QStringLiteral("below"),
             alarmValueText(quantity, limit));
}

AlarmWatch::AlarmWatch(int station, QObject *parent) : QObject(parent), m_station(station)
{
    // Registering the type lets the event signal's argument pass through queued connections.
    qRegisterMetaType<talvent::AlarmEvent>();
}

int AlarmWatch::hysteresisSteps(AlarmQuantity quantity)
{
    return quantity == AlarmQuantity::Temperature ? 5 : 2;
}

// Temperature is counted in tenths, so 29.96 °C becomes 300 and 30.04 °C also becomes 300.
// Humidity is already in whole percent.
int AlarmWatch::steps(AlarmQuantity quantity, double value)
{
    // Tenths compare exactly where 29,5 <= 30,0 - 0,5 in doubles might not.
    return int(std::lround(quantity == AlarmQuantity::Temperature ? value * 10 : value));
}

// Example with a high limit of 300 and a hysteresis of 5: 301 crosses the limit. Once crossed, 296
// still counts as crossed and 295 clears it. A low limit works the same way in the other
// direction.
bool AlarmWatch::crossedAfter(bool wasCrossed, AlarmKind kind, int value, int limit, int hysteresis)
{
    if (kind == AlarmKind::High)
        return wasCrossed ? value > limit - hysteresis : value > limit;
    return wasCrossed ? value < limit + hysteresis : value < limit;
}

bool &AlarmWatch::state(AlarmQuantity quantity, AlarmKind kind)
{
    // The index is the quantity times two plus the kind: temperature high 0, temperature low 1,
    // humidity high 2, humidity low 3.
    return m_crossed[size_t(int(quantity) * 2 + int(kind))];
}

bool AlarmWatch::isCrossed(AlarmQuantity quantity, AlarmKind kind) const
{
    return m_crossed[size_t(int(quantity) * 2 + int(kind))];
}

bool AlarmWatch::isCrossed(AlarmQuantity quantity) const
{
    return isCrossed(quantity, AlarmKind::High) || isCrossed(quantity, AlarmKind::Low);
}

bool AlarmWatch::anyCrossed() const
{
    return isCrossed(AlarmQuantity::Temperature) || isCrossed(AlarmQuantity::Humidity);
}

void AlarmWatch::setLimits(const AlarmLimits &limits, const QDateTime &at)
{
    for (AlarmQuantity q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
        for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
            const AlarmLimit before = m_limits.at(q, k);
            // Limits that are not crossed are replaced without any event. A crossed limit is
            // cleared when either its switch or its value changes, even if the new value would
            // still count it as crossed.
            if (!state(q, k) || limits.at(q, k) == before)
                continue;
            state(q, k) = false;
            // The clearing event carries the quantity's latest reading from check, which is zero
            // before any reading, and the limit value it was crossed against.
            Q_EMIT event({m_station, at.toMSecsSinceEpoch(), q, k, false,
                          m_lastValue[size_t(int(q))], before.value});
        }
    // The limits are replaced only after the loop, because the loop compares each one against the
    // old limits.
    m_limits = limits;
}

void AlarmWatch::check(double temperature, int humidity, const QDateTime &at)
{
    const qint64 atMs = at.toMSecsSinceEpoch();
    // Stored for setLimits, which reports the latest reading when it clears a limit.
    m_lastValue = {temperature, double(humidity)};
    m_seen = true;
    // Events therefore arrive in the order temperature high, humidity high, temperature low,
    // humidity low.
    for (AlarmKind k : {AlarmKind::High, AlarmKind::Low}) {
        step(AlarmQuantity::Temperature, k, temperature, atMs);
        step(AlarmQuantity::Humidity, k, humidity, atMs);
    }
}

void AlarmWatch::step(AlarmQuantity quantity, AlarmKind kind, double value, qint64 atMs)
{
    const AlarmLimit &limit = m_limits.at(quantity, kind);
    // A limit that is off keeps whatever state it has. Clearing a limit that was switched off
    // while crossed is left to setLimits.
    if (!limit.on)
        return;
    bool &crossed = state(quantity, kind);
    const bool now = crossedAfter(crossed, kind, steps(quantity, value),
                                  steps(quantity, limit.value), hysteresisSteps(quantity));
    // Only a change of state is reported, so readings that stay beyond the limit emit nothing.
    if (now == crossed)
        return;
    crossed = now;
    Q_EMIT event({m_station, atMs, quantity, kind, now, value, limit.value});
}

} // namespace talvent
