#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace talvent
{

// Brings a station's link back by itself, when the person has ticked "Reconnect": after a
// drop, an error or a failed attempt the next attempt comes 2, 4, 8, 16, 32 s later, then
// every 60 s, until one succeeds (which starts the waits over) or the person stops it.
class Reconnector : public QObject
{
    Q_OBJECT
public:
    explicit Reconnector(QObject *parent = nullptr);

    // The wait before the retry with this number (0 for the first after a loss), in seconds.
    static int waitSeconds(int retry);

    bool isEnabled() const { return m_enabled; }
    // Turning it off drops a waiting retry.
    void setEnabled(bool on);

    // The person pressed the connect button to connect, or to disconnect (or reset the module).
    void personConnects();
    void personDisconnects();
    // A press on the connect button while a retry waits ends the retries; true when it did.
    bool stopOnPress();

    // True while the station's failures are this one's to report: during an attempt it started,
    // or while it is on and the person wants the link.
    bool handlesFailures() const { return m_automatic || (m_enabled && m_wanted); }
    bool isWaiting() const { return m_timer.isActive(); }
    // The attempt under way was started here, not by the person.
    bool attemptIsAutomatic() const { return m_automatic; }

    // The link is up: a later loss starts over at the shortest wait.
    void connected();
    // The link went down or an attempt failed, for the reason given (said on the page with
    // the wait); schedules the next attempt when the failures are this one's to handle.
    void lost(const QString &reason);

    // Milliseconds in one second of wait: 1000, or less where a test must not wait minutes.
    void setMillisecondsPerSecond(int ms) { m_msPerSecond = ms; }

Q_SIGNALS:
    // Time for the next attempt: the station starts it as the connect button would.
    void attemptDue();
    // The next attempt waits this many seconds.
    void retryScheduled(int seconds);
    // A line for the station's page.
    void message(const QString &text);

private:
    QTimer m_timer;
    bool m_enabled = false;
    bool m_wanted = false;
    bool m_automatic = false;
    int m_retry = 0;
    int m_msPerSecond = 1000;
};

} // namespace talvent
