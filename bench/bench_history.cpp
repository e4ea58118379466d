// The history's store: a year of minutes for both stations written through the store's minute
// write, as the sampler does, then the file's size per minute, the history's queries and the
// move of a version 1 store of the same minutes.
//
//   bench_history [days, default 365]

#include "benchstats.h"
#include "measurements/stationlog.h"
#include "store/historyquery.h"
#include "store/logstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace talvent;
using namespace talvent::bench;

namespace
{

// A store as version 1 of the program left it after the same minutes: samples with their texts.
bool writeVersion1(const QString &path, const QDateTime &start, qint64 minutes)
{
    // Stays false unless every step below succeeds: the chain from open through prepare
    // short-circuits, the loop stops at the first failed insert, and the commit runs only if all
    // inserts went in.
    bool ok = false;
    {
        // The connection and its query live in this inner scope so that both are destroyed before
        // removeDatabase is called for the "v1" name; Qt requires that no object still uses a
        // connection when it is removed.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        ok = db.open() &&
             q.exec(QStringLiteral("CREATE TABLE samples(station INTEGER NOT NULL, "
                                   "utc_ms INTEGER NOT NULL, utc_offset INTEGER NOT NULL, "
                                   "date_text TEXT NOT NULL, time_text TEXT NOT NULL, "
                                   "temperature_text TEXT NOT NULL, temperature REAL NOT NULL, "
                                   "humidity INTEGER NOT NULL, PRIMARY KEY(station, utc_ms)) "
                                   "WITHOUT ROWID")) &&
             q.exec(QStringLiteral("PRAGMA user_version=1")) && db.transaction() &&
             q.prepare(QStringLiteral("INSERT INTO samples VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
        // Writes two rows per minute, stations 1 and 2, each with that minute's offset from UTC,
        // so the offset changes where Berlin changes between winter and summer time.
        for (qint64 m = 0; ok && m < minutes; ++m) {
            const QDateTime at = start.addSecs(m * 60);
            for (int station = 1; ok && station <= 2; ++station) {
                const LogSample s = sampleAt(at, station, m);
                const QVariantList values{
                    station,    at.toMSecsSinceEpoch(), at.offsetFromUtc(), s.dateText,
                    s.timeText, s.temperatureText,      s.temperature,      s.humidity};
                for (int i = 0; i < values.size(); ++i)
                    q.bindValue(i, values.at(i));
                ok = q.exec();
            }
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The texts each minute is logged with, as a British desk's sampler makes them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // At least 3 days; an argument that is not a number reads as 0 and so also gives 3.
    const int days = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 365;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("talvent.db"));
    const QTimeZone berlin("Europe/Berlin");
    // Made in the Berlin zone, so every start.addSecs below keeps that zone.
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), berlin);
    // 1440 minutes per day: 365 days give 525,600 minutes.
    const qint64 minutes = qint64(days) * 1440;

    std::vector<double> writes;
    // Two writes per minute, one per station.
    writes.reserve(size_t(minutes) * 2);
    std::vector<double> paced;
    {
        LogStore store(path);
        if (!store.open().ok) {
            std::fprintf(stderr, "the store did not open: %s\n", qPrintable(store.lastError()));
            return 1;
        }
        StationLog logs[2] = {StationLog(1), StationLog(2)};
        for (StationLog &log : logs)
            if (!store.writeSnapshot(log, FileRef(), 0)) {
                std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
                return 1;
            }
        // Both stations' minute m through the store's minute write, each write timed into times.
        const auto writeMinute = [&](qint64 m, std::vector<double> &times) {
            const QDateTime at = start.addSecs(m * 60);
            for (StationLog &log : logs) {
                const LogSample sample = sampleAt(at, log.station(), m);
                QElapsedTimer timer;
                timer.start();
                const bool ok = store.writeSample(log, sample, 1);
                times.push_back(msSince(timer));
                if (!ok) {
                    std::fprintf(stderr, "%s\n", qPrintable(store.lastError()));
                    return false;
                }
            }
            return true;
        };
        for (qint64 m = 0; m < minutes; ++m) {
            if (!writeMinute(m, writes))
                return 1;
            // The sampler's minutes leave the store's thread time to checkpoint.
            if (m % 1440 == 0)
                QCoreApplication::processEvents();
        }
        // Then at the sampler's pace: every minute finds the previous one on the disk.
        for (qint64 m = minutes; m < minutes + 240; ++m) {
            // Waits before each paced write, so no earlier sync is still running when the write is
            // timed.
            store.waitForSync();
            if (!writeMinute(m, paced))
                return 1;
        }
        store.waitForSync();
    }
    // Measured after the store's scope has closed it. Bytes are divided by every minute written,
    // including the 240 paced ones, and by 2 stations: 365 days give 525,840 minutes.
    const double perMinute = double(QFileInfo(path).size()) / double(minutes + 240) / 2;
    std::printf("file size per minute and station after %d days of both stations: %.1f bytes "
                "(goal <= 40)\n",
                days, perMinute);
    std::printf("minute write (live cells, state, sample and its hour; one transaction), all %zu "
                "back to back: median %.3f ms, 99%% %.3f ms, max %.3f ms\n",
                writes.size(), median(writes), percentile(writes, 0.99),
                *std::max_element(writes.begin(), writes.end()));
    // The sample and its hour are two of the write's four statements: the whole write bounds
    // their share from above.
    std::printf("  %zu more on the full store at the sampler's pace: median %.3f ms, max %.3f ms "
                "(goal for the sample's share of it <= 0.2)\n",
                paced.size(), median(paced), *std::max_element(paced.begin(), paced.end()));

    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 to = start.addDays(days).toMSecsSinceEpoch();
    std::vector<double> cold;
    // Each run builds and opens a new HistoryQuery inside the timing, so the time includes opening
    // the connection; runs alternate between stations 1 and 2.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        HistoryQuery history(path);
        const bool ok = history.open() && history.buckets(1 + run % 2, from, to, 1500);
        cold.push_back(msSince(timer));
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(history.lastError()));
            return 1;
        }
    }
    std::printf("%d days into 1,500 buckets, new connection each, median of 7: %.1f ms, max %.1f "
                "ms (goal <= 150)\n",
                days, median(cold), *std::max_element(cold.begin(), cold.end()));

    HistoryQuery history(path);
    if (!history.open())
        return 1;
    // Returns the median of 21 queries, or -1.0 as soon as any query fails, which then prints as
    // -1.0 ms.
    const auto panned = [&](qint64 spanMs, int count) {
        std::vector<double> times;
        // Panned across the year, a step at a time.
        for (int step = 0; step < 21; ++step) {
            // Window starts run evenly from `from` (step 0) to `to` minus the span (step 20). For
            // the 30-day span at step 10, the window starts halfway through the part of the year
            // that leaves room for 30 days.
            const qint64 at = from + (to - from - spanMs) * step / 20;
            QElapsedTimer timer;
            timer.start();
            if (!history.buckets(1 + step % 2, at, at + spanMs, count))
                return -1.0;
            times.push_back(msSince(timer));
        }
        return median(times);
    };
    std::printf("30 days into 1,500 buckets, panned, median: %.1f ms (goal <= 50)\n",
                panned(30LL * 86400000, 1500));
    std::printf("2 days into 1,500 buckets, panned, median: %.1f ms (goal <= 50)\n",
                panned(2LL * 86400000, 1500));
    std::printf("24 hours into 1,500 buckets, panned, median: %.1f ms (goal <= 50)\n",
                panned(86400000, 1500));

    QElapsedTimer timer;
    timer.start();
    // Kept for the exit code at the end, which needs it to be true.
    const auto summary = history.summary(1, from, to);
    std::printf("summary of %d days (min, mean, max and when): %.1f ms\n", days, msSince(timer));
    timer.start();
    qint64 streamed = 0;
    // Counts each minute handed to the callback and returns true every time.
    history.forEach(1, from, to, [&](const HistoryQuery::Minute &) {
        ++streamed;
        return true;
    });
    std::printf("every minute of %d days, streamed: %.0f ms for %lld minutes\n", days,
                msSince(timer), static_cast<long long>(streamed));

    // Users' version 1 stores are moved to the new layout once, at the first start.
    const QString old = QDir(dir.path()).filePath(QStringLiteral("v1.db"));
    if (!writeVersion1(old, start, minutes)) {
        std::fprintf(stderr, "the version 1 store was not written\n");
        return 1;
    }
    // Divided only by `minutes` and 2, because the version 1 store has no paced minutes.
    const double v1PerMinute = double(QFileInfo(old).size()) / double(minutes) / 2;
    // The timing covers the LogStore's construction and open, where the move to the new layout
    // happens, and ends before the store closes.
    timer.start();
    {
        LogStore store(old);
        const LogStore::Opened opened = store.open();
        if (!opened.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(opened.error));
            return 1;
        }
        std::printf("a version 1 store of %d days of both stations (%.1f bytes per minute and "
                    "station) moved to the new layout at open, once: %.0f ms\n",
                    days, v1PerMinute, msSince(timer));
    }
    // Exit 0 needs a summary and a stream of exactly `minutes` minutes from station 1.
    return summary && streamed == minutes ? 0 : 1;
}
