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
