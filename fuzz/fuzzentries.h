#pragma once

// The entry points the fuzz targets and their regression test share: each takes one input,
// runs it through the program's own reader and checks what must hold for any input. They
// return an empty text when all holds, else which property broke.

#include <QByteArray>
#include <QString>

namespace talvent::fuzz
{

// A clock's bytes through fromWire and parseReading.
QString checkReading(const QByteArray &input);

// A log file through loadLogFile, from a random-access and from a sequential device.
QString checkLogFile(const QByteArray &input);

// A serial settings file through readSerialSettings, as the port's key would hold it.
QString checkSerialSettings(const QByteArray &input);

} // namespace talvent::fuzz
