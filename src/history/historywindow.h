#pragma once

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
    HistoryPlot *plot() const { return m_plot; }
    // The window's own message place.
    QString message() const;

    // The shown range written out; false with the reason in message() when it failed.
    bool exportCsv(const QString &path, const CsvFormat &format);
    // The plots as PNG or PDF, after the file name's suffix.
    bool savePlots(const QString &path);

    // Runs a dialog; true when it was accepted. Tests answer dialogs here without a person.
    std::function<bool(QDialog *)> runDialog;

Q_SIGNALS:
    // A view was drawn: after showSpan, a zoom or pan, or a resize.
    void viewShown();

private:
    void buildMenu();
    void fetchSoon();
    void fetch();
    void shown(const HistoryView &view);
    void fillSummary(const HistoryQuery::Summary &summary);
    void say(const QString &text);
    QString chooseFile(const QString &name, const QString &suffix, const QString &filter);
    void exportCsvCommand();
    void savePlotsCommand(const QString &suffix);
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
    QTimer *m_fetchTimer = nullptr;
    quint64 m_waitingFor = 0;
    CsvFormat m_csvFormat;
};

} // namespace talvent
