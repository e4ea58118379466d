#pragma once

#include "homeautomation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace talvent
{

// What the program says to the MQTT broker and reads from it: topics, payloads and the Home
// Assistant discovery configs. Plain functions, so that they are checked without a broker.

// The base topic as used: without surrounding blanks and trailing slashes.
QString normalBaseTopic(const QString &base);
// A base topic a message can be published under: not empty, no wildcards.
bool validBaseTopic(const QString &base);

// "<base>/status": "online" / "offline" for the whole program.
QString statusTopic(const QString &base);
// "<base>/clockN/<leaf>", e.g. leaf "state", "availability", "alarm", "set/brightness".
QString clockTopic(const QString &base, int clock, const QString &leaf);

// What Home Assistant shows for each clock: two sensors, and with control on a brightness
// number and a "set the time" button.
enum class Entity { Temperature, Humidity, Brightness, TimeSync };
inline constexpr Entity AllEntities[] = {Entity::Temperature, Entity::Humidity, Entity::Brightness,
                                         Entity::TimeSync};
bool isControlEntity(Entity entity);

// "homeassistant/<component>/talvent_clockN_<object>/config".
QString discoveryTopic(int clock, Entity entity);
// The retained config that makes Home Assistant create the entity; the clock's address (may be
// empty) goes into its device block.
QByteArray discoveryConfig(const QString &base, int clock, Entity entity, const QString &address);

// ISO 8601 to the second with the time's UTC offset, e.g. "2026-12-13T07:15:00+01:00".
QString isoTimeWithOffset(const QDateTime &time);
// {"temperature": 23.5, "humidity": 48, "time": "<ISO 8601 with offset>"}.
QByteArray stateJson(const PublishedState &state);

// Whether a live reading taken at `time` goes out when the previous one that went out was taken
// at `last` (invalid: none yet): at most one per 10 s. A time before `last` (the computer's
// clock was set back) goes out, so the limit cannot hold publishing back.
bool liveIsDue(const QDateTime &last, const QDateTime &time);

// A topic the broker may send commands on, when control is switched on.
enum class ControlKind { None, Brightness, TimeSync };
struct ControlTopic {
    int clock = 0;
    ControlKind kind = ControlKind::None;
};
ControlTopic controlTopic(const QString &base, const QString &topic);
// The brightness in a command's payload: a whole number 49..99, blanks around it allowed.
std::optional<int> brightnessFromPayload(const QByteArray &payload);

inline constexpr int MinBrightness = 49;
inline constexpr int MaxBrightness = 99;
// A live reading goes out at most once in this many seconds per clock.
inline constexpr qint64 LiveIntervalSeconds = 10;

} // namespace talvent
