/*
 * Checks that a VrMeter paints its needle in whatever colour it is set to, on both the temperature
 * and humidity designs and at several positions. It counts the pixels of one marked colour in a
 * grab of the meter: none before the needle takes that colour, many while it has it, and none
 * again once the default red is back.
 */
#include "widgets/vrmeter.h"

#include <QImage>
#include <QTest>

namespace
{

// Pixels of exactly this colour in the meter as drawn.
int pixelsOf(VrMeter &meter, const QColor &color)
{
    // Converting to RGB32 makes every pixel opaque, so an exact QColor comparison with an opaque
    // colour works whatever format the grab came in.
    const QImage image = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)) == color ? 1 : 0;
    return count;
}

} // namespace

class TestMeterNeedle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The needle is drawn in its colour, whatever the meter's scale and position.
    void drawnInItsColour_data()
    {
        QTest::addColumn<bool>("temperature");
        QTest::addColumn<int>("position");
        QTest::newRow("temperature, low") << true << 5;
        QTest::newRow("temperature, high") << true << 45;
        QTest::newRow("humidity, middle") << false << 50;
    }
    void drawnInItsColour()
    {
        QFETCH(bool, temperature);
        QFETCH(int, position);
        VrMeter meter;
        if (temperature)
            VrMeter::configureTemperature(&meter);
        else
            VrMeter::configureHumidity(&meter);
        meter.resize(300, 180);
        meter.setPosition(position);
        QCOMPARE(meter.needleColor(), QColor(255, 0, 0));
        // An unusual colour, so that before it is set as the needle colour no part of the face
        // matches it and the count starts at zero.
        const QColor marked(17, 200, 99);
        QCOMPARE(pixelsOf(meter, marked), 0);
        meter.setNeedleColor(marked);
        QCOMPARE(meter.needleColor(), marked);
        QVERIFY(pixelsOf(meter, marked) > 20);
        meter.setNeedleColor(QColor(255, 0, 0));
        QCOMPARE(pixelsOf(meter, marked), 0);
    }
};

QTEST_MAIN(TestMeterNeedle)
#include "tst_meterneedle.moc"
