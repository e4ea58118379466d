/*
 * Makes and checks the date and time texts of minute samples in a regional format. current() takes
 * the default locale's name, its short date pattern with "/" turned to "." and its long time
 * pattern. TextMaker turns a UTC minute and offset into a local date and time, formats them with
 * its locale, and caches the last date text and each time of day it has made. reproduces()
 * compares logged texts with what the format makes of the same minute.
 */
#include "sampletexts.h"

#include "core/regional.h"

namespace talvent
{

namespace
{

// Julian day of 1970-01-01, so a count of days since the epoch becomes a QDate.
constexpr qint64 EpochJulianDay = 2440588;

// Rounds toward minus infinity: floorDiv(-1, 1440) is -1, so the minute before the epoch falls on
// the day before.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

TextFormat TextFormat::current()
{
    const QLocale locale;
    return {locale.name(), QString(locale.dateFormat(QLocale::ShortFormat)).replace(u'/', u'.'),
            longTimeFormat(locale)};
}

TextMaker::TextMaker(const TextFormat &format) : m_format(format), m_locale(format.locale) {}

QDate TextMaker::localDate(qint64 minute, int offsetMin)
{
    return QDate::fromJulianDay(EpochJulianDay + floorDiv(minute + offsetMin, 24 * 60));
}

QTime TextMaker::localTime(qint64 minute, int offsetMin, int second)
{
    const qint64 local = minute + offsetMin;
    // Always 0..1439: local -1 gives -1 + 1440 = 1439, that is 23:59.
    const qint64 ofDay = local - floorDiv(local, 24 * 60) * 24 * 60;
    return QTime(int(ofDay / 60), int(ofDay % 60), second);
}

QString TextMaker::dateText(const QDate &date)
{
    if (date != m_lastDate) {
        m_lastDate = date;
        m_lastDateText = m_locale.toString(date, m_format.dateFormat);
    }
    return m_lastDateText;
}

QString TextMaker::timeText(const QTime &time)
{
    const int ms = time.msecsSinceStartOfDay();
    if (const auto known = m_times.constFind(ms); known != m_times.cend())
        return *known;
    // Every second of a day at most, a few megabytes.
    if (m_times.size() >= 86400)
        m_times.clear();
    return *m_times.insert(ms, m_locale.toString(time, m_format.timeFormat));
}

bool TextMaker::reproduces(qint64 minute, int offsetMin, int second, const QString &date,
                           const QString &time)
{
    // An empty locale name, as in a default-made maker, never matches; the time is compared before
    // the date.
    return !m_format.locale.isEmpty() && second >= 0 && second < 60 &&
           timeText(localTime(minute, offsetMin, second)) == time &&
           dateText(localDate(minute, offsetMin)) == date;
}

} // namespace talvent
