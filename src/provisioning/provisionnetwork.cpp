/*
 * Builds the byte line that provisions a clock's network module from three texts taken as they
 * stand. A helper narrows each character to one byte, so the reserved size is exact.
 */
#include "provisionnetwork.h"

namespace talvent
{

namespace
{

void appendLowBytes(QByteArray &out, const QString &text)
{
    for (const QChar c : text)
        out.append(static_cast<char>(c.unicode() & 0xFF));
}

} // namespace

QByteArray ProvisionNetwork(const QString &ssid, const QString &deviceId, const QString &passPhrase)
{
    QByteArray message;
    // Four framing bytes: '#', two '|' and '\r'. With one byte per UTF-16 code unit, "ab", "7" and
    // "xy" give 9 bytes.
    message.reserve(ssid.size() + deviceId.size() + passPhrase.size() + 4);
    message.append('#');
    appendLowBytes(message, ssid);
    message.append('|');
    appendLowBytes(message, deviceId);
    message.append('|');
    appendLowBytes(message, passPhrase);
    message.append('\r');
    return message;
}

} // namespace talvent
