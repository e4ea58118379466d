/*
 * Paints a caption bar across the top of a framed panel, over what QFrame has already drawn. Each
 * setter stores its value and repaints only the bar's area. The height setter repaints the whole
 * panel, since the area the bar covers changes with it.
 */
#include "advpanel.h"

#include <QPainter>
#include <QPainterPath>

AdvPanel::AdvPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void AdvPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update(captionRect());
}

void AdvPanel::setCaptionHeight(int pixels)
{
    // Negative heights become 0, which makes captionRect empty so paintEvent draws no bar.
    m_captionHeight = qMax(0, pixels);
    update();
}

void AdvPanel::setCaptionColor(const QColor &color)
{
    m_captionColor = color;
    update(captionRect());
}

void AdvPanel::setCaptionTextColor(const QColor &color)
{
    m_captionTextColor = color;
    update(captionRect());
}

void AdvPanel::setCaptionPixelSize(int pixels)
{
    m_captionPixelSize = qMax(1, pixels);
    update(captionRect());
}

void AdvPanel::setRoundedCaption(bool rounded)
{
    m_rounded = rounded;
    update(captionRect());
}

QRect AdvPanel::captionRect() const
{
    // The bar is cut to the panel's height: a 30-pixel bar on a panel 20 pixels high covers 20.
    return {0, 0, width(), qMin(m_captionHeight, height())};
}

void AdvPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const QRect bar = captionRect();
    // A zero height or a zero-sized panel leaves nothing to draw past the frame.
    if (bar.isEmpty())
        return;

    QPainter p(this);
    if (m_rounded) {
        // only the top corners are rounded; the bar's lower edge meets the panel straight
        p.setRenderHint(QPainter::Antialiasing);
        // The radius is 8 at most and half the bar at most: a 10-pixel bar gets corners of radius
        // 5.
        const double r = qMin(8.0, bar.height() / 2.0);
        QPainterPath path;
        path.addRoundedRect(QRectF(bar), r, r);
        p.fillPath(path, m_captionColor);
        // For a 30-pixel bar this square rectangle covers rows 15 to 30, painting over the rounded
        // path's lower corners.
        p.fillRect(
            QRectF(bar.left(), bar.top() + bar.height() / 2.0, bar.width(), bar.height() / 2.0),
            m_captionColor);
    } else {
        p.fillRect(bar, m_captionColor);
    }

    QFont captionFont = font();
    captionFont.setPixelSize(m_captionPixelSize);
    p.setFont(captionFont);
    p.setPen(m_captionTextColor);
    // The text is inset 6 pixels from each side and kept to one line, centred vertically in the
    // bar.
    p.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_caption);
}
