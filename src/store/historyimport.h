#pragma once

#include "core/workprogress.h"

#include <QList>
#include <QLocale>
#include <QString>

namespace talvent
{

// How the date and time texts of a log file's rows read: Qt format texts as the rows carry them
// (the sampler logs the regional short date with every "/" as "." and the regional long time).
// Day, month, hour, minute and second read one or two digits whatever the format's letter
// count; "yy" reads two digits as 2000 to 2099 and "yyyy" four.
struct RowPattern {
    QString dateFormat; // e.g. "dd.MM.yyyy", "M.d.yy", "yyyy-MM-dd"
    QString timeFormat; // e.g. "HH:mm:ss", "h:mm:ss AP"
    // Whose month names and AM/PM texts the rows may hold; "AM" and "PM" always read.
    QLocale locale;
    // For the user to choose by, e.g. "day.month.year (01.02.2021 = 1 February 2021)"; set by
    // findRowPatterns from the file's first date.
    QString label;
};

// The patterns tried on a file: the regional one of whoever runs the program first, then
// day-month-year and month-day-year (four- and two-digit years) and year-month-day with "/",
// "." and "-", each with 24-hour and with 12-hour times. No two of them read a text alike.
QList<RowPattern> candidateRowPatterns(const QLocale &regional = QLocale());

// The patterns a file's rows fit. A row's date and time that no candidate reads makes the row
// unreadable; a pattern fits when it reads every other row. The header row and blank rows are
// no rows at all.
struct RowPatternScan {
    // The file could not be read, or no pattern fits its rows; then fitting is empty.
    QString error;
    bool cancelled = false;
    // In the candidates' order, each labelled; more than one when the user has to choose (all
    // days 12 or less).
    QList<RowPattern> fitting;
    qint64 rows = 0;
    qint64 unreadable = 0;
};
// Reads the whole file; the progress hears rows and may stop it. Runs on any thread.
RowPatternScan findRowPatterns(const QString &fileName, const WorkProgress &progress = {},
                               const QLocale &regional = QLocale());

// What an import did. Unless it ended well (no error, not cancelled) the history is as it was.
struct HistoryImport {
    qint64 imported = 0;   // minutes added to the history
    qint64 skipped = 0;    // minutes the history (or an earlier row of the file) already held
    qint64 unreadable = 0; // rows without a readable date, time, temperature or humidity
    QString error;         // the file or the store could not be read or written
    bool cancelled = false;
    // The write transactions the import held the store's lock for, and the longest of them:
    // that bounds how long the live minute write may wait meanwhile.
    int writes = 0;
    double longestWriteMs = 0;
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Minutes per write transaction: some 10 ms of the store's lock each, on a year's history.
inline constexpr int ImportChunkRows = 1000;

// Puts the rows of a log file into a station's history in the store at storePath, with a
// connection of its own, so it runs on a worker thread while the program logs.
//
// Each row is a minute: its local date and time read with the pattern and turned into UTC with
// the system's time zone. In the autumn's repeated hour a row takes the earlier instant unless
// that goes back before the row before it and the later does not (the file goes on in order:
// the hour's second pass is standard time); a time in the spring's skipped hour is unreadable.
// Minutes the history holds stay as they are, and a minute twice in the file keeps its first
// row. The minutes go in by chunks of chunkRows, each one short transaction with their hours'
// summaries, taking turns with this process's minute writes; a failure or a cancel takes every
// chunk written so far out again (only minutes still as the import wrote them), so the history
// ends as it was. A crash midway leaves whole chunks, each with its summaries; importing the
// file again completes it. The connection waits 200 ms at a time for another process's lock.
HistoryImport importLogFile(const QString &storePath, int station, const QString &fileName,
                            const RowPattern &pattern, const WorkProgress &progress = {},
                            int chunkRows = ImportChunkRows);

} // namespace talvent
