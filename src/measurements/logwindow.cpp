/*
 * Builds a station's log window. The constructor sets the caption, size and window flags from the
 * station's look and connects the StationLog's signals to the model. The grid and the clear button
 * are made only on the first buildControls, which setVisible, grid() and clearButton() all call. A
 * table reset resets the model, and its modelReset applies the column widths again. The Time
 * column is widened to fit the locale's longest time, and the width is taken back from the other
 * columns.
 */
#include "logwindow.h"

#include "core/handler.h"
#include "core/notices.h"
#include "core/regional.h"
#include "logtable.h"
#include "logtablemodel.h"
#include "stationlog.h"
#include "widgets/vrshadowbutton.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <numeric>
#include <utility>
#include <vector>

namespace talvent
{

namespace
{

// Everything that differs between the two stations' windows; the geometries are pixels inside the
// window.
struct WindowLook {
    QString name;
    QString caption;
    QSize size;
    bool resizable;
    QString gridName;
    QRect gridGeometry;
    QRect buttonGeometry;
};

// Any station other than 1 gets the second look.
WindowLook lookOf(int station)
{
    if (station == 1)
        return {QStringLiteral("Form1"), QStringLiteral("Log"), QSize(497, 682),       false,
                QStringLiteral("Grid"),  QRect(8, 8, 481, 625), QRect(8, 639, 486, 41)};
    return {QStringLiteral("Form2"), QStringLiteral("Log 1"), QSize(494, 681),       true,
            QStringLiteral("Grid1"), QRect(8, 3, 481, 625),   QRect(8, 634, 486, 41)};
}

QFont tahoma(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Used both for data rows and for the header's height, so header and rows line up.
constexpr int kRowHeight = 25;
const QColor kMaroon(128, 0, 0);

} // namespace

LogWindow::LogWindow(int station, StationLog *log, QWidget *parent)
    : QWidget(parent), m_station(station), m_log(log), m_table(&log->table()),
      m_model(new LogTableModel(m_table, this))
{
    const WindowLook look = lookOf(station);
    setObjectName(look.name);
    setWindowTitle(look.caption);
    if (look.resizable) {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        resize(look.size);
    } else {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        setFixedSize(look.size);
    }
    setFont(tahoma(11));
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, windowPalette.color(QPalette::Button));
    setPalette(windowPalette);
    // The window is centred on the primary screen; with no screen it stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // A loaded file may bring other widths.
    connect(m_model, &QAbstractItemModel::modelReset, this, &LogWindow::applyColumnWidths);
    // Example: the table held the header and one empty row (model rows 1). Appending fills row 1
    // and adds row 2. Each cellChanged on row 1 emits dataChanged, and then rowsAppended inserts
    // model row 1 for the new empty row.
    connect(m_log, &StationLog::sampleAppended, m_model, [this](const LogSample &, int row) {
        for (int c = 0; c < m_table->columnCount(); ++c)
            m_model->cellChanged(c, row);
        m_model->rowsAppended();
    });
    connect(m_log, &StationLog::tableReset, m_model, &LogTableModel::reset);
}

LogWindow::~LogWindow() = default;

QTableView *LogWindow::grid()
{
    buildControls();
    return m_grid;
}

VrShadowButton *LogWindow::clearButton()
{
    buildControls();
    return m_clearButton;
}

void LogWindow::setVisible(bool visible)
{
    // Built before showing, so the first paint already has the grid.
    if (visible)
        buildControls();
    QWidget::setVisible(visible);
}

void LogWindow::buildControls()
{
    if (m_grid)
        return;
    const WindowLook look = lookOf(m_station);
    m_grid = new QTableView(this);
    m_clearButton = new VrShadowButton(this);

    // The controls keep their place and size when the window is resized: no layout.
    m_grid->setObjectName(look.gridName);
    m_grid->setGeometry(look.gridGeometry);
    // The header's sections come from the model, so the model is set before applyColumnWidths
    // sizes them.
    m_grid->setModel(m_model);
    m_grid->setFont(tahoma(19));
    QPalette gridPalette = m_grid->palette();
    gridPalette.setColor(QPalette::Text, gridPalette.color(QPalette::WindowText));
    m_grid->setPalette(gridPalette);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // With no horizontal bar, every column must fit the grid's width, which applyColumnWidths
    // keeps.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    m_grid->setShowGrid(true);
    m_grid->setWordWrap(false);
    m_grid->setCornerButtonEnabled(false);

    QHeaderView *rows = m_grid->verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowHeight);

