/*
 * Paints a push button as a rounded, vertically shaded face over a darker copy shifted by
 * shadowDepth. A pressed or checked button draws its face in the shadow's place and leaves the
 * shadow out, so it looks pushed in. The setters store their value and repaint. sizeHint adds the
 * depth to the caption's size so the shifted face keeps its room.
 */
#include "vrshadowbutton.h"

#include <QPainter>

VrShadowButton::VrShadowButton(QWidget *parent) : VrShadowButton(QString(), parent) {}

VrShadowButton::VrShadowButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    // repaint on entering and leaving for the lighter face under the pointer
    setAttribute(Qt::WA_Hover);
}

void VrShadowButton::setFaceColor(const QColor &color)
{
    m_faceColor = color;
    update();
}

void VrShadowButton::setShadowColor(const QColor &color)
{
    m_shadowColor = color;
    update();
}

void VrShadowButton::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void VrShadowButton::setShadowDepth(int pixels)
{
    m_shadowDepth = qMax(0, pixels);
    update();
}

QSize VrShadowButton::sizeHint() const
{
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    // The padding is 24 pixels across and 12 down: a 50x14 caption with depth 3 gives 77x29.
    return {caption.width() + 24 + m_shadowDepth, caption.height() + 12 + m_shadowDepth};
}

void VrShadowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool pressed = isDown() || isChecked();
    const int d = m_shadowDepth;
    // The face leaves d pixels at the right and bottom for the shadow. The half-pixel inset keeps
    // the 1-pixel outline on whole pixels.
    const QRectF face = QRectF(0, 0, width() - d, height() - d).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius is at most 4 pixels, and smaller for faces under 16 pixels on either side.
    const double corner = qMin(4.0, qMin(face.width(), face.height()) / 4);

    if (d > 0 && !pressed) {
        p.setPen(Qt::NoPen);
        // A disabled button gets a lighter shadow.
        p.setBrush(enabled ? m_shadowColor : m_shadowColor.lighter(180));
        p.drawRoundedRect(face.translated(d, d), corner, corner);
    }
    const QRectF shown = pressed ? face.translated(d, d) : face;
    QColor fill = enabled ? m_faceColor : QColor(160, 160, 160);
    // The hover highlight needs Qt::WA_Hover from the constructor. It applies only to an enabled,
    // unpressed button.
    if (enabled && underMouse() && !pressed)
        fill = fill.lighter(115);
    QLinearGradient gradient(shown.topLeft(), shown.bottomLeft());
    gradient.setColorAt(0.0, fill.lighter(130));
    gradient.setColorAt(1.0, fill.darker(115));
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(shown, corner, corner);

    p.setFont(font());
    p.setPen(enabled ? m_textColor : QColor(224, 224, 224));
    p.drawText(shown, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
