#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// A needle meter: an arc scale with ticks, labels and colour bands, a needle and a caption.
class VrMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(int needleWidth READ needleWidth WRITE setNeedleWidth)
    Q_PROPERTY(int labelSpacing READ labelSpacing WRITE setLabelSpacing)
    Q_PROPERTY(int labelOffset READ labelOffset WRITE setLabelOffset)
    Q_PROPERTY(int markHeight READ markHeight WRITE setMarkHeight)
    Q_PROPERTY(QColor faceColor READ faceColor WRITE setFaceColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor needleColor READ needleColor WRITE setNeedleColor)

public:
    explicit VrMeter(QWidget *parent = nullptr);

    // A reversed range is taken the right way round; the position is clamped into it.
    void setRange(int minValue, int maxValue);
    void setMinValue(int value) { setRange(value, qMax(value, m_max)); }
    void setMaxValue(int value) { setRange(qMin(value, m_min), value); }
    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }

    // A value outside the range shows the nearest end of it.
    void setPosition(int value);
    int position() const { return m_position; }

    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

    // count marks spread over the arc, both ends included; every majorEvery-th is enlarged.
    void setTicks(int count, int majorEvery);
    int tickCount() const { return m_tickCount; }
    int majorTickEvery() const { return m_majorEvery; }

    // Band i covers percents[i] % of the scale after the bands before it; a colour without a
    // percentage takes what is left of the scale.
    void setBands(const QList<QColor> &colors, const QList<int> &percents);
    QList<QColor> bandColors() const { return m_bandColors; }
    QList<int> bandPercents() const { return m_bandPercents; }

    void setNeedleWidth(int width);
    int needleWidth() const { return m_needleWidth; }
    // Least distance in pixels between neighbouring labels; crowded labels are left out.
    void setLabelSpacing(int pixels);
    int labelSpacing() const { return m_labelSpacing; }
    // Distance in pixels from the scale's marks in to the labels' centres.
    void setLabelOffset(int pixels);
    int labelOffset() const { return m_labelOffset; }
    // Length of a minor mark in pixels; major marks are twice as long.
    void setMarkHeight(int pixels);
    int markHeight() const { return m_markHeight; }
    void setFaceColor(const QColor &color);
    QColor faceColor() const { return m_faceColor; }
    void setTextColor(const QColor &color);
    QColor textColor() const { return m_textColor; }
    void setNeedleColor(const QColor &color);
    QColor needleColor() const { return m_needleColor; }

    // The looks of the window's temperature and humidity meters.
    static void configureTemperature(VrMeter *meter);
    static void configureHumidity(VrMeter *meter);

    QSize sizeHint() const override { return {300, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    QString m_caption;
    int m_tickCount = 11;
    int m_majorEvery = 5;
    QList<QColor> m_bandColors;
    QList<int> m_bandPercents;
    int m_needleWidth = 2;
    int m_labelSpacing = 20;
    int m_labelOffset = 20;
    int m_markHeight = 5;
    QColor m_faceColor{Qt::black};
    QColor m_textColor{192, 192, 192};
    QColor m_needleColor{255, 0, 0};
};
