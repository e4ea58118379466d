#pragma once

#include <QColor>
#include <QPushButton>

// A push button drawn as a coloured face over a drop shadow, with its caption in white.
class VrShadowButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor faceColor READ faceColor WRITE setFaceColor)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(int shadowDepth READ shadowDepth WRITE setShadowDepth)

public:
    explicit VrShadowButton(QWidget *parent = nullptr);
    explicit VrShadowButton(const QString &text, QWidget *parent = nullptr);

    void setFaceColor(const QColor &color);
    QColor faceColor() const { return m_faceColor; }
    void setShadowColor(const QColor &color);
    QColor shadowColor() const { return m_shadowColor; }
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    // How far the shadow lies below and right of the face; a pressed face sinks onto it.
    void setShadowDepth(int pixels);
    int shadowDepth() const { return m_shadowDepth; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_faceColor{0, 128, 128};
    QColor m_shadowColor{64, 64, 64};
    QColor m_textColor{Qt::white};
    int m_shadowDepth = 3;
};
