/*
 * Builds the MQTT topic names and payloads the program exchanges with the broker, including the
 * retained Home Assistant discovery configs for each clock's four entities. Every topic builder
 * concatenates the base exactly as given, so a base should pass through normalBaseTopic and
 * validBaseTopic first; a trailing slash left on it would give a doubled slash. discoveryConfig
 * makes each entity's availability depend on both statusTopic and the clock's own availability
 * topic, and points both sensors at the one state topic whose payload stateJson writes. Commands
 * come back the other way through controlTopic and brightnessFromPayload, which accept exactly the
 * command topics and brightness range that the discovery configs advertise.
 */
#include "mqtttexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace talvent
{

namespace
{

// The last part of the object id; TimeSync gives "time", so its ids end in "_time".
QString objectName(Entity entity)
{
    switch (entity) {
    case Entity::Temperature:
        return QStringLiteral("temperature");
    case Entity::Humidity:
        return QStringLiteral("humidity");
    case Entity::Brightness:
        return QStringLiteral("brightness");
    case Entity::TimeSync:
        return QStringLiteral("time");
    }
    // Reached only for a value outside the enumerators, since each one returns inside the switch.
    return {};
}

// The Home Assistant component, which sets the entity kind and the second level of the discovery
// topic; both sensors share "sensor".
QString component(Entity entity)
{
    switch (entity) {
    case Entity::Temperature:
    case Entity::Humidity:
        return QStringLiteral("sensor");
    case Entity::Brightness:
        return QStringLiteral("number");
    case Entity::TimeSync:
        return QStringLiteral("button");
    }
    return {};
}

QString objectId(int clock, Entity entity)
{
    // E.g. clock 2, Humidity gives "talvent_clock2_humidity"; the same text serves as unique_id
    // and inside the discovery topic, so the two always agree.
    return QStringLiteral("talvent_clock%1_%2").arg(clock).arg(objectName(entity));
}

QJsonObject device(int clock, const QString &address)
{
    // Every entity of one clock gets the same identifier "talvent_clockN", which lets Home
    // Assistant group all four under a single device.
    QJsonObject block{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("talvent_clock%1").arg(clock)}},
        {QStringLiteral("name"), QStringLiteral("Talvent clock %1").arg(clock)},
        {QStringLiteral("manufacturer"), QStringLiteral("Talvent")},
        {QStringLiteral("model"), QStringLiteral("Networked desk clock")},
    };
    // Home Assistant takes connections as [type, identifier] pairs; the clock has no web page
    // that a configuration_url could point to.
    if (!address.isEmpty())
        block.insert(QStringLiteral("connections"),
                     QJsonArray{QJsonArray{QStringLiteral("ip"), address}});
    return block;
}

} // namespace

QString normalBaseTopic(const QString &base)
{
    // Trimming comes first so blanks after a slash don't hide it: "  home/talvent// " becomes
    // "home/talvent".
    QString topic = base.trimmed();
    while (topic.endsWith(QLatin1Char('/')))
        topic.chop(1);
    return topic;
}

bool validBaseTopic(const QString &base)
{
    // MQTT forbids the wildcards + and # in topics that are published to, and an empty base would
    // make every topic start with "/".
    return !base.isEmpty() && !base.contains(QLatin1Char('+')) && !base.contains(QLatin1Char('#'));
}

QString statusTopic(const QString &base)
{
    return base + QStringLiteral("/status");
}

QString clockTopic(const QString &base, int clock, const QString &leaf)
{
    // E.g. base "talvent", clock 1, leaf "set/brightness" gives "talvent/clock1/set/brightness".
    return QStringLiteral("%1/clock%2/%3").arg(base).arg(clock).arg(leaf);
}

bool isControlEntity(Entity entity)
{
    return entity == Entity::Brightness || entity == Entity::TimeSync;
}

QString discoveryTopic(int clock, Entity entity)
{
    // The two-argument arg fills %1 and %2 in one pass; clock 1 Brightness gives
    // "homeassistant/number/talvent_clock1_brightness/config".
    return QStringLiteral("homeassistant/%1/%2/config")
        .arg(component(entity), objectId(clock, entity));
}

