/*
 * Draws and drives a vertical slider while QSlider's value stays its one state: position and
 * setPosition read and write value, and valueChanged is forwarded as positionChanged. Three
 * helpers share the thumb height. thumbRect maps the value to the thumb's top, positionAt maps a
 * thumb top back to a value, and trackRect runs between the thumb's middles at both ends. The
 * mouse handlers run a drag through m_dragging and m_grabOffset, and the wheel is passed on.
 */
#include "vrslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

VrSlider::VrSlider(QWidget *parent) : QSlider(Qt::Vertical, parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Both steps are 1, so each step moves one unit within 49..99.
    setRange(49, 99);
    setSingleStep(1);
    setPageStep(1);
    // QAbstractSlider already clamps and stays silent when the value does not change
    connect(this, &QAbstractSlider::valueChanged, this, &VrSlider::positionChanged);
}

void VrSlider::setBottomColor(const QColor &color)
{
    m_bottomColor = color;
    update();
}

void VrSlider::setTopColor(const QColor &color)
{
    m_topColor = color;
    update();
}

int VrSlider::thumbHeight() const
{
    // A twelfth of the height, bounded to 8..24: at 200 pixels the thumb is 16 high.
    return qBound(8, height() / 12, 24);
}

QRect VrSlider::trackRect() const
{
    const int w = qMax(6, width() / 5);
    // The track begins half a thumb down and is one travel long, so the thumb's middle stays on
    // the track at both ends.
    return {(width() - w) / 2, thumbHeight() / 2, w, qMax(1, height() - thumbHeight())};
}

QRect VrSlider::thumbRect() const
{
    const int travel = height() - thumbHeight();
    const int span = maximum() - minimum();
    // Maximum is at the top. With height 200, thumb 16 and travel 184 on 49..99, value 74 gives
    // qRound(25 * 184 / 50) = 92. An empty range puts the thumb at the bottom.
    const int top = span > 0 ? qRound(double(maximum() - value()) * travel / span) : travel;
    const int w = qMax(10, width() * 3 / 5);
    return {(width() - w) / 2, top, w, thumbHeight()};
}

int VrSlider::positionAt(int thumbTop) const
{
    const int travel = qMax(1, height() - thumbHeight());
    const int span = maximum() - minimum();
    // This is the inverse of thumbRect: thumb top 92 gives 99 - qRound(92 * 50 / 184) = 74. The
    // result is not clamped here, since setValue clamps it.
    return maximum() - qRound(double(thumbTop) * span / travel);
}

void VrSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(track.bottomLeft(), track.topLeft());
    gradient.setColorAt(0.0, isEnabled() ? m_bottomColor : QColor(200, 200, 200));
    gradient.setColorAt(1.0, isEnabled() ? m_topColor : QColor(120, 120, 120));
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(track, 3, 3);

    const QRectF thumb = QRectF(thumbRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient face(thumb.topLeft(), thumb.bottomLeft());
    face.setColorAt(0.0, QColor(240, 240, 240));
    // The thumb is darker while it is held down.
    face.setColorAt(1.0, isSliderDown() ? QColor(150, 150, 150) : QColor(190, 190, 190));
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(face);
    p.drawRoundedRect(thumb, 3, 3);
    p.drawLine(QPointF(thumb.left() + 3, thumb.center().y()),
               QPointF(thumb.right() - 3, thumb.center().y()));
}

void VrSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int y = event->position().toPoint().y();
    const QRect thumb = thumbRect();
    if (thumb.contains(event->position().toPoint())) {
        // Keeps the point where the thumb was grabbed, so the thumb does not jump under the
        // pointer.
        m_grabOffset = y - thumb.top();
    } else {
        // a press beside the thumb brings the thumb's middle under the pointer and drags on
        m_grabOffset = thumb.height() / 2;
        setPosition(positionAt(y - m_grabOffset));
    }
    m_dragging = true;
    // Marks the slider as down, so paintEvent draws the darker thumb until the release.
    setSliderDown(true);
    update();
    event->accept();
}

void VrSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // The thumb's top follows the pointer minus the grab offset.
    setPosition(positionAt(event->position().toPoint().y() - m_grabOffset));
    event->accept();
}

void VrSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any other button leaves the drag running.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = false;
    setSliderDown(false);
    update();
    event->accept();
}

void VrSlider::wheelEvent(QWheelEvent *event)
{
    // the wheel belongs to the focus, which this slider never has: let the page scroll
    event->ignore();
}
