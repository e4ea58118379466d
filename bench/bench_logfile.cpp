// Log file save and load, and the spreadsheet export, of a one-year log. Each iteration times
// the program's operation and, beside it, a floor doing the least the operation must do with
// the same bytes; the ratio of the two holds on a busy machine.

#include "logfiles/logfileformat.h"
#include "logfiles/xlsxexport.h"
#include "yeartable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace talvent;

namespace
{

const LogTable &year()
{
    static const LogTable table = bench::yearTable();
    return table;
}

QString scratch(const QString &name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

// The year's file, written once by the program itself.
const QString &yearFile()
{
    static const QString path = [] {
        const QString p = scratch(QStringLiteral("year.log"));
        SaveToFile(year(), p);
        return p;
    }();
    return path;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

double elapsed(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

void report(benchmark::State &state, qint64 bytes, double product, double floor,
            const char *floorName)
{
    const double n = double(state.iterations());
    state.counters["MB/s"] = double(bytes) / 1e6 / (product / n);
    state.counters["floor_MB/s"] = double(bytes) / 1e6 / (floor / n);
    state.counters[floorName] = product / floor;
    state.counters["rows"] = year().rowCount();
}

// Floor: the file's text encoded to UTF-16 with its mark and the same bytes written.
void LogFileSave(benchmark::State &state)
{
    const QByteArray bytes = fileBytes(yearFile());
    const QString text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.sliced(2));
    const QString path = scratch(QStringLiteral("save.log"));
    const QString floorPath = scratch(QStringLiteral("floor.log"));
    double product = 0;
    double floor = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            const QByteArray encoded = encoder(text);
            QFile file(floorPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(encoded) != encoded.size())
                state.SkipWithError("floor file not written");
        }
        floor += elapsed(timer);
        timer.restart();
        SaveToFile(year(), path);
        const double t = elapsed(timer);
        product += t;
        state.SetIterationTime(t);
    }
    if (fileBytes(path) != bytes)
        state.SkipWithError("saved bytes differ from the year's file");
    report(state, bytes.size(), product, floor, "x_floor");
}
BENCHMARK(LogFileSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Floor: the same file's bytes read and its UTF-16 decoded into one string.
void LogFileLoad(benchmark::State &state)
{
    const QString path = yearFile();
    const qint64 size = QFile(path).size();
    double product = 0;
    double floor = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                state.SkipWithError("floor file not read");
            const QString text = QStringDecoder(QStringDecoder::Utf16)(file.readAll());
            benchmark::DoNotOptimize(text.size());
        }
        floor += elapsed(timer);
        LogTable table;
        timer.restart();
        LoadFromFile(table, path);
        const double t = elapsed(timer);
        product += t;
        state.SetIterationTime(t);
        if (table.rowCount() != bench::YearRows)
            state.SkipWithError("loaded table has another size");
    }
    report(state, size, product, floor, "x_floor");
}
BENCHMARK(LogFileLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Compared with the log file save of the same table in the same iteration.
void SpreadsheetExport(benchmark::State &state)
{
    const QString path = scratch(QStringLiteral("year.xlsx"));
    const QString logPath = scratch(QStringLiteral("export-save.log"));
    double product = 0;
    double save = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        SaveToFile(year(), logPath);
        save += elapsed(timer);
        timer.restart();
        SaveToXLS(year(), path);
        const double t = elapsed(timer);
        product += t;
        state.SetIterationTime(t);
    }
    const double n = double(state.iterations());
    state.counters["xlsx_MB"] = double(QFile(path).size()) / 1e6;
    state.counters["save_ms"] = save / n * 1e3;
    state.counters["x_save"] = product / save;
    state.counters["rows"] = year().rowCount();
}
BENCHMARK(SpreadsheetExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
