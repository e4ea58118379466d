#pragma once

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTime>

namespace talvent
{

// The regional format a minute's date and time texts were made with, as a row of text_formats
// keeps it: the locale's name and the two patterns in QLocale's notation.
struct TextFormat {
    QString locale;
    QString dateFormat; // the short date pattern with every "/" as ".", as the sampler logs it
    QString timeFormat; // the long time pattern without its zone
    bool operator==(const TextFormat &) const = default;

    // The format the sampler uses now (the default locale).
    static TextFormat current();
};

// Makes the texts of a format again, as the minutes' reader and the writers' check both do, so
// a format id is only kept where it gives back the very texts.
class TextMaker
{
public:
    TextMaker() = default;
    explicit TextMaker(const TextFormat &format);

    const TextFormat &format() const { return m_format; }
    // The local date and time of a UTC minute, its offset then and the second within it.
    static QDate localDate(qint64 minute, int offsetMin);
    static QTime localTime(qint64 minute, int offsetMin, int second);
    QString dateText(const QDate &date);
    QString timeText(const QTime &time);
    // Whether the texts are what this format makes of the minute's local date and time.
    bool reproduces(qint64 minute, int offsetMin, int second, const QString &dateText,
                    const QString &timeText);

private:
    TextFormat m_format;
    QLocale m_locale;
    // A day's minutes share their date text.
    QDate m_lastDate;
    QString m_lastDateText;
    // And the minutes of a day recur day after day, mostly at the same second.
    QHash<int, QString> m_times;
};

} // namespace talvent
