/*
 * Greys a station's two text fields and two needles when a single-shot timer runs out without a
 * good reading, and puts back their saved look when a reading arrives or the link ends. linkUp
 * starts watching and the timer, goodReading restarts the timer only while watching, and linkDown
 * stops both. Each change of look emits staleChanged, which showStaleMessages turns into a
 * complaint on the message line and clears only while that complaint is still the message shown.
 */
#include "linkwatch.h"

#include "core/regional.h"
#include "core/timesource.h"
#include "widgets/messageline.h"
#include "widgets/vrmeter.h"

#include <QLineEdit>

#include <memory>

namespace talvent
{

namespace
{

QPalette greyed(QPalette palette)
{
    // Only the Text role changes, in each colour group, so an inactive or disabled field reads
    // grey as well.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, LinkWatch::staleColor());
    return palette;
}

} // namespace

QColor LinkWatch::staleColor()
{
    return QColor(128, 128, 128);
}

LinkWatch::LinkWatch(VrMeter *temperatureMeter, VrMeter *humidityMeter, QLineEdit *temperatureText,
                     QLineEdit *humidityText, QObject *parent)
    : QObject(parent), m_temperatureMeter(temperatureMeter), m_humidityMeter(humidityMeter),
      m_temperatureText(temperatureText), m_humidityText(humidityText)
{
    setObjectName(QStringLiteral("LinkWatch"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(DefaultStaleAfterMs);
    connect(&m_timer, &QTimer::timeout, this, &LinkWatch::becomeStale);
}

void LinkWatch::setStaleAfterMs(int ms)
{
    // A running wait restarts with the new length, counted from now; a stopped timer stays
    // stopped.
    m_timer.setInterval(ms);
    if (m_timer.isActive())
        m_timer.start();
}

QString LinkWatch::staleMessage() const
{
    return QStringLiteral("No reading since %1").arg(longTimeText(m_since.time()));
}

void LinkWatch::linkUp()
{
    restore();
    // The time the link came up stands for the last reading until one arrives, and the stale
    // message names it.
    m_since = timeSource().now();
    m_watching = true;
    m_timer.start();
}

void LinkWatch::goodReading()
{
    restore();
    m_since = timeSource().now();
    // A reading before linkUp refreshes the time but starts no wait.
    if (m_watching)
        m_timer.start();
}

void LinkWatch::linkDown()
{
    m_watching = false;
    m_timer.stop();
    restore();
}

void LinkWatch::becomeStale()
{
    // The look is saved only on the first change, so the saved colours are never overwritten with
    // grey.
    if (m_stale)
        return;
    m_stale = true;
    m_temperaturePalette = m_temperatureText->palette();
    m_humidityPalette = m_humidityText->palette();
    m_temperatureNeedle = m_temperatureMeter->needleColor();
    m_humidityNeedle = m_humidityMeter->needleColor();
    m_temperatureText->setPalette(greyed(m_temperaturePalette));
    m_humidityText->setPalette(greyed(m_humidityPalette));
    m_temperatureMeter->setNeedleColor(staleColor());
    m_humidityMeter->setNeedleColor(staleColor());
    Q_EMIT staleChanged(true, staleMessage());
}

void LinkWatch::restore()
{
    // When not stale this does nothing and emits nothing, so each reading can call it.
    if (!m_stale)
        return;
    m_stale = false;
    m_temperatureText->setPalette(m_temperaturePalette);
    m_humidityText->setPalette(m_humidityPalette);
    m_temperatureMeter->setNeedleColor(m_temperatureNeedle);
    m_humidityMeter->setNeedleColor(m_humidityNeedle);
    Q_EMIT staleChanged(false, staleMessage());
}

void showStaleMessages(LinkWatch *watch, MessageLine *line)
{
    // The line as it read with the message on it: another message since leaves it alone.
    auto shown = std::make_shared<QString>();
    // The shared string lives on inside the connection and remembers what the line read after the
    // complaint was shown.
    QObject::connect(
        watch, &LinkWatch::staleChanged, line, [line, shown](bool stale, const QString &message) {
            if (stale) {
                line->showMessage(longTimeText(timeSource().now().time()), message, true);
                *shown = line->message();
                return;
            }
            // An empty record means the complaint was not shown by this watch, so the line is left
            // alone.
            if (!shown->isEmpty() && line->message() == *shown)
                line->clearComplaint();
            shown->clear();
        });
}

} // namespace talvent
