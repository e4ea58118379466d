/*
 * A horizontal scroll bar over 60..1440 that shows a yellow tooltip label beside the pointer while
 * its thumb is pressed or moved. The mouse handlers record the global pointer position before
 * passing the event on, so showHint, run from sliderPressed and sliderMoved, places the label at
 * the current pointer. Release, hiding and destruction delete the label. m_hint is a QPointer, so
 * it reads null once the label is gone.
 */
#include "zoombar.h"

#include <QLabel>
#include <QMouseEvent>

ZoomBar::ZoomBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    setRange(60, 1440);
    setValue(60);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QAbstractSlider::sliderPressed, this, &ZoomBar::showHint);
    connect(this, &QAbstractSlider::sliderMoved, this, &ZoomBar::showHint);
    connect(this, &QAbstractSlider::sliderReleased, this, &ZoomBar::hideHint);
}

ZoomBar::~ZoomBar()
{
    hideHint();
}

QWidget *ZoomBar::dragHint() const
{
    return m_hint.data();
}

void ZoomBar::mousePressEvent(QMouseEvent *event)
{
    // Stored before the base handler, which can emit sliderPressed and so reach showHint.
    m_pointer = event->globalPosition().toPoint();
    QScrollBar::mousePressEvent(event);
}

void ZoomBar::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->globalPosition().toPoint();
    QScrollBar::mouseMoveEvent(event);
}

void ZoomBar::hideEvent(QHideEvent *event)
{
    hideHint();
    QScrollBar::hideEvent(event);
}

void ZoomBar::showHint()
{
    if (!m_hint) {
        // Made on first use, as a child of the bar. The tooltip flag makes it a window of its own,
        // placed in global coordinates.
        m_hint = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_hint->setAttribute(Qt::WA_ShowWithoutActivating);
        m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hint->setObjectName(QStringLiteral("zoomHint"));
        m_hint->setAutoFillBackground(true);
        QPalette pal = m_hint->palette();
        pal.setColor(QPalette::Window, QColor(255, 255, 0));
        pal.setColor(QPalette::WindowText, Qt::black);
        m_hint->setPalette(pal);
        m_hint->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_hint->setMargin(2);
    }
    // sliderPosition, not value: while tracking is off the value lags behind the thumb
    m_hint->setText(hintText(sliderPosition()));
    m_hint->adjustSize();
    // Placed 12 pixels right of and below the pointer.
    m_hint->move(m_pointer + QPoint(12, 12));
    m_hint->show();
}

void ZoomBar::hideHint()
{
    // deleted at once so the hint never outlives the drag, whatever event comes next
    delete m_hint.data();
}
