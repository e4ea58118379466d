#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

namespace talvent
{

// The texts a clock understands; each ends with "|" and nothing follows it.
namespace ClockCommand
{

// "1**********|" (100 %) .. "5**********|" (display off).
QString presetBrightness(int code);
// "6", the brightness 150 - slider position, then "********|".
QString setBrightness(int sliderPosition);
// "7", the time field, "|".
QString setTime(const QString &timeField);
// The cycle's seconds field: "000" when the cycle stops; when it starts, the interval text
// padded to three characters with "0" on the left, or nothing for any other length.
QString secondsPart(const QString &intervalText, bool start);
// The cycle's date field: characters 1-2, 4-5, then 9-10 (start) or 7-8 (stop) of the date
// text; positions past its end contribute nothing.
QString datePart(const QString &dateText, bool start);
// "7", time field, seconds field, date field, "**|".
QString setTimeAndDateCycle(const QString &timeField, const QString &intervalText,
                            const QString &dateText, bool start);
// "8|".
QString resetModule();
// "9" X "*" Y "*" Z "*|".
QString calibrate(const QString &x, const QString &y, const QString &z);

} // namespace ClockCommand

// The time as the clock reads it, "HH:mm:ss", whatever the user's regional format.
QString clockTimeField(const QTime &time);
// The date from which the clock's date field is cut, "dd/MM/yyyy", whatever the locale.
QString clockDateText(const QDate &date);

// A command as 8-bit text (ISO 8859-1); a character it cannot represent becomes "?".
QByteArray toWire(const QString &command);

// One received command (with or without its "|") in words, e.g. "set time 14:05:09".
QString describeCommand(const QByteArray &command);

} // namespace talvent
