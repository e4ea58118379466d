// A minute's new point repaints the chart's plotting area only, and the screen shows it there;
// a change of span still repaints the whole chart.

#include "measurements/plotwidget.h"

#include "measurements/trendchart.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTest>

using namespace talvent;

namespace
{

// The regions a widget was painted in.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

int redPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    return n;
}

} // namespace

class TestChartRepaint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newPointRepaintsThePlottingArea()
    {
        QWidget window;
        window.resize(520, 480);
        TrendChart chart(&window);
        chart.setGeometry(3, 3, 502, 468);
        chart.setup(TrendChart::Kind::Temperature, QStringLiteral("ZoomTemp"),
                    QStringLiteral("ClearTemp"), QStringLiteral("Series1"), true);
        chart.setSpan(200);
        for (int x = 1; x <= 100; ++x)
            chart.addPoint(x, 20, QColor(255, 0, 0));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCustomPlot *plot = chart.plot();
        PaintLog plotPaints(plot);
        PaintLog zoomPaints(chart.zoomBar());
        PaintLog buttonPaints(chart.clearButton());

        // Where the steep segment to the new point will run, in window coordinates.
        const int x = int(plot->xAxis->coordToPixel(100.5));
        const QRect segment = QRect(QPoint(x - 1, int(plot->yAxis->coordToPixel(34))),
                                    QPoint(x + 1, int(plot->yAxis->coordToPixel(26))))
                                  .translated(plot->mapTo(&window, QPoint(0, 0)));
        const auto screen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
        QCOMPARE(redPixels(screen(), segment), 0);

        chart.addPoint(101, 40, QColor(255, 0, 0));
        QTRY_VERIFY(plotPaints.paints > 0);
        QCOMPARE(plotPaints.painted.boundingRect(), plot->axisRect()->rect());
        QCOMPARE(zoomPaints.paints, 0);
        QCOMPARE(buttonPaints.paints, 0);
        QVERIFY(redPixels(screen(), segment) > 0);

        // A new span moves the axis: the whole chart is drawn again.
        plotPaints.painted = QRegion();
        chart.setSpan(300);
        QTRY_COMPARE(plotPaints.painted.boundingRect(), plot->rect());
    }
};

QTEST_MAIN(TestChartRepaint)
#include "tst_chartrepaint.moc"
