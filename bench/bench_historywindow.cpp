// The History window with a year of both stations' minutes in the store: from opening it on
// 365 days (a new window, so the query starts cold) until the year is drawn, and a wheel zoom
// and a drag pan until the new range is drawn.
//
//   bench_historywindow [runs, default 15]

#include "measurements/plotwidget.h"

#include "benchstats.h"

#include "../tests/support/historyyear.h"
#include "history/historyplot.h"
#include "history/historywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace talvent;
using namespace talvent::bench;

namespace
{

// Runs the events until the window has drawn the range it shows at its plot's width.
bool waitForView(HistoryWindow &window)
{
    // Exits with 0 on the first viewShown whose range and column count match the window's, and
    // with 1 if the 10-second single-shot timer fires first.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    const auto check = [&] {
        // Any view for another range or width is ignored, and the loop keeps running.
        if (window.view().fromMs == window.fromMs() && window.view().toMs == window.toMs() &&
            window.view().columns == window.plot()->columns())
            loop.exit(0);
    };
    QObject::connect(&window, &HistoryWindow::viewShown, &loop, check);
    limit.start(10000);
    return loop.exec() == 0;
}

void report(const char *what, const std::vector<double> &ms, double goal)
{
    const double m = median(ms);
    // Marks the line MISSED when the median is above the goal; the maximum does not count.
    std::printf("%-44s median %6.1f ms, max %6.1f ms   goal <= %.0f ms%s\n", what, m,
                *std::max_element(ms.begin(), ms.end()), goal, m <= goal ? "" : "   MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // At least 3 runs; an argument that is not a number gives 0 and so also 3.
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("talvent.db"));
    {
        LogStore store(path);
        QString error;
        if (!store.open().ok || !test::writeRows(store, test::generatedYear(1), &error) ||
            !test::writeRows(store, test::generatedYear(2), &error)) {
            std::fprintf(stderr, "the year was not written: %s\n", qPrintable(error));
            return 1;
        }
        store.waitForSync();
    }
    // The generated year is 2021's; "the last 365 days" end on the first of January 2022.
    const QDateTime newYear(QDate(2022, 1, 1), QTime(0, 0), test::berlin());
    // Both ends are one minute after the day boundary, so the range covers 365 days ending at
    // 00:01 on the first of January.
    const qint64 yearFrom = newYear.addDays(-365).toMSecsSinceEpoch() + 60000;
    const qint64 yearTo = newYear.toMSecsSinceEpoch() + 60000;

    std::vector<double> open, zoom, pan, query, draw;
    int columns = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // A new window in each run, alternating between stations 1 and 2, so that no query for the
        // year is warm.
        HistoryWindow window(1 + run % 2, path);
        window.resize(1600, 900);
        window.show();
        window.showRange(yearFrom, yearTo);
        if (!waitForView(window)) {
            std::fprintf(stderr, "the year was not drawn: %s\n", qPrintable(window.message()));
            return 1;
        }
        // Covers everything from the window's construction until the year is drawn.
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
        columns = window.plot()->columns();
        query.push_back(double(window.view().tookMs));
        {
            QElapsedTimer replot;
            replot.start();
            // Timed alone, after the view is shown, so it is the drawing cost without the query.
            window.plot()->plot()->replot();
            draw.push_back(double(replot.nsecsElapsed()) / 1e6);
        }

        QCustomPlot *plot = window.plot()->plot();
        const QPoint centre = plot->axisRect(0)->rect().center();
        timer.restart();
        // An angle delta of 120 is one wheel notch, at the centre of the first axis rect.
        QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent directly to the plot; the new range is awaited through waitForView.
        QCoreApplication::sendEvent(plot, &wheel);
        if (!waitForView(window))
            return 1;
        zoom.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        // Press, a move of 150 pixels to the right with the left button held, then release: one
        // drag, timed until the shifted range is drawn.
        QMouseEvent press(QEvent::MouseButtonPress, centre, plot->mapToGlobal(centre),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &press);
        const QPoint to = centre + QPoint(150, 0);
        QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &release);
        if (!waitForView(window))
            return 1;
        pan.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Columns comes from the last run.
    std::printf("%d runs, plot %d columns, a year of both stations in the store\n", runs, columns);
    report("open on 365 days until drawn (cold query)", open, 150);
    report("  of which the year's query on its thread", query, 150);
    report("  a replot of the year", draw, 150);
    report("wheel zoom until drawn", zoom, 50);
    report("drag pan until drawn", pan, 50);
    return 0;
}