QByteArray discoveryConfig(const QString &base, int clock, Entity entity, const QString &address)
{
    QJsonObject config{
        {QStringLiteral("unique_id"), objectId(clock, entity)},
        // Both the program and the clock must be online for the entity to be available.
        {QStringLiteral("availability"),
         QJsonArray{QJsonObject{{QStringLiteral("topic"), statusTopic(base)}},
                    QJsonObject{{QStringLiteral("topic"),
                                 clockTopic(base, clock, QStringLiteral("availability"))}}}},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), device(clock, address)},
    };
    // Both sensors read this one topic and each picks its own field through value_template, so a
    // single stateJson payload feeds both.
    const QString state = clockTopic(base, clock, QStringLiteral("state"));
    switch (entity) {
    case Entity::Temperature:
        config.insert(QStringLiteral("name"), QStringLiteral("Temperature"));
        config.insert(QStringLiteral("device_class"), QStringLiteral("temperature"));
        config.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("°C"));
        config.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        config.insert(QStringLiteral("state_topic"), state);
        config.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ value_json.temperature }}"));
        break;
    case Entity::Humidity:
        config.insert(QStringLiteral("name"), QStringLiteral("Humidity"));
        config.insert(QStringLiteral("device_class"), QStringLiteral("humidity"));
        config.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("%"));
        config.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        config.insert(QStringLiteral("state_topic"), state);
        config.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ value_json.humidity }}"));
        break;
    case Entity::Brightness:
        config.insert(QStringLiteral("name"), QStringLiteral("Brightness"));
        // The same leaf that controlTopic recognises as a brightness command.
        config.insert(QStringLiteral("command_topic"),
                      clockTopic(base, clock, QStringLiteral("set/brightness")));
        // The slider range matches the range brightnessFromPayload accepts, so any value Home
        // Assistant sends passes its check.
        config.insert(QStringLiteral("min"), MinBrightness);
        config.insert(QStringLiteral("max"), MaxBrightness);
        config.insert(QStringLiteral("step"), 1);
        config.insert(QStringLiteral("mode"), QStringLiteral("slider"));
        config.insert(QStringLiteral("entity_category"), QStringLiteral("config"));
        break;
    case Entity::TimeSync:
        config.insert(QStringLiteral("name"), QStringLiteral("Set the time"));
        config.insert(QStringLiteral("command_topic"),
                      clockTopic(base, clock, QStringLiteral("set/time")));
        config.insert(QStringLiteral("payload_press"), QStringLiteral("sync"));
        config.insert(QStringLiteral("entity_category"), QStringLiteral("config"));
        break;
    }
    // Compact output has no whitespace or newlines in the retained payload.
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

QString isoTimeWithOffset(const QDateTime &time)
{
    // Written out by hand: Qt writes "Z" for a zero offset and leaves it out for some local
    // times, and readers of the state want the same shape every time.
    const int offset = time.offsetFromUtc();
    // The offset is in seconds and its sign is taken separately: -12600 gives 210 minutes and
    // "-03:30", while a zero offset gives "+00:00" rather than "Z".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray stateJson(const PublishedState &state)
{
    // Temperature is rounded to one decimal, e.g. 23.46 becomes 234.6, then 235, then 23.5;
    // humidity goes out unchanged.
    const QJsonObject object{
        {QStringLiteral("temperature"), std::round(state.temperature * 10) / 10},
        {QStringLiteral("humidity"), state.humidity},
        {QStringLiteral("time"), isoTimeWithOffset(state.time)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool liveIsDue(const QDateTime &last, const QDateTime &time)
{
    // No earlier reading, or a time that went backwards, always publishes.
    if (!last.isValid() || time < last)
        return true;
    // E.g. last at 12:00:00: a reading at 12:00:09 is held back, one at 12:00:10 goes out.
    return last.secsTo(time) >= LiveIntervalSeconds;
}

ControlTopic controlTopic(const QString &base, const QString &topic)
{
    // The rest after "<base>/clock" must match one command leaf exactly; only clocks 1 and 2 are
    // recognised, and anything else gives the default, clock 0 with kind None.
    const QString prefix = base + QStringLiteral("/clock");
    if (!topic.startsWith(prefix))
        return {};
    const QStringView rest = QStringView(topic).mid(prefix.size());
    for (int clock : {1, 2}) {
        const QString digit = QString::number(clock);
        if (rest == digit + QStringLiteral("/set/brightness"))
            return {clock, ControlKind::Brightness};
        if (rest == digit + QStringLiteral("/set/time"))
            return {clock, ControlKind::TimeSync};
    }
    return {};
}

std::optional<int> brightnessFromPayload(const QByteArray &payload)
{
    // Trimming removes blanks and a trailing newline; blanks inside, as in "6 0", fail the digit
    // check.
    const QByteArray text = payload.trimmed();
    // Digits only: toInt alone would take a sign and a leading "0x" style is not ours.
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    // toInt fails on a digit string too long for an int, which is then rejected like any other bad
    // payload.
    const int value = text.toInt(&ok);
    // Leading zeros are allowed, so "049" gives 49, while "48" and "100" are out of range.
    if (!ok || value < MinBrightness || value > MaxBrightness)
        return std::nullopt;
    return value;
}

} // namespace talvent
