#pragma once

#include "core/workprogress.h"
#include "historyfetcher.h"
#include "store/historycsv.h"

#include <QMainWindow>
#include <QString>
#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QDialog;
class QFileDialog;
class QLabel;
class QTableWidget;
class QTimer;

namespace talvent
{

class HistoryPlot;

// A station's history over a chosen range: the last day, week, month or year, or from one
// date to another. Non-modal and one per station; reads the store on a thread of its own and
// shows what went wrong on its own page, never in a box.
class HistoryWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum Span { LastDay, LastWeek, LastMonth, LastYear, Dates };
    Q_ENUM(Span)

    HistoryWindow(int station, const QString &storePath, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    int station() const { return m_station; }
    // Shows the span that ends at the current minute, or the picked dates for Dates.
    void showSpan(Span span);
    // Shows [fromMs, toMs) as if panned or zoomed there.
    void showRange(qint64 fromMs, qint64 toMs);
    qint64 fromMs() const;
    qint64 toMs() const;
    // The last view drawn, and its summary as the table shows it.
    const HistoryView &view() const;
    QTableWidget *summaryTable() const { return m_summary; }
    // The range's alarm events: time, what, value.
    QTableWidget *alarmTable() const { return m_alarms; }
    HistoryPlot *plot() const { return m_plot; }
    // The window's own message place.
    QString message() const;

    // The shown range written out; false with the reason in message() when it failed.
    bool exportCsv(const QString &path, const CsvFormat &format);
    bool exportXlsx(const QString &path);
    // The plots as PNG or PDF, after the file name's suffix.
    bool savePlots(const QString &path);
    // Puts a saved log file's rows into this station's history; the summary or the reason it
    // failed goes to message().
    bool importLog(const QString &path);
    // Reads the shown range again, as after a new alarm event.
    void refresh() { fetchSoon(); }
    // What the history's cap removed, or why it could not; the view is fetched again.
    void showTrimReport(const QString &text);

    // Runs a dialog; true when it was accepted. Tests answer dialogs here without a person.
    std::function<bool(QDialog *)> runDialog;

Q_SIGNALS:
    // A view was drawn: after showSpan, a zoom or pan, or a resize.
    void viewShown();
    // The "History days" setting was changed here.
    void keepDaysChanged();
    // "Alarms..." was chosen: the station's alarm limits are to be set.
    void alarmsRequested(int station);
    // "Home automation..." was chosen: the program's publishing to a broker is to be set.
    void homeAutomationRequested();

private:
    void buildMenu();
    void fetchSoon();
    void fetch();
    void shown(const HistoryView &view);
    void fillSummary(const HistoryQuery::Summary &summary);
    void fillAlarms(const QList<AlarmEvent> &events);
    void say(const QString &text);
    QString chooseFile(const QString &name, const QString &suffix, const QString &filter);
    void exportCsvCommand();
    void exportXlsxCommand();
    void savePlotsCommand(const QString &suffix);
    void importCommand();
    void keepCommand();
    // Writes the shown range on a worker; false with the reason, or with none when it was
    // cancelled. The outcome goes to the page.
    using RangeWriter = std::function<bool(HistoryQuery &, int station, qint64 fromMs, qint64 toMs,
                                           const WorkProgress &, QString &error)>;
    bool exportRange(const QString &path, const RangeWriter &write);
    // Runs file work on a worker, with a progress dialog past half a second; the work returns
    // its error, empty when it went well, and throws WorkCancelled when told to stop. False on
    // an error or a cancel (then error is empty); false at once while other work runs.
    bool runOnWorker(const QString &what, const QString &unit,
                     const std::function<QString(const WorkProgress &)> &work, QString &error);
    QString rangeText() const;

    int m_station;
    QString m_storePath;
    HistoryFetcher *m_fetcher = nullptr;
    HistoryPlot *m_plot = nullptr;
    QComboBox *m_span = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    QLabel *m_rangeLabel = nullptr;
    QLabel *m_hover = nullptr;
    QLabel *m_message = nullptr;
    QTableWidget *m_summary = nullptr;
    QTableWidget *m_alarms = nullptr;
    QTimer *m_fetchTimer = nullptr;
    quint64 m_waitingFor = 0;
    bool m_busy = false;
    CsvFormat m_csvFormat;
};

} // namespace talvent
