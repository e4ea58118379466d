// One minute sample, and one full chart redraw, with both of a station's charts holding a day
// of points (1440), on the offscreen platform. The floor beside each: the same 1440-point line
// drawn straight with QPainter into an image of the chart's size.

#include "measurements/plotwidget.h"

#include "app/clock.h"
#include "app/clockstation.h"
#include "measurements/trendchart.h"
#include "store/logstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace talvent;

namespace
{

constexpr int DayPoints = 1440;

TForm10 *g_form = nullptr;

ClockStation &station()
{
    return *g_form->station(1);
}

double elapsed(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A day of points ending at the station's current minute index, in both charts.
void fillCharts()
{
    ClockStation &s = station();
    TrendChart *charts[] = {s.controls().temperatureChart, s.controls().humidityChart};
    for (TrendChart *chart : charts) {
        chart->clear();
        for (int i = DayPoints - 1; i >= 0; --i) {
            const int x = s.hours() - i;
            const double y = chart == charts[0] ? 20 + (x % 50) / 10.0 : 40 + x % 20;
            chart->addPoint(x, y, chart == charts[0] ? QColor(255, 0, 0) : QColor(0, 128, 0));
        }
    }
    settle();
}

// The least a redraw of the line must do: 1440 joined segments, antialiased like the chart's.
double polylineFloor(const QSize &size)
{
    static QPolygonF line = [] {
        QPolygonF p;
        for (int i = 0; i < DayPoints; ++i)
            p << QPointF(40 + i * 0.3, 100 + (i * 37 % 300));
        return p;
    }();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawPolyline(line);
    painter.end();
    return elapsed(timer);
}

void report(benchmark::State &state, double product, double floor)
{
    const double n = double(state.iterations());
    state.counters["ms"] = product / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["x_floor"] = product / floor;
}

// The sample's handler and the queued line redraws it causes, painted.
void minuteSamples(benchmark::State &state)
{
    ClockStation &s = station();
    const QSize size = s.controls().temperatureChart->size();
    QDateTime minute(QDate(2021, 12, 9), QTime(14, 5));
    double product = 0;
    double floor = 0;
    double handler = 0;
    double lines = 0;
    std::vector<double> handlers;
    for (auto _ : state) {
        state.PauseTiming();
        fillCharts();
        // Samples come a minute apart: the previous one's disk sync is long done.
        if (g_form->store())
            g_form->store()->waitForSync();
        state.ResumeTiming();
        floor += polylineFloor(size);
        QElapsedTimer timer;
        timer.start();
        s.minuteSample(minute);
        const double handled = elapsed(timer);
        // The charts' queued line redraws, then the window's paint.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        const double redrawn = elapsed(timer);
        settle();
        const double t = elapsed(timer);
        handler += handled;
        handlers.push_back(handled);
        lines += redrawn - handled;
        product += t;
        state.SetIterationTime(t);
        minute = minute.addSecs(60);
    }
    const double n = double(state.iterations());
    state.counters["handler_ms"] = handler / n * 1e3;
    std::sort(handlers.begin(), handlers.end());
    state.counters["handler_median_ms"] =
        handlers.empty() ? 0 : handlers[handlers.size() / 2] * 1e3;
    state.counters["lines_ms"] = lines / n * 1e3;
    state.counters["paint_ms"] = (product - handler - lines) / n * 1e3;
    if (s.controls().temperatureChart->pointCount() != DayPoints + 1 ||
        s.controls().humidityChart->pointCount() != DayPoints + 1)
        state.SkipWithError("charts did not hold a day of points");
    report(state, product, floor);
}

void MinuteSampleAt1440(benchmark::State &state)
{
    minuteSamples(state);
}
BENCHMARK(MinuteSampleAt1440)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

// The same with the station's log kept in the store (a real SQLite file): the handler now also
// writes the row, the cells and the sample in one transaction; the disk sync is not on this
// thread.
void MinuteSampleAt1440WithStore(benchmark::State &state)
{
    static QTemporaryDir data;
    g_form->keepLogs(data.filePath(QStringLiteral("talvent.db")));
    minuteSamples(state);
    g_form->store()->waitForSync();
}
BENCHMARK(MinuteSampleAt1440WithStore)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(500);

// Every layer of one chart replotted and the widget repainted at once.
void ChartRedrawAt1440(benchmark::State &state)
{
    fillCharts();
    TrendChart *chart = station().controls().temperatureChart;
    double product = 0;
    double floor = 0;
    for (auto _ : state) {
        floor += polylineFloor(chart->size());
        QElapsedTimer timer;
        timer.start();
        chart->plot()->replot(QCustomPlot::rpImmediateRefresh);
        const double t = elapsed(timer);
        product += t;
        state.SetIterationTime(t);
    }
    if (chart->pointCount() != DayPoints)
        state.SkipWithError("chart did not hold a day of points");
    report(state, product, floor);
}
BENCHMARK(ChartRedrawAt1440)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    auto form = std::make_unique<TForm10>();
    form->createLogWindows();
    form->show();
    g_form = form.get();
    // A reading has arrived: the samples log it.
    station().applyText(QStringLiteral("23.5 48"));
    station().setTemperatureSpan(DayPoints);
    station().setHumiditySpan(DayPoints);
    settle();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
