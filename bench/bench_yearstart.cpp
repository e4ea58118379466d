// Start-up with a year's log to restore: station 1's log rests on a one-year log file with a few
// minutes on top, as after a user opened the year and went on logging. Each start checks that
// the file is unchanged and reads it back; compared with a usual start on an empty store.
//
//   bench_yearstart <Talvent> [runs]

#include "logfiles/logfileformat.h"
#include "measurements/stationlog.h"
#include "startprocess.h"
#include "store/logjournal.h"
#include "store/logstore.h"
#include "yeartable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace talvent;
using bench::median;
using bench::startOnce;

namespace
{

// Station 1 as a user leaves it after opening the year and logging three minutes.
bool keepYear(const QString &home)
{
    const QString year = QDir(home).filePath(QStringLiteral("year.log"));
    SaveToFile(bench::yearTable(), year);
    LogStore store(QDir(home).filePath(QStringLiteral("Talvent/talvent.db")));
    StationLog log(1);
    LogJournal journal(&store, &log);
    if (!store.open().ok)
        return false;
    journal.restore();
    log.replace(ReadStationTable(year), year, log.mark());
    for (int i = 0; i < 3; ++i) {
        LogSample sample;
        sample.instant = QDateTime(QDate(2022, 1, 1), QTime(0, i), Qt::UTC);
        sample.dateText = QStringLiteral("01.01.2022");
        sample.timeText = sample.instant.time().toString(QStringLiteral("HH:mm:ss"));
        sample.temperatureText = QStringLiteral("21,5");
        sample.temperature = 21.5;
        sample.humidity = 45;
        log.append(sample);
    }
    store.waitForSync();
    return journal.keptSafe();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_yearstart <Talvent> [runs]\n");
        return 2;
    }
    const QString program = args.at(1);
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 11;
    QTemporaryDir yearHome;
    QTemporaryDir emptyHome;
    if (!keepYear(yearHome.path())) {
        std::fprintf(stderr, "the year's store was not written\n");
        return 1;
    }
    // Unmeasured: settings written, libraries and the year's file in the page cache.
    if (startOnce(program, yearHome.path()) < 0 || startOnce(program, emptyHome.path()) < 0) {
        std::fprintf(stderr, "Talvent did not start and quit cleanly\n");
        return 1;
    }
    std::vector<double> year;
    std::vector<double> empty;
    for (int i = 0; i < runs; ++i) {
        year.push_back(startOnce(program, yearHome.path()));
        empty.push_back(startOnce(program, emptyHome.path()));
        if (year.back() < 0 || empty.back() < 0)
            return 1;
    }
    std::printf("start to window shown with a year's log to restore, median of %d: %.1f ms "
                "(empty store %.1f ms, %.1f ms more)\n",
                runs, median(year), median(empty), median(year) - median(empty));
    return 0;
}
