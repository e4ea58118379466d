#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace talvent
{

// The user's long time format without its time-zone designation.
QString longTimeFormat(const QLocale &locale = QLocale());
// The time as the user's regional long time text, e.g. "14:05:09" or "9:05:00 AM".
QString longTimeText(const QTime &time, const QLocale &locale = QLocale());
// The date as the user's regional short date text, e.g. "09/01/2021".
QString shortDateText(const QDate &date, const QLocale &locale = QLocale());

// Text to integer as the program's conversions do it: blanks before, an optional sign, decimal
// digits (or "$"/"0x" hexadecimal); anything else fails with "'%s' is not a valid integer value".
int toInteger(const QString &text);
// The same conversion without throwing.
bool parseInteger(const QString &text, int &value);

// Text to floating point with the given decimal separator: blanks around, an optional sign,
// digits with at most one separator and an optional exponent; no thousands separators.
// Fails with "'%s' is not a valid floating point value".
double toFloat(const QString &text, QChar decimalSeparator);
bool parseFloat(const QString &text, QChar decimalSeparator, double &value);

// 1-based cut of a text: positions past its end give what is there, possibly nothing.
QString cut(const QString &text, int first, int count);

} // namespace talvent
