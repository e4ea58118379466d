// The history kept and handed out: a year of one station's minutes to .xlsx (time, and the peak
// memory it adds), then a year of both stations trimmed to 30 days on a worker thread while the
// GUI thread goes on writing minutes and another thread queries: the trim's longest transaction
// beside the longest minute write and the longest query meanwhile.
//
//   bench_historykeep [days, default 365]

#include "benchstats.h"
#include "history/historyxlsx.h"
#include "measurements/stationlog.h"
#include "store/historyquery.h"
#include "store/historytrim.h"
#include "store/logstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using namespace talvent;
using namespace talvent::bench;

namespace
{

qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Lets VmHWM start again from what is resident now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int days = argc > 1 ? std::max(40, QString::fromLocal8Bit(argv[1]).toInt()) : 365;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("talvent.db"));
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), berlin);
    const qint64 minutes = qint64(days) * 1440;

    LogStore store(path);
    if (!store.open().ok) {
        std::fprintf(stderr, "the store did not open: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    StationLog logs[2] = {StationLog(1), StationLog(2)};
    // A day of a station at a time: the fastest way in through the store's own writes.
    for (StationLog &log : logs) {
        QList<LogSample> day;
        for (qint64 m = 0; m < minutes; ++m) {
            day.append(sampleAt(start.addSecs(m * 60), log.station(), m));
            if (day.size() == 1440 || m + 1 == minutes) {
                if (!store.writeSnapshot(log, FileRef(), 0, day)) {
                    std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
                    return 1;
                }
                day.clear();
            }
        }
    }
    store.waitForSync();
    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 to = start.addSecs(minutes * 60).toMSecsSinceEpoch();

    // --- A year of one station to .xlsx.
    {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("year.xlsx"));
        HistoryQuery query(path);
        if (!query.open())
            return 1;
        const qint64 resident = statusBytes("VmRSS:");
        const bool reset = resetPeak();
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!writeHistoryXlsx(query, 1, from, to, file, {}, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double ms = msSince(timer);
        const qint64 peak = statusBytes("VmHWM:");
        std::printf("%lld minutes of one station to .xlsx: %.0f ms, %.1f MB file, peak memory "
                    "added %.1f MB%s\n",
                    static_cast<long long>(minutes), ms, double(QFileInfo(file).size()) / 1e6,
                    double(peak - resident) / 1e6, reset ? "" : " (peak not reset: upper bound)");
    }

    // --- Both stations trimmed to the last 30 days, beside minute writes and queries.
    const qint64 cutoff = to - 30LL * 86400000;
    std::atomic<bool> done{false};
    TrimReport report;
    double trimMs = 0;
    std::unique_ptr<QThread> trimmer(QThread::create([&] {
        HistoryTrim trim(path);
        if (trim.open()) {
            QElapsedTimer timer;
            timer.start();
            report = trim.trimBefore(0, cutoff);
            trimMs = msSince(timer);
        } else {
            report.ok = false;
            report.error = trim.lastError();
        }
        done = true;
    }));
    std::vector<double> queries;
    std::unique_ptr<QThread> querier(QThread::create([&] {
        HistoryQuery query(path);
        if (!query.open())
            return;
        while (!done) {
            QElapsedTimer timer;
            timer.start();
            query.buckets(2, to - 2LL * 86400000, to, 1500);
            queries.push_back(msSince(timer));
        }
    }));
    std::vector<double> writes;
    trimmer->start();
    querier->start();
    // The GUI thread's minute writes, both stations, as fast as they go: each waits for
    // whatever transaction the trim holds.
    for (qint64 m = minutes; !done; ++m) {
        const QDateTime at = start.addSecs(m * 60);
        for (StationLog &log : logs) {
            QElapsedTimer timer;
            timer.start();
            const bool ok = store.writeSample(log, sampleAt(at, log.station(), m), 1);
            writes.push_back(msSince(timer));
            if (!ok) {
                std::fprintf(stderr, "a minute write failed: %s\n", qPrintable(store.lastError()));
                done = true;
            }
        }
        QCoreApplication::processEvents();
    }
    trimmer->wait();
    querier->wait();
    if (!report.ok) {
        std::fprintf(stderr, "the trim failed: %s\n", qPrintable(report.error));
        return 1;
    }
    std::printf("%d days of both stations trimmed to 30: %lld minutes and %lld hours removed in "
                "%.0f ms, %d transactions, the longest %.1f ms (goal <= 50), %d waits for a "
                "query\n",
                days, static_cast<long long>(report.minutes), static_cast<long long>(report.hours),
                trimMs, report.transactions, report.longestTransactionMs, report.waits);
    std::printf("  meanwhile %zu minute writes on the GUI thread: 99%% %.2f ms, max %.1f ms "
                "(goal <= 50); %zu queries of 2 days into 1,500 buckets: 99%% %.1f ms, max %.1f "
                "ms\n",
                writes.size(), percentile(writes, 0.99),
                *std::max_element(writes.begin(), writes.end()), queries.size(),
                percentile(queries, 0.99),
                queries.empty() ? 0.0 : *std::max_element(queries.begin(), queries.end()));
    return 0;
}
