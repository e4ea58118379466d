#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>

namespace talvent
{

enum class AlarmQuantity { Temperature, Humidity };
enum class AlarmKind { High, Low };

// One limit: on or off, and its value (°C, or whole percent for humidity).
struct AlarmLimit {
    bool on = false;
    double value = 0;
    bool operator==(const AlarmLimit &) const = default;
};

// A station's four limits; all off until the person sets them, at values that suit a room.
struct AlarmLimits {
    AlarmLimit temperatureHigh{false, 30};
    AlarmLimit temperatureLow{false, 15};
    AlarmLimit humidityHigh{false, 70};
    AlarmLimit humidityLow{false, 30};
    AlarmLimit &at(AlarmQuantity quantity, AlarmKind kind);
    const AlarmLimit &at(AlarmQuantity quantity, AlarmKind kind) const;
    bool operator==(const AlarmLimits &) const = default;
};

// A limit crossed or cleared, as the store keeps it and the history lists it.
struct AlarmEvent {
    int station = 1;
    qint64 atMs = 0;
    AlarmQuantity quantity = AlarmQuantity::Temperature;
    AlarmKind kind = AlarmKind::High;
    bool crossed = true;
    double value = 0;
    double limit = 0;
    // "temperature above 30,0 °C" and the like, with a decimal comma.
    QString describe() const;
};

// The texts the store keeps for each part of an event.
QString alarmQuantityName(AlarmQuantity quantity);
QString alarmKindName(AlarmKind kind);
// A temperature with one decimal and a comma, a humidity as a whole percent.
QString alarmValueText(AlarmQuantity quantity, double value);

// Watches a station's live readings against its limits. A limit is crossed on the first live
// reading beyond it and stays crossed until a reading comes back past it by the hysteresis
// (0.5 °C, 2 %), so a reading that wavers at the limit is told once, not at every reading.
class AlarmWatch : public QObject
{
    Q_OBJECT
public:
    explicit AlarmWatch(int station, QObject *parent = nullptr);

    int station() const { return m_station; }
    const AlarmLimits &limits() const { return m_limits; }
    // A limit switched off or moved while crossed is cleared at once, at the time given.
    void setLimits(const AlarmLimits &limits, const QDateTime &at);
    // A reading that passed the checks over a live link; temperature in °C.
    void check(double temperature, int humidity, const QDateTime &at);

    bool isCrossed(AlarmQuantity quantity, AlarmKind kind) const;
    bool isCrossed(AlarmQuantity quantity) const;
    bool anyCrossed() const;

    // Whether a limit is crossed after a reading, in the quantity's own steps (tenths of a
    // degree, whole percent). Exactly at the limit is still within it: a high limit is crossed
    // only above it (value > limit), a low one only below it (value < limit).
    static bool crossedAfter(bool wasCrossed, AlarmKind kind, int value, int limit, int hysteresis);
    // The hysteresis in those steps: 5 tenths of a degree, 2 percent.
    static int hysteresisSteps(AlarmQuantity quantity);
    static int steps(AlarmQuantity quantity, double value);

Q_SIGNALS:
    // Every crossing and every clearing, in the order they happen.
    void event(const talvent::AlarmEvent &event);

private:
    void step(AlarmQuantity quantity, AlarmKind kind, double value, qint64 atMs);
    bool &state(AlarmQuantity quantity, AlarmKind kind);

    int m_station;
    AlarmLimits m_limits;
    std::array<bool, 4> m_crossed{};
    std::array<double, 2> m_lastValue{};
    bool m_seen = false;
};

} // namespace talvent

Q_DECLARE_METATYPE(talvent::AlarmEvent)
