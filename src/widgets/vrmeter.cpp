/*
 * Draws a needle meter whose scale is a 120-degree arc that starts 150 degrees from the x axis and
 * runs clockwise. The setters clamp or store their input and call update; setRange and setPosition
 * keep the position inside [m_min, m_max]. paintEvent fits one circle into the widget and places
 * the bands, marks, labels, caption and needle from the same centre and radius through onArc. A
 * value becomes an angle through its fraction of the range. configureTemperature and
 * configureHumidity apply fixed sets of these properties.
 */
#include "vrmeter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace
{

constexpr double startDegrees = 150.0; // the scale's low end, left of the pivot
constexpr double sweepDegrees = 120.0; // clockwise to the high end
constexpr int margin = 8;

QPointF onArc(QPointF centre, double radius, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    // Angles count anticlockwise from the x axis. y is subtracted because widget y grows downward,
    // so 90 degrees gives the point straight above the centre.
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

} // namespace

VrMeter::VrMeter(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills its whole rectangle with the face colour first, so nothing behind it needs
    // drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VrMeter::setRange(int minValue, int maxValue)
{
    if (minValue > maxValue)
        std::swap(minValue, maxValue);
    if (minValue == m_min && maxValue == m_max)
        return;
    m_min = minValue;
    m_max = maxValue;
    // The current position is clamped again, so narrowing the range moves it: position 80 with a
    // new range of 0..50 becomes 50.
    m_position = std::clamp(m_position, m_min, m_max);
    update();
}

void VrMeter::setPosition(int value)
{
    value = std::clamp(value, m_min, m_max);
    // The comparison is made after clamping, so calling setPosition(120) twice on 0..100 repaints
    // at most once.
    if (value == m_position)
        return;
    m_position = value;
    update();
}

void VrMeter::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void VrMeter::setTicks(int count, int majorEvery)
{
    m_tickCount = qMax(0, count);
    m_majorEvery = qMax(1, majorEvery);
    update();
}

void VrMeter::setBands(const QList<QColor> &colors, const QList<int> &percents)
{
    m_bandColors = colors;
    m_bandPercents = percents;
    update();
}

void VrMeter::setNeedleWidth(int width)
{
    m_needleWidth = qMax(1, width);
    update();
}

void VrMeter::setLabelSpacing(int pixels)
{
    m_labelSpacing = qMax(0, pixels);
    update();
}

void VrMeter::setLabelOffset(int pixels)
{
    m_labelOffset = qMax(0, pixels);
    update();
}

void VrMeter::setMarkHeight(int pixels)
{
    m_markHeight = qMax(1, pixels);
    update();
}

void VrMeter::setFaceColor(const QColor &color)
{
    m_faceColor = color;
    update();
}

void VrMeter::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void VrMeter::setNeedleColor(const QColor &color)
{
    if (color == m_needleColor)
        return;
    m_needleColor = color;
    update();
}

void VrMeter::configureTemperature(VrMeter *meter)
{
    meter->setCaption(QStringLiteral("Temperature °C"));
    meter->setRange(0, 50);
    // i reaches 99, and 99 is no multiple of 10, so the last mark is major only through the end
    // rule in paintEvent. Mark 10 is labelled qRound(50 * 10 / 99) = qRound(5.05) = 5.
    meter->setTicks(100, 10);
    // Green covers 40 % and yellow the next 30 %, and red takes what is left. On 0..50 that is
    // green to 20, yellow to 35, and red to 50.
    meter->setBands({QColor(0, 255, 0), QColor(255, 255, 0), QColor(255, 0, 0)}, {40, 30});
    meter->setMarkHeight(5);
    meter->setNeedleWidth(2);
    meter->setLabelSpacing(25);
    meter->setLabelOffset(25);
    meter->setFaceColor(Qt::black);
    meter->setTextColor(QColor(192, 192, 192));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(21);
    meter->setFont(font);
}

void VrMeter::configureHumidity(VrMeter *meter)
{
    meter->setCaption(QStringLiteral("Realtive Humidity %"));
    meter->setRange(0, 100);
    // 60 steps of the scale, a label every tenth of it
    meter->setTicks(61, 6);
    meter->setBands({QColor(255, 255, 0), QColor(0, 128, 0), QColor(255, 255, 0)}, {35, 30});
    meter->setNeedleWidth(2);
    meter->setFaceColor(Qt::black);
    meter->setTextColor(QColor(192, 192, 192));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(21);
    meter->setFont(font);
}

void VrMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_faceColor);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const QRectF area = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    if (area.width() < 4 || area.height() < 4)
        return;
    // cos(60°) = 0.5, so the width term below equals the area's width.
    const double halfChord = std::cos(qDegreesToRadians(startDegrees - 90.0));
    // For the default 300x180 widget the area is 284x164, so the radius is min(284, 164 - 8) =
    // 156. It is never below 4.
    const double radius = qMax(4.0, qMin(area.width() / 2.0 / halfChord, area.height() - margin));
    // The centre lies one radius below the area's top, so the pivot is at the foot of the arc's
    // circle.
    const QPointF centre(area.center().x(), area.top() + radius);
    const double span = m_max - m_min;
    // Fraction 0 gives 150 degrees, 0.5 gives 90 (straight up) and 1 gives 30.
    auto angleOf = [&](double fraction) { return startDegrees - sweepDegrees * fraction; };

    // colour bands under the marks
    const double bandWidth = qMax(4, m_markHeight);
    // The band circle is inset by half the band width, so the outer edge of the thick pen lies on
    // the scale's radius.
    const QRectF bandRect(centre.x() - radius + bandWidth / 2, centre.y() - radius + bandWidth / 2,
                          2 * radius - bandWidth, 2 * radius - bandWidth);
    double from = 0.0;
    // The loop stops once the bands reach the end of the scale; any further colours are not drawn.
    for (qsizetype i = 0; i < m_bandColors.size() && from < 1.0; ++i) {
        // A negative percentage counts as 0.
        double to = i < m_bandPercents.size() ? from + qMax(0, m_bandPercents.at(i)) / 100.0 : 1.0;
        to = qMin(to, 1.0);
        p.setPen(QPen(m_bandColors.at(i), bandWidth, Qt::SolidLine, Qt::FlatCap));
        // drawArc takes sixteenths of a degree; the negative span draws clockwise from the band's
        // start.
        p.drawArc(bandRect, qRound(angleOf(from) * 16), qRound(-sweepDegrees * (to - from) * 16));
        from = to;
    }

    // marks and labels
    p.setFont(font());
    const QFontMetricsF metrics(font());
    QPointF lastLabel;
    bool haveLabel = false;
    for (int i = 0; i < m_tickCount; ++i) {
        // A single mark sits at the low end. With 11 marks, mark i sits at fraction i / 10.
        const double fraction = m_tickCount > 1 ? double(i) / (m_tickCount - 1) : 0.0;
        // The last mark is always major, so the high end gets a label even when count - 1 is no
        // multiple of majorEvery.
        const bool major = i % m_majorEvery == 0 || i == m_tickCount - 1;
        const double length = major ? 2.0 * m_markHeight : m_markHeight;
        const double angle = angleOf(fraction);
        p.setPen(QPen(m_textColor, major ? 2 : 1));
        p.drawLine(onArc(centre, radius, angle), onArc(centre, radius - length, angle));
        if (!major)
            continue;
        const QPointF at = onArc(centre, radius - 2.0 * m_markHeight - m_labelOffset, angle);
        // The distance is measured from the last label drawn, so a skipped label does not count as
        // a neighbour.
        if (haveLabel && QLineF(lastLabel, at).length() < m_labelSpacing)
            continue;
        // The label is rounded to a whole number.
        const QString text = QString::number(qRound(m_min + span * fraction));
        const QSizeF size = metrics.size(Qt::TextSingleLine, text);
        p.drawText(QRectF(at - QPointF(size.width() / 2, size.height() / 2), size), Qt::AlignCenter,
                   text);
        lastLabel = at;
        haveLabel = true;
    }

    // caption between the labels and the pivot
    p.setPen(m_textColor);
    // The caption's rectangle ends 35 % of the radius above the pivot.
    const double captionY = centre.y() - radius * 0.35;
    p.drawText(QRectF(area.left(), captionY - metrics.height(), area.width(), metrics.height()),
               Qt::AlignCenter, m_caption);

    // needle and its hub
    const double fraction = span > 0 ? (m_position - m_min) / span : 0.0;
    p.setPen(QPen(m_needleColor, m_needleWidth, Qt::SolidLine, Qt::RoundCap));
    // The needle ends where the minor marks begin, one mark height inside the scale.
    p.drawLine(centre, onArc(centre, radius - m_markHeight, angleOf(fraction)));
    p.setPen(Qt::NoPen);
    p.setBrush(m_textColor);
    p.drawEllipse(centre, 3.0 + m_needleWidth, 3.0 + m_needleWidth);
}
