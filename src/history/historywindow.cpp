/*
 * A main window for one station's history: a span chooser with optional dates, the HistoryPlot, a
 * hover line, a summary table, an alarm table and a message line, with a menu of exports, picture
 * saves, log import and retention. A range set by the chooser or the mouse goes through fetchSoon,
 * whose zero-delay single-shot timer collapses bursts into one fetch; fetch asks the
 * HistoryFetcher for the plot's range in its columns and remembers the generation, and shown
 * applies only the view with that generation. Exports and imports run through runOnWorker, one at
 * a time, and report in the message line. Every dialog here is run through the runDialog member.
 */
#include "measurements/plotwidget.h"

#include "historywindow.h"

#include "core/apperror.h"
#include "core/timesource.h"
#include "historyplot.h"
#include "historyxlsx.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "store/historyimport.h"
#include "store/historyretention.h"
#include "widgets/longwork.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace talvent
{

namespace
{

constexpr qint64 MinuteMs = 60000;
constexpr qint64 DayMs = 24 * 60 * MinuteMs;

// Minute-precision local time, as the summary and range label show it.
QString when(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Milliseconds of the date's first local instant.
qint64 startOfDay(const QDate &date)
{
    return date.startOfDay().toMSecsSinceEpoch();
}

} // namespace

HistoryWindow::HistoryWindow(int station, const QString &storePath, QWidget *parent)
    : QMainWindow(parent), m_station(station), m_storePath(storePath)
{
    setObjectName(QStringLiteral("History%1").arg(station));
    // Closing only hides the window; its fetcher, range and data stay for the next showing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(tr("History of Clock %1").arg(station));
    // By default a dialog counts as accepted only when exec() returns Accepted.
    runDialog = [](QDialog *dialog) { return dialog->exec() == QDialog::Accepted; };

    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    auto *choice = new QHBoxLayout;
    m_span = new QComboBox(page);
    m_span->setObjectName(QStringLiteral("HistorySpan"));
    // Each item's index is the Span value showSpan takes; its days table is indexed by the first
    // four.
    m_span->addItems({tr("Last 24 hours"), tr("Last 7 days"), tr("Last 30 days"),
                      tr("Last 365 days"), tr("From – to")});
    m_fromDate = new QDateEdit(page);
    m_fromDate->setObjectName(QStringLiteral("HistoryFrom"));
    m_toDate = new QDateEdit(page);
    m_toDate->setObjectName(QStringLiteral("HistoryTo"));
    // Read through timeSource(), so the default dates follow an installed time source.
    const QDate today = timeSource().now().date();
    for (QDateEdit *edit : {m_fromDate, m_toDate}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
    }
    // Six days back to today inclusive covers seven calendar days.
    m_fromDate->setDate(today.addDays(-6));
    m_toDate->setDate(today);
    m_rangeLabel = new QLabel(page);
    m_rangeLabel->setObjectName(QStringLiteral("HistoryRange"));
    choice->addWidget(new QLabel(tr("Range:"), page));
    choice->addWidget(m_span);
    choice->addSpacing(12);
    choice->addWidget(new QLabel(tr("From"), page));
    choice->addWidget(m_fromDate);
    choice->addWidget(new QLabel(tr("to"), page));
    choice->addWidget(m_toDate);
    choice->addSpacing(12);
    choice->addWidget(m_rangeLabel, 1);
    layout->addLayout(choice);

    m_plot = new HistoryPlot(page);
    layout->addWidget(m_plot, 1);
    m_hover = new QLabel(page);
    m_hover->setObjectName(QStringLiteral("HistoryHover"));
    m_hover->setMinimumHeight(m_hover->fontMetrics().height());
    layout->addWidget(m_hover);

    m_summary = new QTableWidget(2, 5, page);
    m_summary->setObjectName(QStringLiteral("HistorySummary"));
    m_summary->setHorizontalHeaderLabels(
        {tr("Minimum"), tr("at"), tr("Mean"), tr("Maximum"), tr("at")});
    m_summary->setVerticalHeaderLabels({tr("Temperature (°C)"), tr("Humidity (%)")});
    m_summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_summary->setSelectionMode(QAbstractItemView::NoSelection);
    m_summary->setFocusPolicy(Qt::NoFocus);
    m_summary->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_summary->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly its two rows high, whatever the font.
    m_summary->setFixedHeight(m_summary->horizontalHeader()->sizeHint().height() +
                              m_summary->verticalHeader()->length() + 2 * m_summary->frameWidth());
    layout->addWidget(m_summary);

    m_alarms = new QTableWidget(0, 3, page);
    m_alarms->setObjectName(QStringLiteral("HistoryAlarms"));
    m_alarms->setHorizontalHeaderLabels({tr("Alarm at"), tr("What"), tr("Value")});
    m_alarms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_alarms->setSelectionMode(QAbstractItemView::NoSelection);
    m_alarms->setFocusPolicy(Qt::NoFocus);
    m_alarms->verticalHeader()->hide();
    m_alarms->verticalHeader()->setDefaultSectionSize(m_alarms->fontMetrics().height() + 6);
    // The time and value columns as wide as their longest texts, whether or not there are any.
    const QFontMetrics metrics = m_alarms->fontMetrics();
    m_alarms->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_alarms->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_alarms->setColumnWidth(0,
                             metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 24);
    m_alarms->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("-50,0 °C")) + 32);
    // Four events at a glance; more scroll.
    m_alarms->setFixedHeight(m_alarms->horizontalHeader()->sizeHint().height() +
                             4 * m_alarms->verticalHeader()->defaultSectionSize() +
                             2 * m_alarms->frameWidth());
    layout->addWidget(m_alarms);

    m_message = new QLabel(page);
    m_message->setObjectName(QStringLiteral("HistoryMessage"));
    m_message->setWordWrap(true);
    QPalette palette = m_message->palette();
    // Messages are shown in dark red.
    palette.setColor(QPalette::WindowText, QColor(150, 0, 0));
    m_message->setPalette(palette);
    layout->addWidget(m_message);
    setCentralWidget(page);
    buildMenu();
    resize(1000, 700);

    // Owned by the window; its thread stops when the window is destroyed.
    m_fetcher = new HistoryFetcher(storePath, this);
    connect(m_fetcher, &HistoryFetcher::fetched, this, &HistoryWindow::shown);
    m_fetchTimer = new QTimer(this);
    // Each fetchSoon restarts the timer, so a burst of calls within one event loop pass ends in a
    // single fetch.
    m_fetchTimer->setSingleShot(true);
    m_fetchTimer->setInterval(0);
    connect(m_fetchTimer, &QTimer::timeout, this, &HistoryWindow::fetch);
    // A wheel turn or a drag moves the axis many times per frame; the last place is fetched.
    connect(m_plot, &HistoryPlot::rangeChanged, this, &HistoryWindow::fetchSoon);
    connect(m_plot, &HistoryPlot::columnsChanged, this, &HistoryWindow::fetchSoon);
    connect(m_plot, &HistoryPlot::hovered, m_hover, &QLabel::setText);
    // activated fires only on the user's choice, so showSpan's own setCurrentIndex does not come
    // back here.
    connect(m_span, &QComboBox::activated, this, [this](int index) { showSpan(Span(index)); });
    for (QDateEdit *edit : {m_fromDate, m_toDate})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            if (m_span->currentIndex() == Dates)
                showSpan(Dates);
        });
    // The window opens on the last 24 hours, which also asks for the first fetch.
    showSpan(LastDay);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("&History"));
    menu->setObjectName(QStringLiteral("HistoryMenu"));
    // The slot is connected with this as its context, so it goes with the window.
    const auto add = [this, menu](const QString &name, const QString &text, auto slot) {
        QAction *action = menu->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    add(QStringLiteral("ExportCsv"), tr("Export the range as CSV..."),
        [this] { exportCsvCommand(); });
    add(QStringLiteral("ExportXlsx"), tr("Export the range as a spreadsheet (.xlsx)..."),
        [this] { exportXlsxCommand(); });
    add(QStringLiteral("SavePng"), tr("Save the plots as PNG..."),
        [this] { savePlotsCommand(QStringLiteral("png")); });
    add(QStringLiteral("SavePdf"), tr("Save the plots as PDF..."),
        [this] { savePlotsCommand(QStringLiteral("pdf")); });
    menu->addSeparator();
    add(QStringLiteral("ImportLog"), tr("Import a log file..."), [this] { importCommand(); });
    add(QStringLiteral("KeepHistory"), tr("Keep history..."), [this] { keepCommand(); });
    // The window only names its station; the alarms themselves are handled by whoever receives the
    // signal.
    add(QStringLiteral("Alarms"), tr("Alarms..."), [this] { Q_EMIT alarmsRequested(m_station); });
    add(QStringLiteral("HomeAutomation"), tr("Home automation..."),
        [this] { Q_EMIT homeAutomationRequested(); });
    menu->addSeparator();
    add(QStringLiteral("CloseHistory"), tr("Close"), [this] { close(); });
}

