/*
 * Reads and writes the MQTT settings as text under SettingsKey. Switches are stored as "yes" or
 * "no" and the port as a decimal number. Reading starts from the struct's defaults and overwrites
 * only the values it finds, so a missing key keeps its default. The password is neither read nor
 * written here.
 */
#include "homeautomationsettings.h"

#include "settings/settingnames.h"
#include "settings/settingsstore.h"

namespace talvent
{

namespace names = settingnames;

namespace
{

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

HomeAutomationSettings readHomeAutomationSettings()
{
    HomeAutomationSettings settings;
    const QMap<QString, QString> values = ReadSettingsQuietly(
        SettingsKey,
        {names::mqttEnabled(), names::mqttHost(), names::mqttPort(), names::mqttTls(),
         names::mqttCaFile(), names::mqttUser(), names::mqttBaseTopic(), names::mqttControl()});
    const auto text = [&values](const QString &name, QString &into) {
        const auto found = values.find(name);
        if (found != values.end())
            into = found.value();
    };
    // Only the exact text "yes" reads as true; "Yes", "true" or "1" all read as false.
    const auto flag = [&values](const QString &name, bool &into) {
        const auto found = values.find(name);
        if (found != values.end())
            into = found.value() == QLatin1String("yes");
    };
    flag(names::mqttEnabled(), settings.enabled);
    text(names::mqttHost(), settings.host);
    QString port;
    text(names::mqttPort(), port);
    bool ok = false;
    const int number = port.toInt(&ok);
    // An unparsable or out-of-range port keeps the default 1883: "0", "70000" and "abc" all fail,
    // while "8883" becomes 8883.
    if (ok && number > 0 && number < 65536)
        settings.port = number;
    flag(names::mqttTls(), settings.tls);
    text(names::mqttCaFile(), settings.caFile);
    text(names::mqttUser(), settings.user);
    text(names::mqttBaseTopic(), settings.baseTopic);
    // A stored base topic that is empty falls back to the default, just as a missing one does.
    if (settings.baseTopic.isEmpty())
        settings.baseTopic = HomeAutomationSettings().baseTopic;
    flag(names::mqttControl(), settings.control);
    return settings;
}

void writeHomeAutomationSettings(const HomeAutomationSettings &settings)
{
    // Every key is written, the switches through yesNo, so readHomeAutomationSettings reads them
    // all back with the same values.
    WriteSettings(SettingsKey, {{names::mqttEnabled(), yesNo(settings.enabled)},
                                {names::mqttHost(), settings.host},
                                {names::mqttPort(), QString::number(settings.port)},
                                {names::mqttTls(), yesNo(settings.tls)},
                                {names::mqttCaFile(), settings.caFile},
                                {names::mqttUser(), settings.user},
                                {names::mqttBaseTopic(), settings.baseTopic},
                                {names::mqttControl(), yesNo(settings.control)}});
}

} // namespace talvent
