#pragma once

#include <QByteArray>
#include <QString>

namespace talvent
{

// The line that gives a clock's network module its network: "#" SSID "|" device ID "|" pass
// phrase CR. Nothing is trimmed or escaped; each UTF-16 code unit goes out as its low 8 bits.
QByteArray ProvisionNetwork(const QString &ssid, const QString &deviceId,
                            const QString &passPhrase);

} // namespace talvent
