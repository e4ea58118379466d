#pragma once

#include <QColor>
#include <QSlider>

// A vertical slider with a gradient track; it never takes the keyboard focus.
class VrSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(QColor bottomColor READ bottomColor WRITE setBottomColor)
    Q_PROPERTY(QColor topColor READ topColor WRITE setTopColor)

public:
    explicit VrSlider(QWidget *parent = nullptr);

    int position() const { return value(); }
    // The value is clamped into the range; only a real change repaints and emits positionChanged.
    void setPosition(int position) { setValue(position); }

    void setBottomColor(const QColor &color);
    QColor bottomColor() const { return m_bottomColor; }
    void setTopColor(const QColor &color);
    QColor topColor() const { return m_topColor; }

    // Where the thumb is drawn for the current position.
    QRect thumbRect() const;

    QSize sizeHint() const override { return {60, 200}; }
    QSize minimumSizeHint() const override { return {20, 60}; }

Q_SIGNALS:
    // Once for every position the slider takes, by program or by the user's drag.
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int thumbHeight() const;
    QRect trackRect() const;
    int positionAt(int thumbTop) const;

    QColor m_bottomColor{0, 255, 255};
    QColor m_topColor{128, 0, 0};
    bool m_dragging = false;
    int m_grabOffset = 0;
};
