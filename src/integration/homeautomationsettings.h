#pragma once

#include <QString>

namespace talvent
{

// How the program publishes its clocks to an MQTT broker. The password is not here: it lives
// in the system's keyring, never in the settings file.
struct HomeAutomationSettings {
    bool enabled = false;
    QString host = QStringLiteral("localhost");
    int port = 1883;
    bool tls = false;
    QString caFile;
    QString user;
    QString baseTopic = QStringLiteral("talvent");
    // Whether the broker may set the clocks' brightness and time.
    bool control = false;

    bool operator==(const HomeAutomationSettings &) const = default;
};

// Reads the settings without a box; a missing or unreadable value keeps its default.
HomeAutomationSettings readHomeAutomationSettings();
// Writes every value, "yes"/"no" for the switches.
void writeHomeAutomationSettings(const HomeAutomationSettings &settings);

} // namespace talvent