void HistoryWindow::showSpan(Span span)
{
    // Keeps the combo in step when the span is set from code.
    m_span->setCurrentIndex(span);
    m_fromDate->setEnabled(span == Dates);
    m_toDate->setEnabled(span == Dates);
    if (span == Dates) {
        QDate from = m_fromDate->date(), to = m_toDate->date();
        // Reversed dates are swapped rather than refused.
        if (to < from)
            std::swap(from, to);
        // The To day is included: the range ends at the start of the next day, so equal dates give
        // one whole day.
        showRange(startOfDay(from), startOfDay(to.addDays(1)));
        return;
    }
    // The range ends after the current minute, so the minute just logged is in it.
    const qint64 now = timeSource().now().toMSecsSinceEpoch();
    // Example: at 10:37:20 the range ends at 10:38:00.
    const qint64 to = (now / MinuteMs + 1) * MinuteMs;
    static constexpr qint64 days[] = {1, 7, 30, 365};
    // Whole 24-hour days counted back from that end.
    showRange(to - days[span] * DayMs, to);
}

void HistoryWindow::showRange(qint64 fromMs, qint64 toMs)
{
    // setRange does not emit rangeChanged, so the fetch is asked for here.
    m_plot->setRange(fromMs, toMs);
    fetchSoon();
}

