/*
 * Keeps the history within a day cap by running HistoryTrim on a worker thread and reporting back
 * on this object's thread. Two single-shot timers call trimNow(): m_due after start and after a
 * cap change, and m_daily, re-armed at each trim. Only one worker runs at a time. It shares a Job
 * with this object for the stop flag and the report. A trim asked for while one runs is noted in
 * m_again and started from finished().
 */
#include "historyretention.h"

#include "core/timesource.h"
#include "historygate.h"

#include <QDateTime>
#include <QThread>
#include <atomic>

namespace talvent
{

// Shared with the worker lambda, so it lives until both sides let go; stop is atomic because this
// thread sets it while the worker reads it.
struct HistoryRetention::Job {
    std::atomic<bool> stop{false};
    int days = 0;
    TrimReport report;
};

HistoryRetention::HistoryRetention(const QString &storePath, std::function<int()> days,
                                   const Delays &delays, QObject *parent)
    : QObject(parent), m_path(storePath), m_days(std::move(days)), m_delays(delays)
{
    m_due.setSingleShot(true);
    m_daily.setSingleShot(true);
    m_daily.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_due, &QTimer::timeout, this, &HistoryRetention::trimNow);
    connect(&m_daily, &QTimer::timeout, this, &HistoryRetention::trimNow);
    m_due.start(m_delays.afterStartMs);
}

HistoryRetention::~HistoryRetention()
{
    if (!m_worker)
        return;
    // wake() rouses a trim waiting for queries to end, so it sees stop instead of waiting on.
    m_job->stop = true;
    HistoryGate::instance().wake();
    m_worker->wait();
    delete m_worker;
}

int HistoryRetention::daysFromText(const QString &text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    // " 30 " gives 30; "0", "-5", "abc" and an empty text give 0.
    return ok && days > 0 ? days : 0;
}

QString HistoryRetention::describe(int days, const TrimReport &report)
{
    if (days <= 0)
        return QStringLiteral("The whole history is kept.");
    if (!report.ok)
        return QStringLiteral("The history older than %1 days could not be removed: %2")
            .arg(days)
            .arg(report.error);
    const QString before = QDateTime::fromMSecsSinceEpoch(report.keptFromMs)
                               .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (report.minutes == 0 && !report.stopped)
        return QStringLiteral("Nothing was logged before %1.").arg(before);
    return QStringLiteral("Removed %1 minutes logged before %2%3")
        .arg(report.minutes)
        .arg(before,
             report.stopped ? QStringLiteral("; the rest follows later.") : QStringLiteral("."));
}

void HistoryRetention::daysChanged()
{
    // Restarting the timer pushes the trim back on every change, so quick edits lead to one trim.
    m_due.start(m_delays.afterChangeMs);
}

void HistoryRetention::trimNow()
{
    m_due.stop();
    // The running trim keeps going; another one starts from finished().
    if (m_worker) {
        m_again = true;
        return;
    }
    // The next daily trim counts from this one.
    m_daily.start(m_delays.everyMs);
    const int days = m_days ? m_days() : 0;
    if (days <= 0) {
        Q_EMIT trimmed(0, TrimReport());
        return;
    }
    // The product is widened to qint64: 30 days is 2,592,000,000 ms, beyond int.
    const qint64 cutoff = timeSource().now().toMSecsSinceEpoch() - qint64(days) * 86400000;
    auto job = std::make_shared<Job>();
    job->days = days;
    m_job = job;
    // Station 0 makes trimBefore go over every station.
    m_worker = QThread::create([job, path = m_path, cutoff] {
        HistoryTrim trim(path);
        if (!trim.open()) {
            job->report.ok = false;
            job->report.error = trim.lastError();
            return;
        }
        TrimControl control;
        control.stop = [job] { return job->stop.load(); };
        job->report = trim.trimBefore(0, cutoff, control);
    });
    m_worker->setObjectName(QStringLiteral("HistoryTrim"));
    // finished is emitted on the worker thread; the connection delivers it to this object's
    // thread.
    connect(m_worker, &QThread::finished, this, &HistoryRetention::finished);
    Q_EMIT trimStarted(days);
    m_worker->start(QThread::LowPriority);
}

void HistoryRetention::finished()
{
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    // m_job is cleared before trimNow() may set a new one, and this copy keeps the report alive
    // for the signal.
    const std::shared_ptr<Job> job = std::move(m_job);
    Q_EMIT trimmed(job->days, job->report);
    if (m_again) {
        m_again = false;
        trimNow();
    }
}

} // namespace talvent
