/*
 * Tests the history window against a generated year of minutes for station 1. initTestCase writes
 * that year into a temporary store once. Each test opens a window on that store, asks for a span
 * or range, waits for viewShown through waitForView, and compares what the window drew or wrote
 * with a brute-force recount of the same rows. Every request that changes the range must be
 * followed by waitForView before the view is read. Dialogs are answered through the window's
 * runDialog hook rather than shown, and the whole process runs in Berlin time, so local dates and
 * the daylight-saving days follow that zone.
 */
#include "measurements/plotwidget.h"

#include "../support/historyyear.h"
#include "../support/loggedfile.h"
#include "../support/testsupport.h"
#include "../support/xlsxsheet.h"
#include "history/historyplot.h"
#include "history/historywindow.h"
#include "store/historyquery.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

using namespace talvent;
using namespace talvent::test;

namespace
{

constexpr qint64 MinuteMs = 60000;
// 1440 minutes give 86,400,000 ms, a fixed day. Spans built from it are multiples of 24 hours even
// across a daylight-saving change.
constexpr qint64 DayMs = 1440 * MinuteMs;

// The window's plots drawn from its current view.
QVector<double> graphValues(QCustomPlot *plot, int graph)
{
    // Values come in the order of the graph's keys, so index i matches bucket i wherever the
    // window plots one point per bucket.
    QVector<double> values;
    for (auto it = plot->graph(graph)->data()->constBegin();
         it != plot->graph(graph)->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

bool sameOrBothNaN(double a, double b)
{
    // A gap is plotted as NaN, and NaN never compares equal, so two NaNs count as a match. Other
    // values may differ by double rounding up to 1e-9.
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) < 1e-9;
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the store and every exported or imported file for the whole run.
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
    // The rows written to the store; each bruteForce recount reads these instead of the store.
    QList<Row> m_year;
    std::unique_ptr<SteppedClock> m_clock;

    QString storePath() const { return m_dir.filePath(QStringLiteral("talvent.db")); }

    // A window on station 1, its first view drawn.
    std::unique_ptr<HistoryWindow> openWindow(HistoryWindow::Span span)
    {
        // The fixed size gives the plot enough columns for the bucket checks. Showing the window
        // lets it lay out before the first view is asked for.
        auto window = std::make_unique<HistoryWindow>(1, storePath());
        window->resize(1200, 800);
        window->show();
        // The spy must exist before showSpan so that a view drawn quickly is still caught.
        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        window->showSpan(span);
        waitForView(window.get(), drawn);
        return window;
    }

    static void waitForView(HistoryWindow *window, QSignalSpy &drawn)
    {
        // The first view of a large store can take long to arrive, hence the 20 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(!drawn.isEmpty(), 20000);
        // A view asked for before the last one is dropped, so the last drawn is the one asked.
        QTRY_COMPARE(window->view().fromMs, window->fromMs());
        // A view fetched before the plots were laid out is fetched again at their width.
        QTRY_COMPARE(window->view().columns, window->plot()->columns());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // TZ is set before anything reads the local time, and tzset makes the C library read it
        // again. From then on, QDateTime::fromMSecsSinceEpoch without a zone gives Berlin times,
        // as the table and hover checks expect.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QVERIFY(m_dir.isValid());
        QVERIFY(m_config.isValid());
        useTemporaryConfig(m_config);
        // Written once, so every test reads the same year.
        LogStore store(storePath());
        QVERIFY(store.open().ok);
        m_year = generatedYear(1);
        QString error;
        QVERIFY2(writeRows(store, m_year, &error), qPrintable(error));
        // At 00:00:30 the current minute is 00:00, so the spans end at 00:01. That is the end that
        // spansShowTheirRange expects.
        m_clock =
            std::make_unique<SteppedClock>(QDateTime(QDate(2022, 1, 1), QTime(0, 0, 30), berlin()));
    }

    // Each span ends after the current minute and splits into no more buckets than columns;
    // the summary table gives the range's extremes and means, with their times.
    void spansShowTheirRange_data()
    {
        // The span travels as an int and is cast back, because a test data column needs a type the
        // meta-type system knows.
        QTest::addColumn<int>("span");
        QTest::addColumn<qint64>("days");
        QTest::newRow("24 hours") << int(HistoryWindow::LastDay) << qint64(1);
        QTest::newRow("7 days") << int(HistoryWindow::LastWeek) << qint64(7);
        QTest::newRow("30 days") << int(HistoryWindow::LastMonth) << qint64(30);
        QTest::newRow("365 days") << int(HistoryWindow::LastYear) << qint64(365);
    }
    void spansShowTheirRange()
    {
        QFETCH(int, span);
        QFETCH(qint64, days);
        auto window = openWindow(HistoryWindow::Span(span));
        const qint64 end = berlinMs(2022, 1, 1) + MinuteMs;
        QCOMPARE(window->toMs(), end);
        // For "7 days": fromMs = end − 7 × 86,400,000 ms.
        QCOMPARE(window->fromMs(), end - days * DayMs);
        const HistoryView &view = window->view();
        QVERIFY(!view.buckets.isEmpty());
        QVERIFY(view.buckets.size() <= window->plot()->columns());
        // The count of buckets must reach half the columns, unless the range has fewer minutes.
        // With 1100 columns and 24 hours that is min(550, 1440) = 550.
        QVERIFY(view.buckets.size() >=
                std::min<qint64>(window->plot()->columns() / 2, days * 1440));

        // The recount runs over the minute indices [from, to) of the view. Temperatures are held
        // in tenths and shown with one decimal. The table's text is compared with the recount
        // formatted in the same way.
        const Expected e = bruteForce(m_year, view.fromMs / MinuteMs, view.toMs / MinuteMs);
        QCOMPARE(view.summary.count, e.count);
        QTableWidget *table = window->summaryTable();
        QCOMPARE(table->item(0, 0)->text(), QString::number(e.tMin / 10.0, 'f', 1));
        QCOMPARE(table->item(0, 1)->text(), QDateTime::fromMSecsSinceEpoch(e.tMinAt * MinuteMs)
                                                .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QCOMPARE(table->item(0, 2)->text(), QString::number(e.tMean, 'f', 2));
        QCOMPARE(table->item(0, 3)->text(), QString::number(e.tMax / 10.0, 'f', 1));
        QCOMPARE(table->item(1, 0)->text(), QString::number(e.hMin));
        QCOMPARE(table->item(1, 2)->text(), QString::number(e.hMean, 'f', 1));
        QCOMPARE(table->item(1, 3)->text(), QString::number(e.hMax));
        QCOMPARE(table->item(1, 4)->text(), QDateTime::fromMSecsSinceEpoch(e.hMaxAt * MinuteMs)
                                                .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }

    // Each column draws its minutes' band and mean; a column without minutes is a gap, which
    // QCustomPlot draws as a break in the line and in the band.
    void columnsDrawBandMeanAndGaps_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        // Each row gives a range in Berlin time. The autumn day runs from midnight to midnight
        // across the change back to winter time, so it spans 25 hours.
        QTest::newRow("February, across the gap") << berlinMs(2021, 2, 8) << berlinMs(2021, 2, 16);
        QTest::newRow("the July afternoon, minute by minute")
            << berlinMs(2021, 7, 4, 12) << berlinMs(2021, 7, 4, 18);
        QTest::newRow("autumn's long day") << berlinMs(2021, 10, 31) << berlinMs(2021, 11, 1);
    }
    void columnsDrawBandMeanAndGaps()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        // Opening a window draws a first view, so the view asked for next replaces a drawn one.
        auto window = openWindow(HistoryWindow::LastDay);
        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        window->showRange(from, to);
        waitForView(window.get(), drawn);
        const HistoryView &view = window->view();
        // The view ends exactly where it was asked to, while its buckets may start earlier and end
        // later so as to cover the whole range.
        QCOMPARE(view.toMs, to);
        QVERIFY(view.buckets.first().startMs <= from && view.bucketsToMs >= to);
        QCustomPlot *plot = window->plot()->plot();
        // Graphs 0 to 3 hold, per bucket, the temperature's low, high and mean and the humidity's
        // low, as the comparisons below check.
        const QVector<double> low = graphValues(plot, 0), high = graphValues(plot, 1),
                              mean = graphValues(plot, 2), hLow = graphValues(plot, 3);
        QCOMPARE(low.size(), view.buckets.size());
        int gaps = 0;
        for (qsizetype i = 0; i < view.buckets.size(); ++i) {
            const HistoryQuery::Bucket &b = view.buckets[i];
            // Buckets are contiguous: each ends where the next one starts, and the last one ends
            // at bucketsToMs.
            const qint64 end =
                i + 1 < view.buckets.size() ? view.buckets[i + 1].startMs : view.bucketsToMs;
            const Expected e = bruteForce(m_year, b.startMs / MinuteMs, end / MinuteMs);
            QCOMPARE(b.count, int(e.count));
            const double nan = std::nan("");
            QVERIFY(sameOrBothNaN(low[i], e.count ? e.tMin / 10.0 : nan));
            QVERIFY(sameOrBothNaN(high[i], e.count ? e.tMax / 10.0 : nan));
            QVERIFY(sameOrBothNaN(mean[i], e.count ? e.tMean : nan));
            QVERIFY(sameOrBothNaN(hLow[i], e.count ? double(e.hMin) : nan));
            // A bucket without minutes must be drawn as NaN in every graph checked; such buckets
            // are counted here.
            gaps += e.count == 0;
        }
        // The autumn row checks only the values, since it is not required to contain a gap.
        if (QByteArray(QTest::currentDataTag()) != "autumn's long day")
            QVERIFY(gaps > 0);
    }

    // The wheel zooms the time axis about the mouse and dragging pans it; each move fetches the
    // new range at the plot's resolution, so a zoom shows finer buckets.
    void wheelZoomsAndDragPans()
    {
        auto window = openWindow(HistoryWindow::LastMonth);
        QCustomPlot *plot = window->plot()->plot();
        const QPoint centre = plot->axisRect(0)->rect().center();
        const qint64 span = window->toMs() - window->fromMs();
        // The width of the first bucket before zooming. A zoom must make it smaller.
        const qint64 before = window->view().buckets[1].startMs - window->view().buckets[0].startMs;

        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        for (int i = 0; i < 5; ++i) {
            // An angle delta of 120 is one wheel notch, sent five times at the centre of the first
            // axis rect. The month must shrink to less than half, under 15 days.
            QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(plot, &wheel);
        }
        // One wait is enough, since a view asked for before the last one is dropped.
        waitForView(window.get(), drawn);
        const qint64 zoomed = window->toMs() - window->fromMs();
        QVERIFY2(zoomed < span / 2, qPrintable(QString::number(zoomed)));
        const qint64 finer = window->view().buckets[1].startMs - window->view().buckets[0].startMs;
        QVERIFY(finer < before);
        QCOMPARE(window->view().toMs, window->toMs());

        drawn.clear();
        const qint64 fromBefore = window->fromMs();
        // Press, a move of 200 px to the right with the left button held, and release make up one
        // drag.
        QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, centre);
        QMouseEvent move(QEvent::MouseMove, centre + QPoint(200, 0), plot->mapToGlobal(centre),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, centre + QPoint(200, 0));
        waitForView(window.get(), drawn);
        // Dragged right: earlier times come into view, the span stays.
        QVERIFY(window->fromMs() < fromBefore);
        // The span may change by less than a minute, allowing for rounding of the new range.
        QVERIFY(std::abs((window->toMs() - window->fromMs()) - zoomed) < MinuteMs);
    }

    // Hovering names the column's time and its values: min / mean / max where it holds many
    // minutes, the values where it holds one, "no sample" in a gap.
    void hoverNamesTimeAndValues_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("expected");
        // A month aggregates many minutes per column, 20 minutes leave one minute per column, and
        // 11 February falls in a gap.
        QTest::newRow("aggregated") << berlinMs(2021, 3, 1) << berlinMs(2021, 4, 1)
                                    << QStringLiteral("min / mean / max of");
        QTest::newRow("one minute") << berlinMs(2021, 3, 1, 12) << berlinMs(2021, 3, 1, 12, 20)
                                    << QStringLiteral(" °C, humidity ");
        QTest::newRow("gap") << berlinMs(2021, 2, 11) << berlinMs(2021, 2, 12)
                             << QStringLiteral(": no sample");
    }
    void hoverNamesTimeAndValues()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, expected);
        auto window = openWindow(HistoryWindow::LastDay);
        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        window->showRange(from, to);
        waitForView(window.get(), drawn);
        QCustomPlot *plot = window->plot()->plot();
        // Hovering is tested over the centre of the second axis rect.
        const QPoint at = plot->axisRect(1)->rect().center();
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        const QString text = window->findChild<QLabel *>(QStringLiteral("HistoryHover"))->text();
        QVERIFY2(text.contains(expected), qPrintable(text));
        // The axis counts seconds, so the coordinate times 1000, rounded, gives ms. It is then
        // floored to its minute. The label may start with that minute's date or with the date of
        // the range's start.
        const qint64 under = qint64(
            std::llround(plot->axisRect(1)->axis(QCPAxis::atBottom)->pixelToCoord(at.x()) * 1000));
        QVERIFY2(text.startsWith(QDateTime::fromMSecsSinceEpoch(under - under % MinuteMs)
                                     .toString(QStringLiteral("yyyy-MM-dd"))) ||
                     text.startsWith(QDateTime::fromMSecsSinceEpoch(from).toString(
                         QStringLiteral("yyyy-MM-dd"))),
                 qPrintable(text));
    }

    // The picked dates: from the first day's midnight to the end of the last day, either order.
    void datesPickTheirDays()
    {
        auto window = openWindow(HistoryWindow::LastDay);
        auto *from = window->findChild<QDateEdit *>(QStringLiteral("HistoryFrom"));
        auto *to = window->findChild<QDateEdit *>(QStringLiteral("HistoryTo"));
        // The date fields stay disabled until the span "Dates" is chosen.
        QVERIFY(!from->isEnabled());
        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        auto *span = window->findChild<QComboBox *>(QStringLiteral("HistorySpan"));
        span->setCurrentIndex(HistoryWindow::Dates);
        // setCurrentIndex does not emit activated, which Qt sends only for the user's choices, so
        // the signal is sent here by hand.
        Q_EMIT span->activated(HistoryWindow::Dates);
        QVERIFY(from->isEnabled());
        // The start date lies after the end date. The window still takes 27 March at midnight up
        // to the end of 28 March.
        from->setDate(QDate(2021, 3, 28));
        to->setDate(QDate(2021, 3, 27));
        waitForView(window.get(), drawn);
        QCOMPARE(window->fromMs(), berlinMs(2021, 3, 27));
        QCOMPARE(window->toMs(), berlinMs(2021, 3, 29));
        // The spring day has 23 hours.
        QCOMPARE(window->toMs() - window->fromMs(), 47 * 3600 * qint64(1000));
    }

    // The CSV of the shown range in both choices of separator and decimal mark.
    void csvOfTheShownRange_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow(", and .") << QChar(u',') << QChar(u'.')
                                 << QByteArray("time,temperature,humidity");
        QTest::newRow("; and ,") << QChar(u';') << QChar(u',')
                                 << QByteArray("time;temperature;humidity");
    }
    void csvOfTheShownRange()
    {
        QFETCH(QChar, separator);
        QFETCH(QChar, decimal);
        QFETCH(QByteArray, header);
        auto window = openWindow(HistoryWindow::LastDay);
        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        const qint64 from = berlinMs(2021, 1, 9, 6);
        window->showRange(from, from + 3 * MinuteMs);
        waitForView(window.get(), drawn);

        // Through the menu, the dialogs answered as a person would.
        window->runDialog = [&](QDialog *dialog) {
            if (dialog->objectName() == QLatin1String("CsvOptions")) {
                dialog->findChild<QComboBox *>(QStringLiteral("CsvSeparator"))
                    ->setCurrentText(QString(separator));
                dialog->findChild<QComboBox *>(QStringLiteral("CsvDecimal"))
                    ->setCurrentText(QString(decimal));
                return true;
            }
            auto *files = qobject_cast<QFileDialog *>(dialog);
            files->selectFile(m_dir.filePath(QStringLiteral("range.csv")));
            return true;
        };
        window->findChild<QAction *>(QStringLiteral("ExportCsv"))->trigger();
        QFile file(m_dir.filePath(QStringLiteral("range.csv")));
        // If the file is missing, the window's message says why.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(window->message()));
        // The file ends with '\n', so splitting leaves an empty last element. After the header
        // line, "L1\nL2\nL3\n" splits to L1, L2, L3 and "", and joining them again gives
        // "L1\nL2\nL3\n", the form that expected is built in.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.first(), header);
        QByteArray expected;
        for (const Row &r : m_year) {
            // from / MinuteMs is the minute index of the start; the three minutes [m, m + 3) are
            // kept.
            if (r.minute < from / MinuteMs || r.minute >= from / MinuteMs + 3)
                continue;
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(r.minute * MinuteMs, berlin());
            // These January minutes fall in winter time, so the offset +01:00 can be written into
            // the format as plain text.
            expected += at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss+01:00")).toUtf8() +
                        QString(separator).toUtf8() +
                        QString::number(r.t10 / 10.0, 'f', 1).replace(u'.', decimal).toUtf8() +
                        QString(separator).toUtf8() + QByteArray::number(r.humidity) + '\n';
        }
        QCOMPARE(lines.mid(1).join('\n'), expected);
        QVERIFY(window->message().contains(QStringLiteral("exported")));
    }

    // The spreadsheet of the shown range: a date-time, the temperature and the humidity of
    // each minute, typed.
    void xlsxOfTheShownRange()
    {
        auto window = openWindow(HistoryWindow::LastDay);
        QSignalSpy drawn(window.get(), &HistoryWindow::viewShown);
        const qint64 from = berlinMs(2021, 1, 9, 6);
        window->showRange(from, from + 3 * MinuteMs);
        waitForView(window.get(), drawn);
        const QString target = m_dir.filePath(QStringLiteral("range.xlsx"));
        // For the spreadsheet export, the only dialog answered is the one for the file.
        window->runDialog = [&](QDialog *dialog) {
            qobject_cast<QFileDialog *>(dialog)->selectFile(target);
            return true;
        };
        window->findChild<QAction *>(QStringLiteral("ExportXlsx"))->trigger();
        QVERIFY2(window->message().contains(QStringLiteral("exported")),
                 qPrintable(window->message()));
        const Sheet sheet = Sheet::read(target, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(sheet.xmlError.isEmpty());
        // Only the header row is text; A1 stands for it.
        QVERIFY(isText(sheet.cells.value(QStringLiteral("A1"))));
        int row = 2;
        for (const Row &r : m_year) {
            if (r.minute < from / MinuteMs || r.minute >= from / MinuteMs + 3)
                continue;
            const auto cell = [&](char column) {
                return sheet.cells.value(QStringLiteral("%1%2").arg(column).arg(row));
            };
            // Rows 2 to 4 hold the three minutes, each one typed in all three columns.
            QVERIFY(!isText(cell('A')) && !isText(cell('B')) && !isText(cell('C')));
            QCOMPARE(cell('B').value.toDouble(), r.t10 / 10.0);
            QCOMPARE(cell('C').value.toInt(), r.humidity);
            ++row;
        }
        // Three rows after the header leave row at 5, and no row 5 may exist.
        QCOMPARE(row, 5);
        QVERIFY(!sheet.cells.contains(QStringLiteral("A5")));
    }

    // A log file whose dates read two ways: the person chooses, the summary says what went in,
    // and a second import doubles nothing.
    void importAsksWhenDatesReadTwoWays()
    {
        HistoryWindow window(2, storePath());
        window.resize(1000, 700);
        window.show();
        const QDateTime start(QDate(2021, 2, 3), QTime(10, 0), berlin());
        const QString file = m_dir.filePath(QStringLiteral("twoways.log"));
        // With day 3 and month 2 both at most 12, the logged dates fit a day-first pattern and a
        // month-first one.
        writeLog(file, loggedMinutes(QLocale(QStringLiteral("de_DE")), start, 30));
        QStringList offered;
        window.runDialog = [&](QDialog *dialog) {
            if (dialog->objectName() == QLatin1String("ImportPattern")) {
                auto *patterns = dialog->findChild<QComboBox *>(QStringLiteral("ImportPatterns"));
                for (int i = 0; i < patterns->count(); ++i)
                    offered << patterns->itemText(i);
                // The offered pattern whose text starts with "day" is chosen. If there were none,
                // indexOf would give −1.
                patterns->setCurrentIndex(int(offered.indexOf(QRegularExpression("^day"))));
            }
            return true;
        };
        QVERIFY2(window.importLog(file), qPrintable(window.message()));
        QCOMPARE(offered.size(), 2);
        QVERIFY2(window.message().endsWith(QStringLiteral(
                     "30 rows imported, 0 skipped (already in the history), 0 unreadable.")),
                 qPrintable(window.message()));
        QSignalSpy drawn(&window, &HistoryWindow::viewShown);
        window.showRange(start.toMSecsSinceEpoch(), start.toMSecsSinceEpoch() + 30 * MinuteMs);
        waitForView(&window, drawn);
        // All 30 minutes appearing from 3 February 10:00 shows that the dates were read day first.
        QCOMPARE(window.view().summary.count, qint64(30));

        // The same file again: every minute is already stored, so all 30 count as skipped.
        QVERIFY(window.importLog(file));
        QVERIFY2(window.message().endsWith(QStringLiteral(
                     "0 rows imported, 30 skipped (already in the history), 0 unreadable.")),
                 qPrintable(window.message()));
        // Cancelling the choice imports nothing.
        window.runDialog = [](QDialog *) { return false; };
        QVERIFY(!window.importLog(file));
        QVERIFY(window.message().contains(QStringLiteral("cancelled")));
        QVERIFY(!window.importLog(m_dir.filePath(QStringLiteral("missing.log"))));
        QVERIFY2(window.message().contains(QStringLiteral("could not be imported")),
                 qPrintable(window.message()));
    }

    // The history's cap in days: stored as "History days", 0 keeps everything; the program's
    // retention hears of a change.
    void keepHistoryStoresTheCap()
    {
        auto window = openWindow(HistoryWindow::LastDay);
        QSignalSpy changed(window.get(), &HistoryWindow::keepDaysChanged);
        int shown = -1;
        int wanted = 30;
        // The value the dialog shows is recorded before the wanted one is set.
        window->runDialog = [&](QDialog *dialog) {
            auto *days = dialog->findChild<QSpinBox *>(QStringLiteral("KeepDays"));
            shown = days->value();
            days->setValue(wanted);
            return true;
        };
        auto *keep = window->findChild<QAction *>(QStringLiteral("KeepHistory"));
        keep->trigger();
        // With a fresh configuration the dialog starts at 0, the value that keeps the whole
        // history.
        QCOMPARE(shown, 0);
        QCOMPARE(changed.size(), 1);
        // The cap is stored as text under the settings name for the history's days.
        QCOMPARE(programSettings().value(settingnames::historyDays()).toString(),
                 QStringLiteral("30"));
        keep->trigger(); // unchanged: nothing to hear
        QCOMPARE(shown, 30);
        QCOMPARE(changed.size(), 1);
        // A change back to 0 is heard again, and the window says the whole history is kept.
        wanted = 0;
        keep->trigger();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(window->message(), QStringLiteral("The whole history is kept."));
    }

    // The plots as a picture or a document; a target that cannot be written keeps what it was
    // and says why on the window's page.
    void plotsAsPngAndPdf()
    {
        auto window = openWindow(HistoryWindow::LastWeek);
        const QString png = m_dir.filePath(QStringLiteral("plots.png"));
        QVERIFY2(window->savePlots(png), qPrintable(window->message()));
        QImage image(png);
        // The picture has the plot widget's size in pixels.
        QCOMPARE(image.size(), window->plot()->plot()->size());
        const QString pdf = m_dir.filePath(QStringLiteral("plots.pdf"));
        QVERIFY2(window->savePlots(pdf), qPrintable(window->message()));
        QFile document(pdf);
        QVERIFY(document.open(QIODevice::ReadOnly));
        // A PDF document starts with "%PDF-".
        QVERIFY(document.read(5) == "%PDF-");
        QVERIFY(!QFile::exists(pdf + QStringLiteral(".part")));

        // The folder does not exist, so saving fails and no file appears.
        const QString nowhere = m_dir.filePath(QStringLiteral("missing/plots.png"));
        QVERIFY(!window->savePlots(nowhere));
        QVERIFY(window->message().startsWith(QStringLiteral("The plots could not be saved")));
        QVERIFY(!QFile::exists(nowhere));
    }

    // A store that cannot be read: the window says so on its page and stays usable.
    void unreadableStoreIsSaidOnThePage()
    {
        // The window is never shown here, yet the failed read still ends with viewShown.
        HistoryWindow window(1, m_dir.filePath(QStringLiteral("missing/talvent.db")));
        QSignalSpy drawn(&window, &HistoryWindow::viewShown);
        window.showSpan(HistoryWindow::LastWeek);
        QTRY_VERIFY(!drawn.isEmpty());
        QVERIFY2(window.message().startsWith(QStringLiteral("The history could not be read")),
                 qPrintable(window.message()));
    }

    // What a person sees with a year in the store; kept for a look.
    void screenshotOfAYear()
    {
        // The window opens before the skip, so the year's view is drawn and waited for even
        // without a folder for artifacts.
        auto window = openWindow(HistoryWindow::LastYear);
        const QByteArray artifacts = qgetenv("TALVENT_ARTIFACTS");
        if (artifacts.isEmpty())
            QSKIP("TALVENT_ARTIFACTS is not set");
        QDir().mkpath(QString::fromLocal8Bit(artifacts));
        QVERIFY(window->grab().save(QDir(QString::fromLocal8Bit(artifacts))
                                        .filePath(QStringLiteral("talvent-history-year.png"))));
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
