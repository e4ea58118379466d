#pragma once

#include "store/alarmlog.h"
#include "store/historyquery.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

namespace talvent
{

// What a History window shows of a range: the plot's buckets and the range's summary.
struct HistoryView {
    int station = 1;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int columns = 0;
    quint64 generation = 0;
    // The buckets, from fromMs or the whole hour before it, to bucketsToMs.
    QList<HistoryQuery::Bucket> buckets;
    qint64 bucketsToMs = 0;
    HistoryQuery::Summary summary;
    // The alarm events of the range, oldest first.
    QList<AlarmEvent> alarms;
    QString error;
    qint64 tookMs = 0;
};

// Reads a History window's views from the store on a thread of its own, so a year's query
// never holds up the window. Only the newest request counts: a request that is overtaken
// before its turn is dropped, so a fast zoom or pan reads only where it ended.
class HistoryFetcher : public QObject
{
    Q_OBJECT
public:
    explicit HistoryFetcher(const QString &storePath, QObject *parent = nullptr);
    ~HistoryFetcher() override;

    // Asks for the range in columns buckets; fetched() answers with the returned generation.
    quint64 request(int station, qint64 fromMs, qint64 toMs, int columns);

Q_SIGNALS:
    void fetched(const talvent::HistoryView &view);
    void runRequested(const talvent::HistoryView &request);

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker = nullptr;
    std::atomic<quint64> m_newest{0};
};

} // namespace talvent

Q_DECLARE_METATYPE(talvent::HistoryView)
