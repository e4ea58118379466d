#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace talvent
{

class StoreConnection;

// Reads a station's minute samples from the store for the history: aggregated into buckets (a
// plot's pixel columns), summed up over a range, or one by one. It has a read-only connection
// of its own, so a worker thread can query while the GUI thread logs; open and use it on one
// thread. Ranges are UTC milliseconds since the epoch, from included, to excluded. Each query
// holds the HistoryGate shared, so a trim of this process never removes minutes under it.
class HistoryQuery
{
public:
    explicit HistoryQuery(const QString &path);
    ~HistoryQuery();
    HistoryQuery(const HistoryQuery &) = delete;
    HistoryQuery &operator=(const HistoryQuery &) = delete;

    bool open();
    QString lastError() const { return m_error; }

    // The minutes from startMs up to the next bucket's start; count 0 is a gap, its values 0.
    struct Bucket {
        qint64 startMs = 0;
        int count = 0;
        double tMin = 0;
        double tMean = 0;
        double tMax = 0;
        double hMin = 0;
        double hMean = 0;
        double hMax = 0;
    };
    // The range split into count buckets as even as whole minutes allow; never more buckets
    // than minutes. Empty for an empty range, nullopt when the store could not be read.
    std::optional<QList<Bucket>> buckets(int station, qint64 fromMs, qint64 toMs, int count);

    // An extreme and the first minute that reached it.
    struct Extreme {
        double value = 0;
        qint64 atMs = 0;
    };
    struct Summary {
        qint64 count = 0; // minutes; without any the rest is 0
        Extreme tMin;
        double tMean = 0;
        Extreme tMax;
        Extreme hMin;
        double hMean = 0;
        Extreme hMax;
    };
    std::optional<Summary> summary(int station, qint64 fromMs, qint64 toMs);

    struct Minute {
        qint64 utcMs = 0;
        int offsetSeconds = 0; // the clock's offset from UTC then
        int tenths = 0;        // temperature in tenths of a degree
        int humidity = 0;
        // The date and time texts as the station logged them; empty where they were not kept.
        QString dateText;
        QString timeText;
        double temperature() const { return tenths / 10.0; }
        QDateTime instant() const;
    };
    // Each minute in order of its UTC instant until the callback returns false; false when the
    // store could not be read.
    bool forEach(int station, qint64 fromMs, qint64 toMs,
                 const std::function<bool(const Minute &)> &callback);

private:
    bool fail(const QString &what);

    QString m_path;
    QSqlDatabase database() const;
    std::unique_ptr<StoreConnection> m_connection;
    QString m_error;
};

} // namespace talvent
