/*
 * Checks a station's log window against its design and its behaviour: the window's and controls'
 * sizes, fonts, flags and colours, and the model that shows a LogTable with the table's row 0 as
 * the grid's header. LogTable is addressed as cell(column, row), and the model's row r is the
 * table's row r + 1, so the model always has one row fewer than the table. Other tests check how
 * table changes reach the views as model signals, how the "Clear log " button asks before dropping
 * minutes that are in no file, and how the header looks when drawn. They also check how the Time
 * column widens for a 12-hour locale, how the grid follows new rows, and that closing only hides
 * the window. RecordingSink captures the notices and answers questions, and SampledLog fills a
 * StationLog with minute samples.
 */
#include "core/apperror.h"
#include "core/notices.h"
#include "core/regional.h"
#include "measurements/logtable.h"
#include "measurements/logtablemodel.h"
#include "measurements/logwindow.h"
#include "measurements/stationlog.h"
#include "widgets/programfont.h"
#include "widgets/vrshadowbutton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace talvent;

namespace
{

// Installs itself as the notice sink when constructed and removes itself when destroyed, so it
// catches only what happens while it is in scope.
class RecordingSink : public NoticeSink
{
public:
    RecordingSink() { setNoticeSink(this); }
    ~RecordingSink() override { setNoticeSink(nullptr); }
    QStringList errors;
    QStringList asked;
    Answer answer = Answer::Cancel;
    void message(const QString &) override {}
    void information(const QString &, const QString &) override {}
    void error(const QString &, const QString &text) override { errors << text; }
    // Records each question as "caption: text" and gives the preset answer only when the buttons
    // are exactly Discard and Cancel; any other set of buttons gets Cancel.
    Answer ask(const QString &caption, const QString &text, const QList<Answer> &buttons) override
    {
        asked << caption + QStringLiteral(": ") + text;
        if (buttons != QList<Answer>{Answer::Discard, Answer::Cancel})
            return Answer::Cancel;
        return answer;
    }
};

// A station's log after some minute samples: rows 1..n filled, one empty row at the end, the
// cursor on it.
struct SampledLog {
    StationLog log{1};
    // Declared after log, so it is bound once log has been constructed; it stays valid as long as
    // this object lives.
    const LogTable &table = log.table();
    // The sample's texts come from the cursor row: at cursor 1 it gives time "14:01:00",
    // temperature "23,1" and humidity 1; at cursor 2 it gives "14:02:00", "23,2" and 2.
    void sample()
    {
        const QString n = QString::number(log.cursor());
        LogSample s;
        s.timeText = QStringLiteral("14:0") + n + QStringLiteral(":00");
        s.dateText = QStringLiteral("9.1.2021");
        s.temperatureText = QStringLiteral("23,") + n;
        s.humidity = log.cursor();
        log.append(s);
    }
};

} // namespace

class TestLogWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The program's fonts, as at its start.
    void initTestCase() { installProgramFont(); }

    // The two stations' windows differ in object name, caption, size, resizability, grid name and
    // the grid's and button's positions.
    void windowLooksAsDesigned_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QString>("gridName");
        QTest::addColumn<QRect>("gridGeometry");
        QTest::addColumn<QRect>("buttonGeometry");
        QTest::newRow("Log") << 1 << "Form1"
                             << "Log" << QSize(497, 682) << false << "Grid" << QRect(8, 8, 481, 625)
                             << QRect(8, 639, 486, 41);
        QTest::newRow("Log 1") << 2 << "Form2"
                               << "Log 1" << QSize(494, 681) << true << "Grid1"
                               << QRect(8, 3, 481, 625) << QRect(8, 634, 486, 41);
    }
    void windowLooksAsDesigned()
    {
        QFETCH(int, station);
        QFETCH(bool, resizable);
        QFETCH(QString, gridName);
        StationLog log(station);
        LogWindow window(station, &log);

        QTEST(window.objectName(), "name");
        QTEST(window.windowTitle(), "caption");
        QTEST(window.size(), "size");
        QVERIFY(window.isWindow());
        QVERIFY(window.isHidden());
        // A window counts as resizable when its minimum and maximum sizes differ, and only then
        // does it get minimize and maximize buttons.
        QCOMPARE(window.minimumSize() != window.maximumSize(), resizable);
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), resizable);
        QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), resizable);
        QCOMPARE(window.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(window.font().pixelSize(), 11);
        // Allows up to two pixels between the window's centre and the centre of the available
        // desktop, for rounding when centring.
        const QPoint off = window.geometry().center() -
                           QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, "centred on the desktop");

        // The controls are made when the window is first shown.
        window.show();
        // The grid is found by its object name, so renaming it breaks this lookup as well as the
        // design check.
        auto *grid = window.findChild<QTableView *>(gridName);
        QVERIFY(grid);
        QCOMPARE(grid, window.grid());
        QCOMPARE(grid->model(), window.model());
        QTEST(grid->geometry(), "gridGeometry");
        QCOMPARE(grid->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(grid->font().pixelSize(), 19);
        QCOMPARE(grid->palette().color(QPalette::Text),
                 grid->palette().color(QPalette::WindowText));
        QCOMPARE(grid->frameShadow(), QFrame::Sunken);
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(grid->showGrid());
        QVERIFY(grid->verticalHeader()->isHidden());
        QVERIFY(grid->selectionMode() == QAbstractItemView::ContiguousSelection);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);

        QHeaderView *header = grid->horizontalHeader();
        QCOMPARE(header->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(header->font().pixelSize(), 15);
        QVERIFY(header->font().bold());
        // The header text is drawn in dark red (128, 0, 0); headerIsDrawnBold paints its regular
        // comparison text in the same colour.
        QCOMPARE(header->palette().color(QPalette::ButtonText), QColor(128, 0, 0));

        auto *button = window.findChild<VrShadowButton *>(QStringLiteral("VrShadowButton1"));
        QVERIFY(button);
        QTEST(button->geometry(), "buttonGeometry");
        QCOMPARE(button->text(), QStringLiteral("Clear log "));
        QCOMPARE(button->toolTip(), QStringLiteral("Clear log file"));
        QCOMPARE(button->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(button->font().pixelSize(), 16);
        QCOMPARE(button->textColor(), QColor(Qt::white));

        // Resizing "Log 1" moves nothing.
        if (resizable) {
            // The window is made larger; the grid and the button keep their designed geometry.
            window.resize(700, 900);
            QTEST(grid->geometry(), "gridGeometry");
            QTEST(button->geometry(), "buttonGeometry");
        }
    }

    void gridShowsTableRowsUnderItsHeader()
    {
        SampledLog log;
        log.sample();
        log.sample();
        LogWindow window(1, &log.log);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView *grid = window.grid();
        QAbstractItemModel *model = grid->model();

        // Header row plus samples 1 and 2 and the empty row: three grid rows.
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->columnCount(), 4);
        const QStringList headers{"Date", "Time", "Temperature \u00B0C", "Humidity %"};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("14:01:00"));
        QCOMPARE(model->data(model->index(1, 2)).toString(), QStringLiteral("23,2"));
        QCOMPARE(model->data(model->index(2, 0)).toString(), QString());

        QCOMPARE(grid->horizontalHeader()->height(), 25);
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(grid->rowHeight(r), 25);
        // The designed column widths add up to 453 pixels; timeColumnHoldsTheWholeTime and
        // clearLog compare against these widths.
        const QList<int> widths{113, 97, 139, 104};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(grid->columnWidth(c), widths[c]);

        // Not editable, neither by flags nor by a double click.
        const QModelIndex cell = model->index(0, 2);
        QVERIFY(!model->flags(cell).testFlag(Qt::ItemIsEditable));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Double-clicks the centre of the cell; afterwards no QLineEdit editor may exist, and
        // table cell(2, 1), sample 1's temperature, still holds "23,1".
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QVERIFY(grid->findChildren<QLineEdit *>().isEmpty());
        QCOMPARE(log.table.cell(2, 1), QStringLiteral("23,1"));
    }

    // Each notification tells the views exactly what changed, and the model then matches the
    // table.
    void notificationsKeepModelInStep_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("signal");
        QTest::newRow("set cell in a data row") << "cell"
                                                << "dataChanged";
        QTest::newRow("set header cell") << "header"
                                         << "headerDataChanged";
        QTest::newRow("append row") << "append"
                                    << "rowsInserted";
        QTest::newRow("set cell past the end") << "pastEnd"
                                               << "rowsInserted";
        QTest::newRow("rows dropped behind its back") << "shrink"
                                                      << "modelReset";
    }
    void notificationsKeepModelInStep()
    {
        QFETCH(QString, change);
        QFETCH(QString, signal);
        LogTable table;
        // Four table rows, header included, give three model rows, as the first check shows.
        table.setRowCount(4);
        LogTableModel model(&table);
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QCOMPARE(model.rowCount(), 3);

        if (change == "cell") {
            // Table column 3, row 2 is model row 1, column 3, so the single dataChanged must name
            // that index.
            table.setCell(3, 2, QStringLiteral("48"));
            model.cellChanged(3, 2);
            QCOMPARE(dataChanged.count(), 1);
            QCOMPARE(dataChanged.at(0).at(0).value<QModelIndex>(), model.index(1, 3));
            QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("48"));
        } else if (change == "header") {
            // A change in table row 0 is a header change; headerDataChanged's argument 1 is the
            // first changed section, column 1.
            table.setCell(1, 0, QStringLiteral("Zeit"));
            model.cellChanged(1, 0);
            QCOMPARE(headerChanged.at(0).at(1).toInt(), 1);
            QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Zeit"));
        } else if (change == "append") {
            // Two appends followed by one rowsAppended call give a single rowsInserted for the new
            // model rows 3 to 4, as the table goes from 4 to 6 rows.
            table.appendRow();
            table.appendRow();
            model.rowsAppended();
            QCOMPARE(inserted.count(), 1);
            QCOMPARE(inserted.at(0).at(1).toInt(), 3);
            QCOMPARE(inserted.at(0).at(2).toInt(), 4);
        } else if (change == "pastEnd") {
            // Writing to row 7 of a four-row table grows it; the model reports this as inserted
            // rows, and table row 7 shows as model row 6.
            table.setCell(0, 7, QStringLiteral("9.1.2021"));
            model.cellChanged(0, 7);
            QCOMPARE(inserted.count(), 1);
            QCOMPARE(model.data(model.index(6, 0)).toString(), QStringLiteral("9.1.2021"));
        } else if (change == "shrink") {
            // Rows the model never heard removed cannot be reported as inserted, so the model
            // resets instead.
            table.setRowCount(2);
            model.rowsAppended();
        }
        // The invariant after each change is one model row fewer than the table has; the counts
        // that follow require the expected signal exactly once and no others.
        QCOMPARE(model.rowCount(), table.rowCount() - 1);
        const QMap<QString, int> counts{{"dataChanged", int(dataChanged.count())},
                                        {"headerDataChanged", int(headerChanged.count())},
                                        {"rowsInserted", int(inserted.count())},
                                        {"modelReset", int(reset.count())}};
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QCOMPARE(it.value(), it.key() == signal ? 1 : 0);
    }

    void minuteSamplesAppearWithoutReset()
    {
        SampledLog log;
        LogWindow window(2, &log.log);
        QSignalSpy reset(window.model(), &QAbstractItemModel::modelReset);
        // Samples appended after the window exists reach the grid as row inserts, not as resets:
        // three samples plus the empty row make four model rows, and model row 2 is table row 3,
        // whose humidity is "3".
        for (int i = 0; i < 3; ++i)
            log.sample();
        QCOMPARE(reset.count(), 0);
        QCOMPARE(window.grid()->model()->rowCount(), 4);
        QCOMPARE(window.model()->data(window.model()->index(2, 3)).toString(), QStringLiteral("3"));
        QCOMPARE(window.model()->data(window.model()->index(3, 3)).toString(), QString());
    }

    // "Clear log ": the data rows go, the cursor is back on row 1, the header stays; over minutes
    // that are in no file it asks first.
    void clearLog_data()
    {
        QTest::addColumn<bool>("unsaved");
        // The answer is carried as an int and cast back below, so the data column does not need
        // NoticeSink::Answer registered as a meta-type.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("all saved: no question") << false << int(NoticeSink::Answer::Cancel) << true;
        QTest::newRow("unsaved, discard") << true << int(NoticeSink::Answer::Discard) << true;
        QTest::newRow("unsaved, cancel") << true << int(NoticeSink::Answer::Cancel) << false;
    }
    void clearLog()
    {
        QFETCH(bool, unsaved);
        QFETCH(int, answer);
        QFETCH(bool, cleared);
        SampledLog log;
        for (int i = 0; i < 3; ++i)
            log.sample();
        if (!unsaved)
            log.log.saved(QStringLiteral("kept.log"));
        LogWindow window(1, &log.log);
        // The sink must exist before the click, since the question is asked while the click is
        // handled.
        RecordingSink sink;
        sink.answer = NoticeSink::Answer(answer);
        QTest::mouseClick(window.clearButton(), Qt::LeftButton);

        QCOMPARE(sink.asked.size(), unsaved ? 1 : 0);
        if (unsaved)
            QCOMPARE(sink.asked.front(),
                     QStringLiteral("Log: The log holds 3 logged minute(s) that are in no file "
                                    "yet. Clear them all the same?"));
        QVERIFY(sink.errors.isEmpty());
        // Cleared, the table is header plus empty row 1 (two rows) with the cursor at 1;
        // cancelled, it stays header, three samples and the empty row (five rows) with the cursor
        // at 4.
        QCOMPARE(log.log.cursor(), cleared ? 1 : 4);
        QCOMPARE(log.table.rowCount(), cleared ? 2 : 5);
        QCOMPARE(log.table.cell(0, 1).isEmpty(), cleared);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(log.table.cell(c, 0), LogTable::headerText(c));
        QCOMPARE(window.model()->rowCount(), log.table.rowCount() - 1);
        // Clearing keeps the designed width of the Temperature column.
        QCOMPARE(window.grid()->columnWidth(2), 139);
        if (!cleared)
            return;
        QCOMPARE(log.log.unsavedMinutes(), 0);
        // The next sample fills row 1 again and shows up.
        log.sample();
        QCOMPARE(window.model()->rowCount(), 2);
        QCOMPARE(window.model()->data(window.model()->index(0, 1)).toString(),
                 QStringLiteral("14:01:00"));
    }

    // The header is drawn bold, not only set so: its strokes are heavier than regular text's.
    void headerIsDrawnBold()
    {
        QWidget mainWindow;
        StationLog log(1);
        LogWindow window(1, &log, &mainWindow);
        // Parented to mainWindow but shown as a window of its own, so it can be exposed and
        // grabbed.
        window.setWindowFlag(Qt::Window, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = window.grid()->horizontalHeader();
        const QImage image = header->grab().toImage();
        // Counts the dark pixels, those with a gray value below 128, in the columns from "from" up
        // to "to" over the whole image height.
        const auto inkOf = [](const QImage &picture, int from, int to) {
            int ink = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = from; x < to; ++x)
                    ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
            return ink;
        };
        // Section 2 is the "Temperature °C" header; only its span of the grabbed header is
        // counted.
        const int from = header->sectionViewportPosition(2);
        const int drawn = inkOf(image, from, from + header->sectionSize(2));
        // The same text in the same font, regular, drawn on white.
        QFont regular = header->font();
        regular.setBold(false);
        QImage plain(header->sectionSize(2), image.height(), QImage::Format_RGB32);
        plain.fill(Qt::white);
        {
            QPainter painter(&plain);
            painter.setFont(regular);
            painter.setPen(QColor(128, 0, 0));
            painter.drawText(plain.rect(), Qt::AlignCenter, LogTable::headerText(2));
        }
        const int thin = inkOf(plain, 0, plain.width());
        QVERIFY2(thin > 0, "nothing drawn");
        // The bold header must have more than 1.25 times the dark pixels of the same text drawn in
        // the regular weight; with 400 regular pixels, more than 500 are needed.
        QVERIFY2(
            drawn > thin * 5 / 4,
            qPrintable(
                QStringLiteral("header %1 dark pixels, regular text %2").arg(drawn).arg(thin)));
    }

    // The whole time text shows in the Time column: a 12-hour time takes the width it needs
    // from the Temperature column; a 24-hour one keeps the designed widths.
    void timeColumnHoldsTheWholeTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("widened");
        QTest::newRow("en_GB") << "en_GB" << false;
        QTest::newRow("en_US") << "en_US" << true;
    }
    void timeColumnHoldsTheWholeTime()
    {
        QFETCH(QString, locale);
        QFETCH(bool, widened);
        // The default locale is set before the sample's time and date texts are made, so they
        // follow that locale's formats; dates get dots instead of slashes.
        QLocale::setDefault(QLocale(locale));
        StationLog log(1);
        LogSample sample;
        sample.timeText = longTimeText(QTime(12, 58, 58));
        sample.dateText = shortDateText(QDate(2028, 12, 28)).replace(u'/', u'.');
        sample.temperatureText = QStringLiteral("23,5");
        sample.humidity = 48;
        log.append(sample);
        LogWindow window(1, &log);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView *grid = window.grid();
        // Restores the C locale once the window shows the texts, so later tests do not use this
        // one.
        QLocale::setDefault(QLocale::c());
        const int needed = grid->sizeHintForIndex(window.model()->index(0, 1)).width();
        QVERIFY2(needed <= grid->columnWidth(1),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed).arg(grid->columnWidth(1))));
        // Only the en_US row is expected to take width beyond the designed 97 pixels for the Time
        // column.
        QCOMPARE(grid->columnWidth(1) > 97, widened);
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += grid->columnWidth(c);
        // Any width the Time column gains comes from other columns, so the four columns still fit
        // the viewport; with no widening they keep the designed sum of 453.
        QVERIFY(total <= grid->viewport()->width());
        if (!widened)
            QCOMPARE(total, 113 + 97 + 139 + 104);
        // Nothing given away was needed: every header shows whole, and the date where its
        // column gave width.
        for (int c = 0; c < 4; ++c)
            QVERIFY(grid->horizontalHeader()->sectionSizeHint(c) <= grid->columnWidth(c));
        // When the Date column gave up width, its date text must still fit what is left.
        if (grid->columnWidth(0) < 113)
            QVERIFY(grid->sizeHintForIndex(window.model()->index(0, 0)).width() <=
                    grid->columnWidth(0));
    }

    // A live log: a grid showing its last row follows each new one; scrolled up, it stays.
    void gridFollowsNewRowsOnlyFromTheBottom()
    {
        SampledLog log;
        LogWindow window(1, &log.log);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar *bar = window.grid()->verticalScrollBar();
        // Sixty samples are more than the grid shows at once, and processEvents lets the grid
        // scroll before the scroll bar is checked.
        for (int i = 0; i < 60; ++i)
            log.sample();
        QCoreApplication::processEvents();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        const QModelIndex last = window.model()->index(window.model()->rowCount() - 1, 0);
        QVERIFY(
            window.grid()->viewport()->rect().contains(window.grid()->visualRect(last).center()));

        // Scrolled to the top, the grid no longer follows: a new sample leaves the scroll bar at
        // 0.
        bar->setValue(0);
        log.sample();
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
    }

    void closingOnlyHides()
    {
        SampledLog log;
        log.sample();
        log.sample();
        QWidget mainWindow;
        // The QPointer turns null if the window is deleted, so the checks after close() show that
        // it survives.
        QPointer<LogWindow> window = new LogWindow(2, &log.log, &mainWindow);
        QVERIFY(window->isWindow());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        QVERIFY(window->close());
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        // Closing leaves the log untouched: header, two samples and the empty row, with sample 2's
        // humidity in table cell(3, 2).
        QCOMPARE(log.table.rowCount(), 4);
        QCOMPARE(log.table.cell(3, 2), QStringLiteral("2"));
        window->show();
        QCOMPARE(window->model()->rowCount(), 3);
        QCOMPARE(window->model()->data(window->model()->index(1, 3)).toString(),
                 QStringLiteral("2"));
    }
};

// Unlike the alarm tests, this test needs a full QApplication because it creates and shows
// widgets.
QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
