#pragma once

#include "homeautomationsettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class QObject;

namespace talvent
{

// One clock's reading as it is published.
struct PublishedState {
    double temperature = 0; // °C, one decimal
    int humidity = 0;       // percent
    QDateTime time;         // local time; published as ISO 8601 with its UTC offset
};

// The link to the MQTT broker for both clocks (clock 1 and 2). It lives in the home-automation
// library, loaded only when publishing is switched on or its dialog is opened, so the program
// starts without the MQTT, TLS and keyring libraries.
//
// Every call returns at once: the network work runs on the MQTT library's own thread, and what
// cannot go out yet waits in a bounded queue per clock. The callbacks below are called on the
// thread that created the link, never on the MQTT library's thread.
class MqttLink
{
public:
    virtual ~MqttLink() = default;

    // Connects with these settings, or reconnects when they changed. Switched off after being
    // on, it first removes the discovery configs (empty retained payloads) and marks the
    // program offline, then disconnects.
    virtual void apply(const HomeAutomationSettings &settings, const QString &password) = 0;
    // The clock's address, for its device block in the discovery configs.
    virtual void setClockAddress(int clock, const QString &address) = 0;
    // Follows the station's connection; published retained as "online" / "offline".
    virtual void setClockOnline(int clock, bool online) = 0;
    // Each minute sample.
    virtual void publishSample(int clock, const PublishedState &state) = 0;
    // A live reading; goes out at most once per 10 s per clock, the others are left out.
    virtual void publishLive(int clock, const PublishedState &state) = 0;
    // An alarm event as JSON.
    virtual void publishAlarm(int clock, const QByteArray &json) = 0;

    // Messages waiting for the broker, and those dropped because the queue was full.
    virtual qint64 queued(int clock) const = 0;
    virtual qint64 dropped(int clock) const = 0;
    // Messages on the control topics that were not acted on (control off, bad payload).
    virtual qint64 ignoredControl(int clock) const = 0;

    // From the broker, with control switched on: brightness 49..99, and "set the time now".
    std::function<void(int clock, int brightness)> onBrightness;
    std::function<void(int clock)> onTimeSync;
    // A problem with the broker, worded for the stations' message places (what failed and
    // why), or an empty text once publishing works again.
    std::function<void(const QString &message)> onProblem;
};

// The password in the system's keyring. Either callback gets an error text when there is no
// keyring or it refused; the caller then keeps the password for the running program only.
struct PasswordKeeper {
    void (*read)(QObject *context,
                 std::function<void(const QString &password, const QString &error)> done);
    void (*write)(QObject *context, const QString &password,
                  std::function<void(const QString &error)> done);
};

// The home-automation library's entry points.
struct HomeAutomationApi {
    // A new link whose callbacks run on context's thread; the caller owns it.
    MqttLink *(*createLink)(QObject *context);
    PasswordKeeper passwords;
};

// The library in fileName's entry points; null, with the reason in failure, when it cannot be
// loaded.
const HomeAutomationApi *loadHomeAutomationApi(const QString &fileName, QString *failure);
// Loaded on first use; throws AppError naming the reason when it cannot be loaded.
const HomeAutomationApi &homeAutomationApi();

} // namespace talvent
