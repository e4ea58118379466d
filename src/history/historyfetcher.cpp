/*
 * Runs history queries for one store on a QThread of its own and hands each result back to the
 * fetcher's thread. request() stamps each HistoryView with a rising generation kept in the shared
 * atomic m_newest and emits runRequested, which the Worker on that thread answers through run(). A
 * view is checked against m_newest before the query, after it and again on arrival, so only the
 * most recent request reaches fetched(). The worker keeps its query and alarm log open between
 * requests and drops them after a failure.
 */
#include "historyfetcher.h"

#include <QElapsedTimer>
#include <memory>

namespace talvent
{

class HistoryFetcher::Worker : public QObject
{
public:
    Worker(const QString &path, std::atomic<quint64> &newest) : m_path(path), m_newest(newest) {}

    HistoryView run(HistoryView view)
    {
        // Checked before anything is opened or read, so requests queued behind a newer one cost
        // almost nothing.
        if (view.generation != m_newest.load())
            return view; // overtaken: the caller drops it
        QElapsedTimer took;
        took.start();
        // The query is opened on first use and kept for later requests; a failed open is not kept,
        // so the next request tries again.
        if (!m_query) {
            m_query = std::make_unique<HistoryQuery>(m_path);
            if (!m_query->open()) {
                view.error = m_query->lastError();
                m_query.reset();
                return view;
            }
        }
        // Where a column spans an hour or more, its edges move to whole hours: such buckets
        // come from the hourly summaries alone, without reading a single minute.
        qint64 from = view.fromMs, to = view.toMs;
        int count = view.columns;
        constexpr qint64 HourMs = 3600000;
        // Example: 10 hours in 4 columns gives first 0, hours 10, perBucket 3 and count 4, so the
        // buckets run to 12 hours, past toMs; bucketsToMs records that end.
        if ((to - from) / HourMs >= view.columns) {
            // Floor division for times before the epoch: for from = -1 ms the quotient is 0 and
            // the remainder negative, so first becomes -1.
            const qint64 first = from / HourMs - (from % HourMs < 0);
            const qint64 hours = (to + HourMs - 1) / HourMs - first;
            const qint64 perBucket = (hours + view.columns - 1) / view.columns;
            count = int((hours + perBucket - 1) / perBucket);
            from = first * HourMs;
            to = from + count * perBucket * HourMs;
        }
        view.bucketsToMs = to;
        auto buckets = m_query->buckets(view.station, from, to, count);
        // The summary keeps the range as asked, not the widened bucket edges.
        auto summary =
            buckets ? m_query->summary(view.station, view.fromMs, view.toMs) : std::nullopt;
        if (!buckets || !summary) {
            view.error = m_query->lastError();
            // A store that was set aside or replaced meanwhile is opened afresh next time.
            m_query.reset();
        } else {
            view.buckets = std::move(*buckets);
            view.summary = *summary;
            // An alarm log that cannot be read leaves the view's alarms empty without an error,
            // and is opened afresh next time.
            if (!m_alarms)
                m_alarms = std::make_unique<AlarmLog>(m_path);
            auto alarms = m_alarms->events(view.station, view.fromMs, view.toMs);
            if (alarms)
                view.alarms = std::move(*alarms);
            else
                m_alarms.reset();
        }
        view.tookMs = took.elapsed();
        return view;
    }

private:
    QString m_path;
    std::atomic<quint64> &m_newest;
    std::unique_ptr<HistoryQuery> m_query;
    std::unique_ptr<AlarmLog> m_alarms;
};

HistoryFetcher::HistoryFetcher(const QString &storePath, QObject *parent) : QObject(parent)
{
    // Lets HistoryView travel through the queued connections between the two threads.
    qRegisterMetaType<talvent::HistoryView>();
    m_worker = new Worker(storePath, m_newest);
    m_worker->moveToThread(&m_thread);
    // The worker lives on the thread and is deleted there once the thread's event loop ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Runs on the worker's thread; the answer comes back queued to this object's thread.
    connect(this, &HistoryFetcher::runRequested, m_worker, [this](const HistoryView &request) {
        HistoryView view = m_worker->run(request);
        // A request overtaken during the query is dropped here, so no event is posted for it.
        if (view.generation != m_newest.load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, view] {
                // Checked once more on this thread: a request made between posting and delivery
                // still overtakes this answer.
                if (view.generation == m_newest.load())
                    Q_EMIT fetched(view);
            },
            Qt::QueuedConnection);
    });
    m_thread.setObjectName(QStringLiteral("history"));
    m_thread.start();
}

HistoryFetcher::~HistoryFetcher()
{
    m_newest = 0; // any queued request is now overtaken
    // wait() lets a running query finish first; the worker holds a reference to m_newest, which
    // must outlive it.
    m_thread.quit();
    m_thread.wait();
}

quint64 HistoryFetcher::request(int station, qint64 fromMs, qint64 toMs, int columns)
{
    HistoryView view;
    view.station = station;
    view.fromMs = fromMs;
    view.toMs = toMs;
    view.columns = std::max(1, columns);
    // fetch_add returns the old value, so the first request gets generation 1.
    view.generation = m_newest.fetch_add(1) + 1;
    Q_EMIT runRequested(view);
    return view.generation;
}

} // namespace talvent
