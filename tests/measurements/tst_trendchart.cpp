/*
 * Checks TrendChart, a widget holding a QCustomPlot with a zoom bar and a clear button, through
 * its public calls. setup() must name, place and style the child controls, title, axes and first
 * graph for each Kind. setSpan sets the bottom axis from zero and refuses zero, negative or NaN
 * spans with AppError. addPoint keeps points ordered by x and splits the line into one graph per
 * colour run, while addGap breaks it. Redraws run as queued calls, so tests drain them with
 * flushRefresh, count full redraws through beforeReplot, and render the widget to an image to
 * count line-coloured pixels.
 */
#include "measurements/plotwidget.h"

#include "core/apperror.h"
#include "measurements/trendchart.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>

using namespace talvent;

namespace
{

// The pixel matchers below accept ranges around these colours rather than the exact values.
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

// Runs the chart's queued redraw now, without letting anything else in.
void flushRefresh(TrendChart &chart)
{
    // Only MetaCall events posted to the chart itself are delivered, so paint events and anything
    // posted to the plot stay queued and cannot add a redraw of their own.
    QCoreApplication::sendPostedEvents(&chart, QEvent::MetaCall);
}

// A chart as the main window places one: the size of a temperature chart in its page.
struct Chart {
    TrendChart chart;
    // Defaults to a temperature chart; both kinds pass true for the font flag, unlike the
    // inherited-font row of the setup test.
    explicit Chart(TrendChart::Kind kind = TrendChart::Kind::Temperature)
    {
        chart.resize(502, 468);
        if (kind == TrendChart::Kind::Temperature)
            chart.setup(kind, QStringLiteral("ZoomTemp"), QStringLiteral("ClearTemp"),
                        QStringLiteral("Series1"), true);
        else
            chart.setup(kind, QStringLiteral("ZoomHum"), QStringLiteral("ClearHum"),
                        QStringLiteral("LineSeries1"), true);
        // Drains what setup queued, so each test starts with no redraw pending and its spies count
        // only what that test causes.
        flushRefresh(chart);
    }
};

// Visits every pixel once, so a 502 by 468 grab makes 234,936 calls to match.
int countPixels(const QImage &image, const std::function<bool(QColor)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

bool isRedLine(QColor c)
{
    // The 192 grey background and the white grid fail here because their green is at least 90.
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}
bool isGreenLine(QColor c)
{
    // kGreen has only 128 green, so the floor sits at 80; grey fails because its red is 192.
    return c.green() > 80 && c.red() < 60 && c.blue() < 60;
}

} // namespace

class TestTrendChart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both rows build a 502 by 468 chart, so the differing geometries, hints and texts follow from
    // the kind, names and font flag passed to setup.
    void setupPlacesControlsAndLook_data()
    {
        QTest::addColumn<TrendChart::Kind>("kind");
        QTest::addColumn<QString>("zoomName");
        QTest::addColumn<QString>("clearName");
        QTest::addColumn<bool>("tahoma");
        QTest::addColumn<QRect>("zoomGeometry");
        QTest::addColumn<QString>("zoomHint");
        QTest::addColumn<QRect>("clearGeometry");
        QTest::addColumn<QString>("clearText");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("titlePixels");
        QTest::addColumn<QString>("leftTitle");
        QTest::addColumn<double>("leftMax");
        QTest::addColumn<QString>("chartHint");

        QTest::newRow("Chart1 temperature")
            << TrendChart::Kind::Temperature << "ZoomTemp"
            << "ClearTemp" << true << QRect(14, 440, 160, 17) << "Zoom temperature"
            << QRect(402, 16, 75, 25) << "Clear graph"
            << "Ambient Temperature" << 21 << "Temperature (\u00B0C)  " << 50.0
            << "Graphicaly shows temperature";
        QTest::newRow("Chart4 humidity, inherited font")
            << TrendChart::Kind::Humidity << "ZoomHum1"
            << "ClrHum" << false << QRect(16, 440, 169, 17) << "Zoom Humidity"
            << QRect(340, 15, 75, 25) << "Clear Graph"
            << "Ambient Humidity" << 19 << "Humidity (%)" << 100.0 << "Graphicaly shows humidity";
    }
    void setupPlacesControlsAndLook()
    {
        QFETCH(TrendChart::Kind, kind);
        QFETCH(QString, zoomName);
        QFETCH(QString, clearName);
        QFETCH(bool, tahoma);

        TrendChart chart;
        chart.resize(502, 468);
        chart.setup(kind, zoomName, clearName, QStringLiteral("LineSeries3"), tahoma);

        auto *zoom = chart.findChild<ZoomBar *>(zoomName);
        QVERIFY(zoom);
        QCOMPARE(zoom, chart.zoomBar());
        QCOMPARE(zoom->parentWidget(), &chart);
        // QTEST compares with the column of that name in the current data row.
        QTEST(zoom->geometry(), "zoomGeometry");
        QTEST(zoom->toolTip(), "zoomHint");

        auto *clear = chart.findChild<QPushButton *>(clearName);
        QVERIFY(clear);
        QCOMPARE(clear, chart.clearButton());
        QCOMPARE(clear->parentWidget(), &chart);
        QTEST(clear->geometry(), "clearGeometry");
        QTEST(clear->text(), "clearText");
        // With the flag set, the button carries its own 13-pixel Tahoma font and black text;
        // without it, the button must not set a font and shows the chart's own.
        if (tahoma) {
            QCOMPARE(clear->font().family(), QStringLiteral("Tahoma"));
            QCOMPARE(clear->font().pixelSize(), 13);
            QCOMPARE(clear->palette().color(QPalette::ButtonText), QColor(Qt::black));
        } else {
            QVERIFY(!clear->testAttribute(Qt::WA_SetFont));
            QCOMPARE(clear->font(), chart.font());
        }
        QTEST(chart.toolTip(), "chartHint");

        QCustomPlot *plot = chart.plot();
        // The title is expected as a text element in the top cell of the plot layout.
        auto *title = qobject_cast<QCPTextElement *>(plot->plotLayout()->element(0, 0));
        QVERIFY(title);
        QTEST(title->text(), "title");
        QCOMPARE(title->textColor(), QColor(128, 0, 0));
        QTEST(title->font().pixelSize(), "titlePixels");

        QCOMPARE(plot->yAxis->range().lower, 0.0);
        QTEST(plot->yAxis->range().upper, "leftMax");
        QTEST(plot->yAxis->label(), "leftTitle");
        QCOMPARE(plot->xAxis->label(), QStringLiteral("Time (mins)"));
        QCOMPARE(plot->xAxis->labelFont().pixelSize(), 16);
        QCOMPARE(plot->xAxis->tickLabelFont().pixelSize(), 13);
        QCOMPARE(plot->yAxis->tickLabelFont().pixelSize(), 13);
        QCOMPARE(plot->xAxis->grid()->pen().color(), QColor(Qt::white));
        QCOMPARE(plot->yAxis->grid()->pen().color(), QColor(Qt::white));
        QVERIFY(!plot->yAxis2->visible());
        QVERIFY(!plot->xAxis2->visible());
        QVERIFY(!plot->legend->visible());
        QCOMPARE(plot->graph(0)->objectName(), QStringLiteral("LineSeries3"));
        QCOMPARE(plot->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
        QCOMPARE(plot->graph(0)->lineStyle(), QCPGraph::lsLine);
    }

    // The buttons sit above the plot, where a click reaches them.
    void clearButtonTakesClicks()
    {
        Chart c;
        c.chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c.chart));
        QPushButton *button = c.chart.clearButton();
        // childAt at each control's centre must return the control itself, so no sibling such as
        // the plot lies on top of it.
        QCOMPARE(c.chart.childAt(button->geometry().center()), button);
        QCOMPARE(c.chart.childAt(c.chart.zoomBar()->geometry().center()), c.chart.zoomBar());
        QSignalSpy clicked(button, &QPushButton::clicked);
        // A synthesized mouse press and release, not a direct click() call, so a covering widget
        // would swallow it.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void spanIsTheBottomAxisMaximum_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::newRow("one hour") << 60.0;
        QTest::newRow("one day") << 1440.0;
        QTest::newRow("dragged") << 137.0;
    }
    void spanIsTheBottomAxisMaximum()
    {
        QFETCH(double, minutes);
        Chart c;
        // A freshly set-up chart spans a full day.
        QCOMPARE(c.chart.span(), 1440.0);
        c.chart.setSpan(minutes);
        QCOMPARE(c.chart.span(), minutes);
        // The span is the whole bottom axis from zero: 137 gives the range 0 to 137.
        QCOMPARE(c.chart.plot()->xAxis->range().lower, 0.0);
        QCOMPARE(c.chart.plot()->xAxis->range().upper, minutes);
    }

    void spanBelowTheMinimumIsRefused_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
        // NaN fails every ordered comparison, so a plain less-than check would let it through; the
        // row requires it refused like zero.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }
    void spanBelowTheMinimumIsRefused()
    {
        QFETCH(double, minutes);
        Chart c;
        c.chart.setSpan(90);
        QVERIFY_THROWS_EXCEPTION(AppError, c.chart.setSpan(minutes));
        // A refused span leaves the earlier 90 in place.
        QCOMPARE(c.chart.span(), 90.0);
    }

    void initTrendChartsSetsAllFourInOrder()
    {
        Chart c1, c2(TrendChart::Kind::Humidity), c3, c4(TrendChart::Kind::Humidity);
        QList<int> order;
        int n = 0;
        for (Chart *c : {&c1, &c2, &c3, &c4}) {
            const int which = ++n;
            // which is copied into each lambda so every connection records its own chart's number,
            // while order is shared by reference.
            connect(c->chart.plot()->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged),
                    this, [&order, which] { order << which; });
        }
        InitTrendCharts(&c1.chart, &c2.chart, &c3.chart, &c4.chart);
        // Each chart starts at 1440, so moving to 60 changes its range. A second change on any
        // chart would add an extra number, so this demands exactly one change each, in argument
        // order.
        QCOMPARE(order, (QList<int>{1, 2, 3, 4}));
        for (Chart *c : {&c1, &c2, &c3, &c4})
            QCOMPARE(c->chart.span(), 60.0);
    }

    void addPointAppendsAndKeepsXAscending()
    {
        Chart c;
        // Green points at 1 and 2 and red at 3 and 4 are expected to give a red graph starting at
        // the last green key, 2. It holds keys 2, 3 and 4, so the line stays joined, and
        // colorAt(2) is the point at x = 3.
        c.chart.addPoint(1, 23.5, kRed);
        c.chart.addPoint(2, 24.0, kRed);
        c.chart.addPoint(3, 61.0, kRed); // above the axis, kept like any other
        QCOMPARE(c.chart.pointCount(), 3);
        QCOMPARE(c.chart.pointAt(0), QPointF(1, 23.5));
        QCOMPARE(c.chart.pointAt(2), QPointF(3, 61.0));
        QCOMPARE(c.chart.colorAt(1), kRed);
        QCOMPARE(c.chart.plot()->graph(0)->data()->size(), 3);
        QCOMPARE(c.chart.plot()->graph(0)->pen().color(), kRed);

        c.chart.addPoint(2, 30.0, kRed); // out of order: lands after the other x = 2
        QCOMPARE(c.chart.pointCount(), 4);
        QCOMPARE(c.chart.pointAt(1), QPointF(2, 24.0));
        QCOMPARE(c.chart.pointAt(2), QPointF(2, 30.0));
        QCOMPARE(c.chart.pointAt(3), QPointF(3, 61.0));
        QCOMPARE(c.chart.plot()->graph(0)->data()->size(), 4);
        QCOMPARE(c.chart.pointAt(4), QPointF()); // outside reads as nothing
    }

    // A point in another colour draws the segment leading to it in that colour, joined on.
    void lineTakesItsPointsColours()
    {
        Chart c(TrendChart::Kind::Humidity);
        c.chart.addPoint(1, 40, kGreen);
        c.chart.addPoint(2, 41, kGreen);
        c.chart.addPoint(3, 42, kRed);
        c.chart.addPoint(4, 43, kRed);
        QCustomPlot *plot = c.chart.plot();
        QCOMPARE(plot->graphCount(), 2);
        QCOMPARE(plot->graph(0)->pen().color(), kGreen);
        QCOMPARE(plot->graph(1)->pen().color(), kRed);
        QCOMPARE(plot->graph(0)->data()->size(), 2);
        QCOMPARE(plot->graph(1)->data()->begin()->key, 2.0);
        QCOMPARE(plot->graph(1)->data()->size(), 3);
        QCOMPARE(c.chart.colorAt(2), kRed);

        c.chart.clear();
        // Clearing drops the extra colour graph, and the next point recolours the remaining one.
        QCOMPARE(plot->graphCount(), 1);
        c.chart.addPoint(5, 44, kGreen);
        QCOMPARE(plot->graph(0)->pen().color(), kGreen);
    }

    // A minute without a sample breaks the line: nothing is drawn across it, and a gap needs
    // points on both sides to mean anything.
    void aGapBreaksTheLine()
    {
        Chart c;
        c.chart.addGap(1); // before any point: nothing to break
        for (int x = 1; x <= 10; ++x)
            c.chart.addPoint(x, 25, kRed);
        c.chart.addGap(11);
        c.chart.addGap(12); // a longer gap is one break
        for (int x = 30; x <= 40; ++x)
            c.chart.addPoint(x, 25, kRed);
        // Gaps add no points: indices 0 to 9 hold x 1 to 10, and index 10 holds x 30.
        QCOMPARE(c.chart.pointCount(), 21);
        QCOMPARE(c.chart.gapCount(), 1);
        QCOMPARE(c.chart.pointAt(10), QPointF(30, 25));
        flushRefresh(c.chart);
        // The queued refresh is run and the plot redrawn at once, so the grab shows the current
        // data.
        c.chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
        const QImage drawn = c.chart.grab().toImage();
        const QCPAxis *x = c.chart.plot()->xAxis;
        const int y = int(std::lround(c.chart.plot()->yAxis->coordToPixel(25)));
        const auto redAround = [&](double minute) {
            const int px = int(std::lround(x->coordToPixel(minute)));
            int n = 0;
            // A five-pixel column around the line's y allows for rounding and line width; minute
            // 20 lies between the runs, where no segment may be drawn.
            for (int dy = -2; dy <= 2; ++dy)
                n += isRedLine(drawn.pixelColor(px, y + dy)) ? 1 : 0;
            return n;
        };
        QVERIFY(redAround(5) > 0);
        QVERIFY(redAround(35) > 0);
        QCOMPARE(redAround(20), 0);
        // Cleared, the chart starts without breaks.
        c.chart.clear();
        QCOMPARE(c.chart.gapCount(), 0);
    }

    void clearEmptiesAndKeepsSpan()
    {
        Chart c;
        c.chart.setSpan(120);
        for (int x = 1; x <= 10; ++x)
            c.chart.addPoint(x, 20 + x, kRed);
        c.chart.clear();
        QCOMPARE(c.chart.pointCount(), 0);
        // The plot's graph must empty too, not only the chart's point list.
        QVERIFY(c.chart.plot()->graph(0)->data()->isEmpty());
        QCOMPARE(c.chart.span(), 120.0);
        // The station's minute index runs on: the line starts again at the next one.
        c.chart.addPoint(11, 25, kRed);
        QCOMPARE(c.chart.pointCount(), 1);
        QCOMPARE(c.chart.pointAt(0), QPointF(11, 25));
    }

    // A day of minute points: each new point must cost next to nothing, redraw only the line
    // and still reach the screen.
    void dayOfPointsIsCheapAndPaints_data()
    {
        QTest::addColumn<TrendChart::Kind>("kind");
        QTest::addColumn<QColor>("color");
        QTest::newRow("temperature") << TrendChart::Kind::Temperature << kRed;
        QTest::newRow("humidity") << TrendChart::Kind::Humidity << kGreen;
    }
    void dayOfPointsIsCheapAndPaints()
    {
        QFETCH(TrendChart::Kind, kind);
        QFETCH(QColor, color);
        Chart c(kind);
        // Set explicitly so the bottom axis is known before the empty image is taken.
        c.chart.setSpan(1440);
        flushRefresh(c.chart);
        const QImage empty = c.chart.grab().toImage();
        auto matches = kind == TrendChart::Kind::Temperature ? isRedLine : isGreenLine;
        QCOMPARE(countPixels(empty, matches), 0);
        // The pixel at (2, 2) is expected to be the 192 grey background, before and after the day
        // is drawn.
        QCOMPARE(empty.pixelColor(2, 2), QColor(192, 192, 192));

        QSignalSpy fullReplots(c.chart.plot(), &QCustomPlot::beforeReplot);
        QElapsedTimer timer;
        timer.start();
        for (int x = 1; x <= 1440; ++x) {
            // 25 + 15 sin(x/60) stays between 10 and 40, inside both the 0 to 50 and 0 to 100
            // axes.
            c.chart.addPoint(x, 25.0 + 15.0 * std::sin(x / 60.0), color);
            flushRefresh(c.chart);
        }
        // Nanoseconds over 1440 points, converted to milliseconds; only this figure is asserted,
        // the other two timings are only logged.
        const double perPoint = double(timer.nsecsElapsed()) / 1440 / 1e6;
        // No point in the day, even with its refresh flushed, may trigger a full replot.
        QCOMPARE(fullReplots.count(), 0);

        timer.restart();
        c.chart.addPoint(1441, 25.0, color);
        const double addOnly = double(timer.nsecsElapsed()) / 1e6;

        timer.restart();
        c.chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
        const double fullReplot = double(timer.nsecsElapsed()) / 1e6;
        qInfo("1440 points: %.3f ms per point with its redraw, %.4f ms to add one, "
              "%.2f ms for a full redraw",
              perPoint, addOnly, fullReplot);
        QVERIFY2(perPoint < 5.0, qPrintable(QString::number(perPoint)));

        const QImage drawn = c.chart.grab().toImage();
        // More than 300 line-coloured pixels show that the per-point drawing reached the widget's
        // image.
        QVERIFY(countPixels(drawn, matches) > 300);
        QCOMPARE(drawn.pixelColor(2, 2), QColor(192, 192, 192));
    }

    // Many changes before the event loop turns cost one redraw.
    void redrawsAreCoalesced()
    {
        Chart c;
        c.chart.show();
        flushRefresh(c.chart);
        QSignalSpy fullReplots(c.chart.plot(), &QCustomPlot::beforeReplot);
        // Two span changes and 50 points in a row, with no flush between them.
        c.chart.setSpan(100);
        c.chart.setSpan(200);
        for (int x = 1; x <= 50; ++x)
            c.chart.addPoint(x, 20, kRed);
        QCOMPARE(fullReplots.count(), 0);
        flushRefresh(c.chart);
        // One flush yields exactly one full redraw for all of them; a second flush finds nothing
        // pending.
        QCOMPARE(fullReplots.count(), 1);
        flushRefresh(c.chart);
        QCOMPARE(fullReplots.count(), 1);
    }

    // A chart on the tab nobody sees is not drawn until it is shown, then once, whole.
    void hiddenChartDrawsWhenShown()
    {
        Chart c;
        // The chart has not been shown at this point.
        QSignalSpy fullReplots(c.chart.plot(), &QCustomPlot::beforeReplot);
        for (int x = 1; x <= 50; ++x)
            c.chart.addPoint(x, 20, kRed);
        c.chart.setSpan(120);
        // Everything queued so far, the plot's own requests included, runs without drawing.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fullReplots.count(), 0);
        c.chart.show();
        // QTRY_COMPARE spins the event loop until the redraw caused by showing arrives or its
        // timeout passes.
        QTRY_COMPARE(fullReplots.count(), 1);
        QCoreApplication::sendPostedEvents();
        // Later events bring no second redraw, and the points and the 120 span set while hidden
        // survive.
        QCOMPARE(fullReplots.count(), 1);
        QCOMPARE(c.chart.pointCount(), 50);
        QCOMPARE(c.chart.plot()->xAxis->range().upper, 120.0);
    }
};

QTEST_MAIN(TestTrendChart)
#include "tst_trendchart.moc"