qint64 HistoryWindow::fromMs() const
{
    return m_plot->fromMs();
}

qint64 HistoryWindow::toMs() const
{
    return m_plot->toMs();
}

const HistoryView &HistoryWindow::view() const
{
    return m_plot->view();
}

void HistoryWindow::fetchSoon()
{
    // The label shows the new range at once; the data follows when fetched.
    m_rangeLabel->setText(rangeText());
    m_fetchTimer->start();
}

void HistoryWindow::fetch()
{
    // Only the answer with this generation is shown; answers to earlier requests are ignored by
    // shown.
    m_waitingFor = m_fetcher->request(m_station, fromMs(), toMs(), m_plot->columns());
}

void HistoryWindow::shown(const HistoryView &view)
{
    // An answer to an older request, or one overtaken by a newer request, is ignored.
    if (view.generation != m_waitingFor)
        return;
    if (!view.error.isEmpty()) {
        say(tr("The history could not be read: %1").arg(view.error));
        // The plot keeps its last view and is only redrawn.
        m_plot->plot()->replot();
        // viewShown is emitted whether the view was read or not.
        Q_EMIT viewShown();
        return;
    }
    // Only an earlier read error is cleared; other messages, such as an export's outcome, stay.
    if (m_message->text().startsWith(tr("The history could not be read")))
        say(QString());
    m_plot->setView(view);
    fillSummary(view.summary);
    fillAlarms(view.alarms);
    Q_EMIT viewShown();
}

