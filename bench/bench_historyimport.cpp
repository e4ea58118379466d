// Import of a year's log file (525,600 minutes, logged in Berlin under en_GB) into a station's
// history: the scan for its patterns, the import by chunk size with its longest write
// transaction, the live minute write's wait while an import runs beside it, a second import of
// the same file (all skipped) and a cancel near the end (every chunk taken out again).
//
//   bench_historyimport [days, default 365]

#include "benchstats.h"
#include "logfiles/logfileformat.h"
#include "measurements/stationlog.h"
#include "store/historyimport.h"
#include "store/logstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <time.h>
#include <vector>

using namespace talvent;
using namespace talvent::bench;

namespace
{

// A year of minutes as the sampler logs them under en_GB, in local time: the spring's skipped
// hour has no rows, the autumn's repeated hour two passes.
LogTable yearLog(int days)
{
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    LogTable table;
    // Local midnight is turned into UTC. Stepping in UTC and converting each minute back to local
    // time is what leaves the spring gap and repeats the autumn hour.
    const QDateTime start = QDateTime(QDate(2021, 1, 1), QTime(0, 0)).toUTC();
    const qint64 minutes = qint64(days) * 1440;
    int tenths = 235;
    int humidity = 48;
    // A fixed seed, so every run writes the same file.
    std::uint32_t seed = 12345;
    const auto random = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        // Uses the upper bits of the state. random(3) gives 0 to 2, so each value below moves by
        // -1, 0 or +1.
        return int((seed >> 16) % std::uint32_t(n));
    };
    // The date text is formatted only when the local date changes.
    QDate lastDate;
    QString dateText;
    for (qint64 i = 0; i < minutes; ++i) {
        const QDateTime local = start.addSecs(i * 60).toLocalTime();
        if (local.date() != lastDate) {
            lastDate = local.date();
            dateText = gb.toString(lastDate, QStringLiteral("dd.MM.yyyy"));
        }
        // Tenths of a degree kept within 100 to 399, which is 10.0 to 39.9 degrees.
        tenths = std::clamp(tenths + random(3) - 1, 100, 399);
        humidity = std::clamp(humidity + random(3) - 1, 20, 90);
        // Data rows start at 1; row 0 is never set here.
        const int row = int(i) + 1;
        table.setCell(0, row, dateText);
        table.setCell(1, row, local.time().toString(QStringLiteral("HH:mm:ss")));
        // Written with a decimal comma: 235 gives "23,5".
        table.setCell(2, row, QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10));
        table.setCell(3, row, QString::number(humidity));
        table.appendRow();
    }
    return table;
}

// Deletes the database and SQLite's -wal and -shm side files, so every run starts from an empty
// store holding only station 1's snapshot.
bool newStore(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    LogStore store(path);
    StationLog log(1);
    return store.open().ok && store.writeSnapshot(log, FileRef(), 0);
}