    QHeaderView *header = m_grid->horizontalHeader();
    header->setFont(tahoma(15, true));
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::ButtonText, kMaroon);
    header->setPalette(headerPalette);
    header->setFixedHeight(kRowHeight);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    applyColumnWidths();

    // A grid that shows its last row follows the rows that come; one scrolled up stays put.
    QScrollBar *bar = m_grid->verticalScrollBar();
    // Follow mode holds only while the bar sits at its maximum; any scroll up turns it off.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_followRows = value == bar->maximum(); });
    // New rows raise the maximum without moving the value; jumping to it sets the value back at
    // the maximum, so following goes on.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followRows)
            bar->setValue(maximum);
    });

    m_clearButton->setObjectName(QStringLiteral("VrShadowButton1"));
    m_clearButton->setGeometry(look.buttonGeometry);
    m_clearButton->setText(QStringLiteral("Clear log "));
    m_clearButton->setFont(tahoma(16));
    m_clearButton->setTextColor(Qt::white);
    m_clearButton->setToolTip(QStringLiteral("Clear log file"));
    connect(m_clearButton, &QPushButton::clicked, this,
            [this] { runHandler([this] { VrShadowButton1Click(); }); });
}

void LogWindow::applyColumnWidths()
{
    // modelReset can arrive before the grid exists; the widths are applied when it is built.
    if (!m_table || !m_grid)
        return;
    std::vector<int> widths;
    for (int c = 0; c < m_table->columnCount(); ++c)
        widths.push_back(m_table->columnWidth(c));
    // A 12-hour time ("12:58:58 PM") does not fit the Time column's 97 pixels: that column
    // takes what it needs from the grid's unused width, then from what the Date column does not
    // need (such locales write short dates), then from the Temperature and Humidity columns
    // down to their headers; so nothing is cut and the grid keeps its width.
    if (widths.size() > 3) {
        const QFontMetrics metrics(m_grid->font());
        const int margins =
            2 * (m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1) +
            1;
        // Each hour is measured at the same minute and second, so the widest hour and its
        // day-period text count.
        int widestTime = 0;
        for (int hour = 0; hour < 24; ++hour)
            widestTime =
                std::max(widestTime, metrics.horizontalAdvance(longTimeText(QTime(hour, 58, 58))));
        // Example: widest time 110, margins 5 and Time width 97 give extra 18.
        int extra = widestTime + margins - widths[1];
        if (extra > 0) {
            int widestDate = 0;
            // Dates are measured with "." for "/", as the log stores them.
            for (const QDate &date : {QDate(2028, 12, 28), QDate(2028, 9, 29), QDate(2028, 2, 22)})
                widestDate = std::max(
                    widestDate, metrics.horizontalAdvance(shortDateText(date).replace(u'/', u'.')));
            const int used = std::accumulate(widths.begin(), widths.end(), 0);
            // The scroll bar's width is kept free, since the bar appears as rows come.
            const int available = m_grid->width() - 2 * m_grid->frameWidth() -
                                  m_grid->verticalScrollBar()->sizeHint().width();
            widths[1] += extra;
            // Time grows by all of extra; free width pays first. Example: available 470 and used
            // 460 pay 10, leaving 8 to take from others.
            extra -= std::clamp(available - used, 0, extra);
            const QHeaderView *header = m_grid->horizontalHeader();
            const std::pair<int, int> givers[] = {{0, widestDate + margins},
                                                  {2, header->sectionSizeHint(2)},
                                                  {3, header->sectionSizeHint(3)}};
            for (const auto &[column, least] : givers) {
                // Each column gives at most its width above its floor and no more than what is
                // left, Date first. Example: Date at 120 with a floor of 95 gives all 8, and the
                // others give nothing. If every column is at its floor, the columns are wider than
                // the grid.
                const int given = std::clamp(widths[size_t(column)] - least, 0, extra);
                widths[size_t(column)] -= given;
                extra -= given;
            }
        }
    }
    for (int c = 0; c < int(widths.size()); ++c)
        m_grid->setColumnWidth(c, widths[size_t(c)]);
}

void LogWindow::VrShadowButton1Click()
{
    // With nothing unsaved the log is cleared without asking; any answer but Discard keeps it.
    const int unsaved = m_log->unsavedMinutes();
    if (unsaved > 0) {
        const auto answer = notices().ask(
            windowTitle(),
            QStringLiteral("The log holds %1 logged minute(s) that are in no file yet. Clear them "
                           "all the same?")
                .arg(unsaved),
            {NoticeSink::Answer::Discard, NoticeSink::Answer::Cancel});
        if (answer != NoticeSink::Answer::Discard)
            return;
    }
    // clear emits tableReset, which resets the model and so applies the widths again.
    m_log->clear();
}

} // namespace talvent
