#pragma once

#include "measurements/alarmwatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace talvent
{

// An alarm crossing or clearing as the broker gets it, in local time:
// {"quantity":"temperature","kind":"high","crossed":true,"value":30.5,"limit":30.0,
//  "time":"2021-01-09T14:05:09+01:00"}. Temperatures have one decimal, humidities none.
QByteArray alarmEventJson(const AlarmEvent &event);

} // namespace talvent
