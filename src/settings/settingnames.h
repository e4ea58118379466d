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

} // namespace talvent::settingnames
