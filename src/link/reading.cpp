#include "reading.h"

#include "core/regional.h"

namespace talvent
{

namespace
{

bool convert(const QString &field, int &value, QString &error)
{
    if (parseInteger(field, value))
        return true;
    error = QStringLiteral("'%1' is not a valid integer value").arg(field);
    return false;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The clock writes "dd.d hh": two digits (or a sign or blank and a digit), ".", a digit, any
// character, two digits. A burst cut mid-stream can pass the integer checks ("459.8 4" gives
// 45 and 4), so the positions are checked too.
bool hasClockShape(QStringView text)
{
    if (text.size() < 7)
        return false;
    const QChar first = text[0];
    const bool integerPart =
        (isDigit(first) || first == u'+' || first == u'-' || first == u' ') && isDigit(text[1]);
    return integerPart && text[2] == u'.' && isDigit(text[3]) && isDigit(text[5]) &&
           isDigit(text[6]);
}

} // namespace

Reading parseReading(const QString &text)
{
    Reading reading;
    reading.raw = text;
    if (cut(text, 1, 4) == u"*HEL") {
        reading.ignored = true;
        return reading;
    }
    reading.temperatureText = cut(text, 1, 4).replace(u'.', u',');
    reading.humidityText = cut(text, 6, 2);
    int temperature = 0;
    int humidity = 0;
    if (!convert(cut(text, 1, 2), temperature, reading.error) ||
        !convert(reading.humidityText, humidity, reading.error))
        return reading;
    if (!hasClockShape(text)) {
        reading.error = QStringLiteral("'%1' is not a reading of the clock").arg(text.left(32));
        return reading;
    }
    reading.temperature = temperature;
    reading.humidity = humidity;
    reading.valid = true;
    return reading;
}

QString fromWire(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace talvent
