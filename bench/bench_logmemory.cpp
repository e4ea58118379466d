// Resident memory of a loaded one-year log, in bytes per table row. A forked child writes the
// year's file, so this process holds nothing of it before the load is measured. Then the peak
// the spreadsheet export of that log adds, which should not grow with the rows.

#include "logfiles/logfileformat.h"
#include "logfiles/xlsxexport.h"
#include "yeartable.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace talvent;

namespace
{

qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Lets VmHWM start again from what is resident now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("year.log"));
    const pid_t child = fork();
    if (child == 0) {
        SaveToFile(bench::yearTable(), path);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
        std::fprintf(stderr, "the year's file was not written\n");
        return 1;
    }

    const qint64 fileSize = QFile(path).size();
    const qint64 before = bench::residentBytes();
    LogTable table;
    LoadFromFile(table, path);
    const qint64 after = bench::residentBytes();
    const qint64 peak = peakResidentBytes();
    malloc_trim(0);
    const qint64 trimmed = bench::residentBytes();
    if (table.rowCount() != bench::YearRows) {
        std::fprintf(stderr, "loaded %d rows, not %d\n", table.rowCount(), bench::YearRows);
        return 1;
    }
    const double rows = table.rowCount();
    std::printf("loaded year: %d rows, file %.1f MB\n", table.rowCount(), double(fileSize) / 1e6);
    std::printf("resident memory per row: %.1f bytes (%.1f after malloc_trim; goal 100 or less)\n",
                double(after - before) / rows, double(trimmed - before) / rows);
    std::printf("peak resident during the load: %.1f MB (file %.1f MB; before %.1f MB)\n",
                double(peak) / 1e6, double(fileSize) / 1e6, double(before) / 1e6);

    // Typed as the year was written, dates and all.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString book = dir.filePath(QStringLiteral("year.xlsx"));
    const qint64 beforeExport = bench::residentBytes();
    if (resetPeak()) {
        SaveToXLS(table, book);
        std::printf("peak resident added by the spreadsheet export: %.1f MB (workbook %.1f MB)\n",
                    double(peakResidentBytes() - beforeExport) / 1e6,
                    double(QFile(book).size()) / 1e6);
    }
    return double(after - before) / rows <= 100 ? 0 : 3;
}