void HistoryWindow::fillSummary(const HistoryQuery::Summary &s)
{
    const auto put = [this](int row, int column, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        m_summary->setItem(row, column, item);
    };
    // A range without minutes fills both rows with dashes and one note, replacing any earlier
    // values.
    if (s.count == 0) {
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 5; ++column)
                put(row, column,
                    column == 0 && row == 0 ? tr("no minutes in this range") : QStringLiteral("–"));
        return;
    }
    // Temperatures to a tenth with the mean to hundredths, humidity whole with its mean to a
    // tenth, as the hover text shows them.
    put(0, 0, QString::number(s.tMin.value, 'f', 1));
    put(0, 1, when(s.tMin.atMs));
    put(0, 2, QString::number(s.tMean, 'f', 2));
    put(0, 3, QString::number(s.tMax.value, 'f', 1));
    put(0, 4, when(s.tMax.atMs));
    put(1, 0, QString::number(s.hMin.value, 'f', 0));
    put(1, 1, when(s.hMin.atMs));
    put(1, 2, QString::number(s.hMean, 'f', 1));
    put(1, 3, QString::number(s.hMax.value, 'f', 0));
    put(1, 4, when(s.hMax.atMs));
}

void HistoryWindow::fillAlarms(const QList<AlarmEvent> &events)
{
    // clearContents keeps the headers; the row count is set anew below.
    m_alarms->clearContents();
    if (events.isEmpty()) {
        // One placeholder row says the range has none, rather than an empty table.
        m_alarms->setRowCount(1);
        m_alarms->setItem(0, 0, new QTableWidgetItem(QStringLiteral("–")));
        m_alarms->setItem(0, 1, new QTableWidgetItem(tr("no alarms in this range")));
        m_alarms->setItem(0, 2, new QTableWidgetItem(QStringLiteral("–")));
        return;
    }
    m_alarms->setRowCount(int(events.size()));
    for (int row = 0; row < events.size(); ++row) {
        const AlarmEvent &e = events.at(row);
        m_alarms->setItem(row, 0,
                          new QTableWidgetItem(QDateTime::fromMSecsSinceEpoch(e.atMs).toString(
                              QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        auto *what = new QTableWidgetItem(e.describe());
        // Crossings are shown in red.
        if (e.crossed)
            what->setForeground(QColor(190, 0, 0));
        m_alarms->setItem(row, 1, what);
        m_alarms->setItem(row, 2, new QTableWidgetItem(alarmValueText(e.quantity, e.value)));
    }
}

QString HistoryWindow::rangeText() const
{
    return tr("%1 to %2").arg(when(fromMs()), when(toMs()));
}

QString HistoryWindow::message() const
{
    return m_message->text();
}

void HistoryWindow::say(const QString &text)
{
    m_message->setText(text);
}

QString HistoryWindow::chooseFile(const QString &name, const QString &suffix, const QString &filter)
{
    QFileDialog dialog(this);
    dialog.setObjectName(name);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilter(filter);
    // An empty path means cancelled or nothing chosen; callers then do nothing.
    if (!runDialog(&dialog) || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void HistoryWindow::exportCsvCommand()
{
    QDialog options(this);
    options.setObjectName(QStringLiteral("CsvOptions"));
    options.setWindowTitle(tr("Export as CSV"));
    auto *form = new QFormLayout(&options);
    auto *separator = new QComboBox(&options);
    separator->setObjectName(QStringLiteral("CsvSeparator"));
    separator->addItems({QStringLiteral(","), QStringLiteral(";")});
    // The last accepted format is offered again.
    separator->setCurrentText(QString(m_csvFormat.separator));
    auto *decimal = new QComboBox(&options);
    decimal->setObjectName(QStringLiteral("CsvDecimal"));
    decimal->addItems({QStringLiteral("."), QStringLiteral(",")});
    decimal->setCurrentText(QString(m_csvFormat.decimal));
    form->addRow(tr("Field separator"), separator);
    form->addRow(tr("Decimal mark"), decimal);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &options);
    connect(buttons, &QDialogButtonBox::accepted, &options, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &options, &QDialog::reject);
    form->addRow(buttons);
    if (!runDialog(&options))
        return;
    // Each combo item is one character, so the first character is the choice.
    const CsvFormat format{separator->currentText().at(0), decimal->currentText().at(0)};
    // The same character for both would split every number into two fields, so the pair is refused
    // before a file is chosen.
    if (format.separator == format.decimal) {
        say(tr("The field separator and the decimal mark must differ."));
        return;
    }
    // Stored only after the check, so the next dialog offers the last valid pair.
    m_csvFormat = format;
    const QString path = chooseFile(QStringLiteral("HistoryCsvDialog"), QStringLiteral("csv"),
                                    tr("CSV files (*.csv)"));
    if (!path.isEmpty())
        exportCsv(path, format);
}

bool HistoryWindow::runOnWorker(const QString &what, const QString &unit,
                                const std::function<QString(const WorkProgress &)> &work,
                                QString &error)
{
    error.clear();
    // A second long job is refused while one is running, with error left empty.
    if (m_busy)
        return false;
    m_busy = true;
    LongWork longWork(this, what, unit);
    bool cancelled = false;
    try {
        // The text that work returns is its error; empty means success.
        longWork.runOnWorker([&](const WorkProgress &progress) { error = work(progress); });
    } catch (const WorkCancelled &) {
        // A cancelled job reports no error, so false with an empty error means cancelled.
        cancelled = true;
        error.clear();
    } catch (const AppError &e) {
        // An AppError thrown by the work becomes its message.
        error = e.message();
    }
    m_busy = false;
    return !cancelled && error.isEmpty();
}

bool HistoryWindow::exportRange(const QString &path, const RangeWriter &write)
{
    // The range, store path and station are copied now; the worker uses only these copies.
    const qint64 from = fromMs(), to = toMs();
    const QString storePath = m_storePath;
    const int station = m_station;
    QString error;
    const bool ok = runOnWorker(
        tr("Exporting \"%1\"").arg(QFileInfo(path).fileName()), tr("minutes"),
        [=](const WorkProgress &progress) {
            // Each export opens a query of its own, apart from the fetcher's.
            HistoryQuery query(storePath);
            if (!query.open())
                return query.lastError();
            QString failed;
            // A writer that fails without saying why was stopped by its progress, and counts as
            // cancelled.
            if (!write(query, station, from, to, progress, failed) && failed.isEmpty())
                throw WorkCancelled();
            return failed;
        },
        error);
    // Success, cancellation and failure each get their own message, told apart by ok and by
    // whether error is empty.
    say(ok                ? tr("The range was exported to %1.").arg(path)
        : error.isEmpty() ? tr("The export to %1 was cancelled; the file is as it was.").arg(path)
                          : tr("The range could not be exported to %1: %2").arg(path, error));
    return ok;
}

bool HistoryWindow::exportCsv(const QString &path, const CsvFormat &format)
{
    return exportRange(path, [path, format](HistoryQuery &query, int station, qint64 from,
                                            qint64 to, const WorkProgress &progress,
                                            QString &error) {
        // QSaveFile replaces the target only on commit and discards uncommitted output, so a
        // failed or cancelled export leaves the old file.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        // writeHistoryCsv sets error when it fails for a reason; false without one is read by
        // exportRange as cancelled.
        if (!writeHistoryCsv(query, station, from, to, format, &file, &error, progress))
            return false;
        if (!file.commit())
            error = file.errorString();
        return error.isEmpty();
    });
}

void HistoryWindow::exportXlsxCommand()
{
    const QString path = chooseFile(QStringLiteral("HistoryXlsxDialog"), QStringLiteral("xlsx"),
                                    tr("Excel workbooks (*.xlsx)"));
    if (!path.isEmpty())
        exportXlsx(path);
}

bool HistoryWindow::exportXlsx(const QString &path)
{
    return exportRange(path, [path](HistoryQuery &query, int station, qint64 from, qint64 to,
                                    const WorkProgress &progress, QString &error) {
        return writeHistoryXlsx(query, station, from, to, path, progress, &error);
    });
}

void HistoryWindow::importCommand()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("HistoryImportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Log files (*.log)"), tr("All files (*)")});
    if (runDialog(&dialog) && !dialog.selectedFiles().isEmpty())
        importLog(dialog.selectedFiles().constFirst());
}

bool HistoryWindow::importLog(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Filled by the first job on the worker and read here after runOnWorker returns.
    RowPatternScan scan;
    QString error;
    const bool read = runOnWorker(
        tr("Reading \"%1\"").arg(name), tr("rows"),
        [&scan, path](const WorkProgress &progress) {
            scan = findRowPatterns(path, progress);
            if (scan.cancelled)
                throw WorkCancelled();
            return scan.error;
        },
        error);
    if (!read) {
        say(error.isEmpty()
                ? tr("The import of %1 was cancelled; the history is as it was.").arg(path)
                : tr("%1 could not be imported: %2").arg(path, error));
        return false;
    }
    // A successful scan is taken to offer at least one pattern; with just one, it is used without
    // asking.
    RowPattern pattern = scan.fitting.constFirst();
    if (scan.fitting.size() > 1) {
        // Dates like 01.02.2021 read either way: only the person who logged them knows.
        QDialog choose(this);
        choose.setObjectName(QStringLiteral("ImportPattern"));
        choose.setWindowTitle(tr("Import log file"));
        auto *form = new QVBoxLayout(&choose);
        auto *question = new QLabel(
            tr("The dates in %1 can be read in more than one way. How were they written?")
                .arg(name),
            &choose);
        question->setWordWrap(true);
        form->addWidget(question);
        auto *patterns = new QComboBox(&choose);
        patterns->setObjectName(QStringLiteral("ImportPatterns"));
        for (const RowPattern &fitting : std::as_const(scan.fitting))
            patterns->addItem(fitting.label);
        form->addWidget(patterns);
        auto *buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choose);
        connect(buttons, &QDialogButtonBox::accepted, &choose, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &choose, &QDialog::reject);
        form->addWidget(buttons);
        if (!runDialog(&choose)) {
            say(tr("The import of %1 was cancelled; the history is as it was.").arg(path));
            return false;
        }
        // currentIndex is -1 only for an empty combo; max keeps the index from going negative.
        pattern = scan.fitting.at(std::max(0, patterns->currentIndex()));
    }
    HistoryImport result;
    const QString storePath = m_storePath;
    const int station = m_station;
    const bool imported = runOnWorker(
        tr("Importing \"%1\"").arg(name), tr("rows"),
        [&result, storePath, station, path, pattern](const WorkProgress &progress) {
            result = importLogFile(storePath, station, path, pattern, progress);
            if (result.cancelled)
                throw WorkCancelled();
            return result.error;
        },
        error);
    // The counts come from importLogFile's result, filled on the worker by reference.
    if (imported)
        say(tr("%1 imported into the history of Clock %2: %3 rows imported, %4 skipped (already "
               "in the history), %5 unreadable.")
                .arg(path)
                .arg(station)
                .arg(result.imported)
                .arg(result.skipped)
                .arg(result.unreadable));
    else
        say(error.isEmpty()
                ? tr("The import of %1 was cancelled; the history is as it was.").arg(path)
                : tr("%1 could not be imported: %2; the history is as it was.").arg(path, error));
    // Fetched again whether or not the import went through, so the plot shows what the store now
    // holds.
    fetchSoon();
    return imported;
}

