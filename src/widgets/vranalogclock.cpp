/*
 * Draws an analog clock face that follows the program's time source. The constructor reads the
 * time once and starts a one-second timer whose timeout calls refresh. paintEvent reads the time
 * again, so a repaint caused by a resize or by uncovering the widget also shows the current time.
 * The colour and tick setters only store their value and schedule a repaint. All drawing happens
 * in paintEvent, in a coordinate system moved to the widget's centre.
 */
#include "vranalogclock.h"

#include "core/timesource.h"

#include <QPainter>
#include <QPainterPath>

VrAnalogClock::VrAnalogClock(QWidget *parent) : QWidget(parent)
{
    // Read here as well, so shownTime is valid before the first tick or paint.
    m_shown = talvent::timeSource().now().time();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &VrAnalogClock::refresh);
    m_timer.start();
}

void VrAnalogClock::refresh()
{
    m_shown = talvent::timeSource().now().time();
    update();
}

void VrAnalogClock::setHandsColor(const QColor &color)
{
    m_handsColor = color;
    update();
}

void VrAnalogClock::setSecondsColor(const QColor &color)
{
    m_secondsColor = color;
    update();
}

void VrAnalogClock::setTickHeight(int pixels)
{
    // Kept at 1 pixel or more: setTickHeight(0) or a negative value gives 1, so the minute marks
    // stay visible.
    m_tickHeight = qMax(1, pixels);
    update();
}

void VrAnalogClock::paintEvent(QPaintEvent *)
{
    m_shown = talvent::timeSource().now().time();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().color(QPalette::Button));

    const double side = qMin(width(), height());
    // Below 8 pixels the radius side / 2 - 4 would be negative, so only the background is filled.
    if (side < 8)
        return;
    const double radius = side / 2.0 - 4.0;
    p.translate(width() / 2.0, height() / 2.0);

    // hour marks long, minute marks short
    for (int i = 0; i < 60; ++i) {
        const bool hour = i % 5 == 0;
        p.setPen(QPen(m_handsColor, hour ? 3 : 1));
        // Hour marks are twice the tick height: with the default 5, hour marks run 10 pixels
        // inward and minute marks 5.
        const double inner = radius - (hour ? 2.0 * m_tickHeight : m_tickHeight);
        p.drawLine(QPointF(0, -radius), QPointF(0, -inner));
        // Sixty turns of 6 degrees make a full circle, so the painter ends where it began before
        // the hands are drawn.
        p.rotate(6.0);
    }

    // An invalid time puts the hands at midnight.
    const QTime t = m_shown.isValid() ? m_shown : QTime(0, 0);
    auto hand = [&](double degrees, double length, double width, const QColor &color) {
        p.save();
        p.rotate(degrees);
        QPainterPath path;
        // Each hand starts a tenth of the radius behind the pivot and ends in a point that reaches
        // its width beyond its length.
        path.moveTo(-width / 2, radius * 0.1);
        path.lineTo(-width / 2, -length);
        path.lineTo(0, -length - width);
        path.lineTo(width / 2, -length);
        path.lineTo(width / 2, radius * 0.1);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        p.restore();
    };
    const double minutes = t.minute() + t.second() / 60.0;
    // At 14:30:00 the hour is 14 % 12 = 2 and the minutes are 30, so 30 * (2 + 0.5) = 75 degrees.
    hand(30.0 * ((t.hour() % 12) + minutes / 60.0), radius * 0.5, qMax(3.0, side / 40),
         m_handsColor);
    // The minute hand moves on within the minute: at 30 minutes 30 seconds it stands at 6 * 30.5 =
    // 183 degrees.
    hand(6.0 * minutes, radius * 0.75, qMax(2.0, side / 60), m_handsColor);
    // The second hand jumps by whole seconds.
    hand(6.0 * t.second(), radius * 0.85, 1.0, m_secondsColor);
    p.setBrush(m_secondsColor);
    p.drawEllipse(QPointF(0, 0), 3.0, 3.0);
}
