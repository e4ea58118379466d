#include "alarmeventjson.h"

#include "mqtttexts.h"

namespace talvent
{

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
