#include "reconnector.h"

#include <array>
#include <utility>

namespace talvent
{

namespace
{

constexpr std::array<int, 5> kFirstWaits{2, 4, 8, 16, 32};
constexpr int kLongestWait = 60;

} // namespace

Reconnector::Reconnector(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A night of retries should keep to its minute, not drift by the coarse timer's slack.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_automatic = true;
        Q_EMIT attemptDue();
    });
}

int Reconnector::waitSeconds(int retry)
{
    if (retry < 0)
        return kFirstWaits.front();
    return retry < int(kFirstWaits.size()) ? kFirstWaits.at(size_t(retry)) : kLongestWait;
}

void Reconnector::setEnabled(bool on)
{
    m_enabled = on;
    if (!on && m_timer.isActive()) {
        m_timer.stop();
        // Nothing brings the link back now; the next press connects as it always did.
        m_wanted = false;
        Q_EMIT message(QStringLiteral("Reconnection stopped"));
    }
}

void Reconnector::personConnects()
{
    m_timer.stop();
    m_wanted = true;
    m_automatic = false;
    m_retry = 0;
}

void Reconnector::personDisconnects()
{
    m_timer.stop();
    m_wanted = false;
    m_automatic = false;
}

bool Reconnector::stopOnPress()
{
    if (!m_timer.isActive())
        return false;
    m_timer.stop();
    m_wanted = false;
    Q_EMIT message(QStringLiteral("Reconnection stopped"));
    return true;
}

void Reconnector::connected()
{
    if (std::exchange(m_automatic, false))
        Q_EMIT message(QStringLiteral("Connected again"));
    m_retry = 0;
}

void Reconnector::lost(const QString &reason)
{
    const bool automatic = std::exchange(m_automatic, false);
    if (!m_enabled || !m_wanted) {
        m_wanted = false;
        // An automatic attempt that failed after the box was unticked still says why.
        if (automatic && !reason.isEmpty())
            Q_EMIT message(reason);
        return;
    }
    const int seconds = waitSeconds(m_retry);
    if (m_retry < int(kFirstWaits.size()))
        ++m_retry;
    m_timer.start(seconds * m_msPerSecond);
    const QString next = QStringLiteral("Trying again in %1 s").arg(seconds);
    Q_EMIT message(reason.isEmpty() ? next : reason + u' ' + next);
    Q_EMIT retryScheduled(seconds);
}

} // namespace talvent