void HistoryWindow::keepCommand()
{
    QString text;
    try {
        // A setting that cannot be read counts as empty text, and daysFromText gives its value for
        // that.
        ReadSetting(SettingsKey, settingnames::historyDays(), text);
    } catch (const AppError &) {
        text.clear();
    }
    const int before = HistoryRetention::daysFromText(text);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("KeepHistoryDialog"));
    dialog.setWindowTitle(tr("Keep history"));
    auto *form = new QFormLayout(&dialog);
    auto *days = new QSpinBox(&dialog);
    days->setObjectName(QStringLiteral("KeepDays"));
    // 0 shows as everything: nothing is removed.
    days->setRange(0, 36500);
    days->setSpecialValueText(tr("everything"));
    days->setSuffix(tr(" days"));
    days->setValue(before);
    auto *note = new QLabel(tr("Minutes older than this are removed from the history of both "
                               "clocks, soon and then once a day."),
                            &dialog);
    note->setWordWrap(true);
    form->addRow(tr("Keep the last"), days);
    form->addRow(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Nothing is stored when the dialog is cancelled or the value is unchanged.
    if (!runDialog(&dialog) || days->value() == before)
        return;
    try {
        WriteSetting(SettingsKey, settingnames::historyDays(), QString::number(days->value()));
    } catch (const AppError &e) {
        say(tr("The history's cap could not be stored: %1").arg(e.message()));
        return;
    }
    say(days->value() == 0
            ? tr("The whole history is kept.")
            : tr("The history keeps the last %1 days; older minutes go soon.").arg(days->value()));
    // The window itself removes nothing; it stores the number and emits keepDaysChanged.
    Q_EMIT keepDaysChanged();
}

