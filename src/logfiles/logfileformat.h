#pragma once

#include "core/workprogress.h"
#include "measurements/logtable.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace talvent
{

// Limits on the size a log file may claim; anything beyond them is a corrupt file, refused
// before a single cell is allocated.
namespace logfilelimits
{
// Columns of a table (a spreadsheet's column count; the log has 4).
inline constexpr qint64 MaxColumns = 16384;
// Cells of a table: 16.7 million, eight years of minutes in the log's 4 columns (a 2-year log
// of 1,051,202 rows is 4.2 million cells; the cell indices alone then take 64 MB).
inline constexpr qint64 MaxCells = qint64(1) << 24;
// A file describes each non-empty cell by a record of at least 6 characters; it may claim this
// many cells more than its records could fill (the trailing empty row, blank columns).
inline constexpr qint64 SpareCells = 65536;
inline constexpr qint64 MinRecordChars = 6;
// Bytes of a file read at all: a 2-year log is under 200 MB.
inline constexpr qint64 MaxFileBytes = qint64(512) << 20;
// A UTF-16 file is read this many characters at a time, not as one text beside the table.
inline constexpr qint64 ReadSlice = qint64(1) << 19;
} // namespace logfilelimits

// The whole file for a table: UTF-16 LE with its mark, the size line, one width line per column
// and one record per non-empty cell, every line ending in CR LF.
QByteArray encodeLogFile(const LogTable &table);

// Writes the file's bytes to an open device; false with the device's reason when a write fails,
// or with *stopped set when the progress (told the rows written every few thousand) said stop.
bool saveLogFile(const LogTable &table, QIODevice *device, QString *error,
                 const WorkProgress &progress = {}, bool *stopped = nullptr);

struct LogFileLoad {
    bool ok = false;
    QString error;
    // The progress asked to stop; the table is unchanged.
    bool cancelled = false;
};

// Reads a log file from a device (opened for reading if it is not open yet) into the table.
// The whole file is read and checked first; only a good file changes the table, in one step:
// the table as it is at the end resized to the file's size, then the file's widths and records
// applied. Lines that are neither width lines nor records are skipped, bytes that are no UTF-8
// read as U+FFFD and a lone final byte of UTF-16 is left out; only a missing or impossible size
// line refuses the file. The progress hears every few thousand lines the row reached of the
// file's rows, so the program stays live during a long load, and may stop it. fileName only goes
// into the error message.
LogFileLoad loadLogFile(QIODevice *device, const QString &fileName, LogTable &table,
                        const WorkProgress &progress = {});

// Saves the table to the file, replacing it only once the whole text is written, so a failure
// leaves the old file whole. Throws AppError "Cannot create file "<name>". <reason>", or
// WorkCancelled when the progress stopped it.
void SaveToFile(const LogTable &table, const QString &fileName, const WorkProgress &progress = {});

// Loads the file into the table; throws AppError "Cannot open file "<name>". <reason>" or
// "File contains no data or corrupt file <name>", the table unchanged; WorkCancelled when the
// progress stopped it.
void LoadFromFile(LogTable &table, const QString &fileName, const WorkProgress &progress = {});

// A file as a station's table, nothing of any other table in it: a file narrower than the log
// gets the missing columns with their header texts. Throws as LoadFromFile.
LogTable ReadStationTable(const QString &fileName, const WorkProgress &progress = {});

} // namespace talvent
