#pragma once

#include "core/workprogress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

namespace talvent
{

// Runs one long piece of file work without freezing the window: ticks, readings and samples go
// on meanwhile. Once the work has taken half a second a window-modal progress dialog shows what
// it is doing, how many rows or pages are done, and a Cancel button; Cancel makes the work's
// progress answer false, and the work stops leaving its target as it was.
class LongWork
{
public:
    // what: "Saving "log.log"" and the like; unit: "rows" or "pages".
    LongWork(QWidget *parent, QString what, QString unit);
    ~LongWork();
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    // Runs the work on a worker thread and returns when it has ended, the events of this thread
    // flowing meanwhile; what the work threw (AppError, WorkCancelled) is thrown here. The work
    // must not touch widgets or anything this thread changes.
    void runOnWorker(const std::function<void(const WorkProgress &)> &work);

    // The progress for work that runs on this thread (a load, a printout): each report lets the
    // pending events through and updates the dialog.
    WorkProgress here();

    bool cancelled() const { return m_cancelled.load(); }

    // How long work runs before the dialog shows; tests set 0.
    static int showAfterMs;
    // The dialog's objectName, for tests that press its Cancel.
    static const char *const DialogName;

private:
    bool report(qint64 done, qint64 total);
    void update();

    QWidget *m_parent;
    QString m_what;
    QString m_unit;
    QElapsedTimer m_started;
    QElapsedTimer m_lastEvents;
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancelled{false};
    QPointer<QProgressDialog> m_dialog;
};

} // namespace talvent