void HistoryWindow::showTrimReport(const QString &text)
{
    say(text);
    // A trim may have removed minutes in view, so the range is read again.
    fetchSoon();
}

void HistoryWindow::savePlotsCommand(const QString &suffix)
{
    // The suffix picks both the dialog's object name and its file filter.
    const QString path = chooseFile(
        suffix == QLatin1String("png") ? QStringLiteral("HistoryPngDialog")
                                       : QStringLiteral("HistoryPdfDialog"),
        suffix,
        suffix == QLatin1String("png") ? tr("PNG pictures (*.png)") : tr("PDF documents (*.pdf)"));
    if (!path.isEmpty())
        savePlots(path);
}

bool HistoryWindow::savePlots(const QString &path)
{
    // QCustomPlot writes straight to a name: it draws into a scratch file, and the target is
    // replaced by it whole, so a failed save leaves an older picture as it was.
    const QString scratch = path + QStringLiteral(".part");
    QCustomPlot *plot = m_plot->plot();
    // PDF only when the path ends in .pdf, in any letter case; anything else is saved as PNG.
    const bool pdf =
        QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    QString error;
    if (!(pdf ? plot->savePdf(scratch) : plot->savePng(scratch))) {
        error = tr("the picture could not be drawn into %1").arg(scratch);
    } else {
        QFile drawn(scratch);
        // Copying through QSaveFile makes the replacement whole: the target changes only on
        // commit.
        QSaveFile target(path);
        if (!drawn.open(QIODevice::ReadOnly))
            error = drawn.errorString();
        else if (!target.open(QIODevice::WriteOnly) || target.write(drawn.readAll()) < 0 ||
                 !target.commit())
            error = target.errorString();
    }
    // The scratch file is removed whether or not the save worked.
    QFile::remove(scratch);
    say(error.isEmpty() ? tr("The plots were saved to %1.").arg(path)
                        : tr("The plots could not be saved to %1: %2").arg(path, error));
    return error.isEmpty();
}

} // namespace talvent
