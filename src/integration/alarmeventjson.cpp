#include "alarmeventjson.h"

namespace talvent
{

QString isoTimeWithOffset(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(minutes / 60, 2, 10, QChar(u'0'))
               .arg(minutes % 60, 2, 10, QChar(u'0'));
}

QByteArray alarmEventJson(const AlarmEvent &event)
{
    // Written by hand to keep the key order and the decimals fixed; no field holds free text.
    const int decimals = event.quantity == AlarmQuantity::Temperature ? 1 : 0;
    const QString text =
        QStringLiteral(
            R"({"quantity":"%1","kind":"%2","crossed":%3,"value":%4,"limit":%5,"time":"%6"})")
            .arg(alarmQuantityName(event.quantity), alarmKindName(event.kind),
                 event.crossed ? QStringLiteral("true") : QStringLiteral("false"),
                 QString::number(event.value, 'f', decimals),
                 QString::number(event.limit, 'f', decimals),
                 isoTimeWithOffset(QDateTime::fromMSecsSinceEpoch(event.atMs)));
    return text.toUtf8();
}

} // namespace talvent
