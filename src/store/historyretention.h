#pragma once

#include "historytrim.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QThread;

namespace talvent
{

// When HistoryRetention trims.
struct RetentionDelays {
    int afterStartMs = 15000; // the first trim, once start-up is well over
    int afterChangeMs = 2000; // a changed cap, once the typing is over
    int everyMs = 86400000;   // then again
};

// Caps the history at a number of days: a while after the program starts, then once a day,
// and soon after the cap changes, it removes the minutes older than that many days before now
// (whole hours kept; see HistoryTrim) on a worker thread, and says what it removed. A cap of
// 0 keeps everything. Lives on the GUI thread.
class HistoryRetention : public QObject
{
    Q_OBJECT
public:
    using Delays = RetentionDelays;

    // days gives the cap each time a trim is due, on this thread: the "History days" setting
    // read through daysFromText(). The first trim is due afterStartMs from now.
    HistoryRetention(const QString &storePath, std::function<int()> days,
                     const Delays &delays = Delays(), QObject *parent = nullptr);
    // Stops a running trim after its current transaction and waits for that.
    ~HistoryRetention() override;

    // The setting's text as a cap: a whole number of days, 0 (keep everything) for anything
    // else, a missing value included.
    static int daysFromText(const QString &text);
    // One line for the History window's page on a trim with a cap of days, e.g. "Removed 43200
    // minutes logged before 13.11.2026 15:00." or why nothing could be removed.
    static QString describe(int days, const TrimReport &report);

    bool isTrimming() const { return m_worker != nullptr; }

public Q_SLOTS:
    // The cap was changed: a trim follows afterChangeMs later.
    void daysChanged();
    // Trims now, or right after a trim that is running.
    void trimNow();

Q_SIGNALS:
    void trimStarted(int days);
    // A trim ended: what it removed, or why it failed. With a cap of 0 nothing ran, and the
    // report is empty.
    void trimmed(int days, const talvent::TrimReport &report);

private:
    struct Job;
    void finished();

    QString m_path;
    std::function<int()> m_days;
    Delays m_delays;
    QTimer m_due;
    QTimer m_daily;
    QThread *m_worker = nullptr;
    std::shared_ptr<Job> m_job;
    bool m_again = false;
};

} // namespace talvent
