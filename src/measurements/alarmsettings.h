#pragma once

#include "alarmwatch.h"

namespace talvent
{

// "Alarm 1 temperature high" and the like: the name of a limit's value under the settings key,
// and with " on" appended the name of its "yes" or "no".
QString alarmSettingName(int station, AlarmQuantity quantity, AlarmKind kind);

// A station's limits as stored; a missing or unreadable value leaves that limit off.
AlarmLimits readAlarmLimits(int station);
// Stores them: temperatures with a decimal comma ("30,0"), humidity in whole percent.
void writeAlarmLimits(int station, const AlarmLimits &limits);

// A stored limit's text as a number; "," and "." both serve as the decimal mark.
bool parseAlarmValue(const QString &text, double &value);

} // namespace talvent
