#pragma once

#include <QColor>
#include <QTime>
#include <QTimer>
#include <QWidget>

// An analog clock that keeps itself running on the program's time source.
class VrAnalogClock : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor handsColor READ handsColor WRITE setHandsColor)
    Q_PROPERTY(QColor secondsColor READ secondsColor WRITE setSecondsColor)
    Q_PROPERTY(int tickHeight READ tickHeight WRITE setTickHeight)

public:
    explicit VrAnalogClock(QWidget *parent = nullptr);

    // The time the hands showed at the last refresh or paint.
    QTime shownTime() const { return m_shown; }

    void setHandsColor(const QColor &color);
    QColor handsColor() const { return m_handsColor; }
    void setSecondsColor(const QColor &color);
    QColor secondsColor() const { return m_secondsColor; }
    void setTickHeight(int pixels);
    int tickHeight() const { return m_tickHeight; }

    QSize sizeHint() const override { return {200, 200}; }

public Q_SLOTS:
    // Reads the time source now and repaints.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    QTime m_shown;
    QColor m_handsColor{0, 0, 128};
    QColor m_secondsColor{128, 0, 0};
    int m_tickHeight = 5;
};
