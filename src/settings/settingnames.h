#pragma once

#include <QString>

namespace talvent::settingnames
{

// The names of the values under the settings key, in one place for the first-run defaults, the
// stations and the tests.
inline QString firstRun()
{
    return QStringLiteral("First time1");
}
inline QString firstRunDone()
{
    return QStringLiteral("First time ok");
}
// Station 1 or 2.
inline QString ipAddress(int station)
{
    return station == 1 ? QStringLiteral("Dravik IP") : QStringLiteral("Dravik IP1");
}
inline QString slider(int station)
{
    return QStringLiteral("Luminosity slider %1").arg(station);
}
inline QString seconds(int station)
{
    return QStringLiteral("Seconds %1").arg(station);
}
inline QString preset(int station)
{
    return station == 1 ? QStringLiteral("Luminosity") : QStringLiteral("Luminosity 1");
}
// Written by the first run only; nothing reads them back.
inline QString dateTimeChecked(int station)
{
    return station == 1 ? QStringLiteral("Date time checked 1")
                        : QStringLiteral("Date time checked");
}
inline QString timeDateSeconds()
{
    return QStringLiteral("Time date secs");
}

// Whether a station brings its link back by itself: "yes" or "no" (missing reads as "no").
inline QString reconnect(int station)
{
    return QStringLiteral("Reconnect %1").arg(station);
}

// The history's cap in days, as text: "0" or missing keeps every minute.
inline QString historyDays()
{
    return QStringLiteral("History days");
}

// Home automation over MQTT; "yes"/"no" values, missing reads as the default.
inline QString mqttEnabled()
{
    return QStringLiteral("MQTT enabled");
}
inline QString mqttHost()
{
    return QStringLiteral("MQTT host");
}
inline QString mqttPort()
{
    return QStringLiteral("MQTT port");
}
inline QString mqttTls()
{
    return QStringLiteral("MQTT TLS");
}
inline QString mqttCaFile()
{
    return QStringLiteral("MQTT CA file");
}
inline QString mqttUser()
{
    return QStringLiteral("MQTT user");
}
inline QString mqttBaseTopic()
{
    return QStringLiteral("MQTT base topic");
}
inline QString mqttControl()
{
    return QStringLiteral("MQTT control");
}

} // namespace talvent::settingnames