void printImport(const char *what, const HistoryImport &r, double ms)
{
    std::printf("%-34s %8.0f ms  imported %7lld  skipped %7lld  unreadable %3lld  "
                "%4d writes, longest %6.1f ms%s%s\n",
                what, ms, static_cast<long long>(r.imported), static_cast<long long>(r.skipped),
                static_cast<long long>(r.unreadable), r.writes, r.longestWriteMs,
                r.cancelled ? "  (cancelled)" : "", r.error.isEmpty() ? "" : "  ERROR");
    if (!r.error.isEmpty())
        std::printf("  %s\n", qPrintable(r.error));
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the application starts and before any time is converted, so local time in the
    // whole process, including yearLog's conversions, is Berlin time.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    const int days = argc > 1 ? std::max(1, atoi(argv[1])) : 365;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("year.log"));
    const QString store = dir.filePath(QStringLiteral("talvent.db"));
    SaveToFile(yearLog(days), file);
    std::printf("log file: %d days, %lld bytes\n", days,
                static_cast<long long>(QFileInfo(file).size()));

    QElapsedTimer timer;
    timer.start();
    const RowPatternScan scan =
        findRowPatterns(file, {}, QLocale(QLocale::English, QLocale::UnitedKingdom));
    std::printf(
        "%-34s %8.0f ms  rows %lld, unreadable %lld, %lld pattern(s): %s\n", "scan for patterns",
        msSince(timer), static_cast<long long>(scan.rows), static_cast<long long>(scan.unreadable),
        static_cast<long long>(scan.fitting.size()),
        scan.fitting.isEmpty() ? qPrintable(scan.error) : qPrintable(scan.fitting.first().label));
    if (scan.fitting.isEmpty())
        return 1;
    // The first fitting pattern from the scan is used for every import below.
    const RowPattern pattern = scan.fitting.first();

    bool ok = true;
    // Each chunk size runs on a new store; ok stays true only if every import succeeds.
    for (const int chunk : {500, 1000, 2000, 4000, 8000}) {
        if (!newStore(store))
            return 1;
        timer.start();
        const HistoryImport r = importLogFile(store, 1, file, pattern, {}, chunk);
        const QByteArray what = QStringLiteral("import, chunks of %1").arg(chunk).toUtf8();
        printImport(what.constData(), r, msSince(timer));
        ok = ok && r.ok();
    }

    // The program's minute write beside the import, as often as the store takes it (the
    // sampler writes once a minute: each write here is one that could have waited).
    if (!newStore(store))
        return 1;
    {
        // A second store on the same file, writing station 2 while the import fills station 1.
        LogStore live(store);
        StationLog log(2);
        if (!live.open().ok || !live.writeSnapshot(log, FileRef(), 0))
            return 1;
        std::atomic<bool> finished{false};
        HistoryImport r;
        double importMs = 0;
        // r and importMs are written only on the worker and read only after worker->wait(); the
        // atomic flag is the only value both threads use while it runs.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            QElapsedTimer t;
            t.start();
            r = importLogFile(store, 1, file, pattern);
            importMs = msSince(t);
            finished = true;
        }));
        worker->start();
        std::vector<double> waits;
        // The live minutes lie in 2030, outside the imported year.
        QDateTime at(QDate(2030, 1, 1), QTime(0, 0));
        while (!finished) {
            LogSample s;
            s.instant = at;
            s.temperature = 20.5;
            s.humidity = 40;
            log.append(s);
            QElapsedTimer w;
            w.start();
            if (!live.writeSample(log, s, log.cursor() - 1)) {
                std::printf("live write failed: %s\n", qPrintable(live.lastError()));
                ok = false;
            }
            waits.push_back(msSince(w));
            at = at.addSecs(60);
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        worker->wait();
        // Sorted so that indices give percentiles. With 300 writes, the median is at index 150 and
        // the 99% value at index 297.
        std::sort(waits.begin(), waits.end());
        printImport("import beside live writes", r, importMs);
        std::printf("%-34s %zu writes: median %.2f ms, 99%% %.2f ms, longest %.2f ms "
                    "(floor: 50 ms)\n",
                    "  live minute write meanwhile", waits.size(), waits[waits.size() / 2],
                    waits[std::min(waits.size() - 1, waits.size() * 99 / 100)], waits.back());
        // The run fails if any single live write took 50 ms or more.
        ok = ok && r.ok() && waits.back() < 50;
        live.waitForSync();
    }

    timer.start();
    // Runs on the store that the run beside the live writes filled, so every minute should already
    // be there; ok needs imported to be 0.
    const HistoryImport again = importLogFile(store, 1, file, pattern);
    printImport("the same file again", again, msSince(timer));
    ok = ok && again.ok() && again.imported == 0;

    if (!newStore(store))
        return 1;
    QElapsedTimer cancelAt;
    // Returns true until done reaches 95% of all. For 525,600 minutes that is 499,320. The first
    // call past that point starts cancelAt and returns false.
    const WorkProgress nearTheEnd{[&](qint64 done, qint64 all) {
        if (done < all * 95 / 100)
            return true;
        cancelAt.start();
        return false;
    }};
    timer.start();
    const HistoryImport cancelled = importLogFile(store, 1, file, pattern, nearTheEnd);
    printImport("cancel at 90% of the minutes", cancelled, msSince(timer));
    // Read after the import has returned, so it covers the time from the cancel until the end of
    // the import.
    std::printf("%-34s %8.0f ms to take out what was in\n", "", msSince(cancelAt));
    ok = ok && cancelled.cancelled && cancelled.error.isEmpty();
    return ok ? 0 : 1;
}
