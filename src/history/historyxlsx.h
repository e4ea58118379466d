#pragma once

#include "core/workprogress.h"
#include "store/historyquery.h"

#include <QString>

namespace talvent
{

// Writes the minutes of a station's range [fromMs, toMs) as an .xlsx workbook: the header row
// "time", "temperature", "humidity" in bold, then one row per minute in order of its UTC
// instant: its local time as logged (the instant plus the clock's offset then) as a date and
// time, the temperature as a number shown with one decimal, the humidity as a number. A range
// of more minutes than a worksheet holds goes on over further sheets, each with the header row.
// The file is replaced only once the whole workbook is written. Reports the minutes done every
// few thousand and at the end, from the thread it runs on (the query's). False with the reason
// when the store could not be read or the file not written; false with an empty reason when
// the progress said stop. Either way the file is then as it was.
bool writeHistoryXlsx(HistoryQuery &query, int station, qint64 fromMs, qint64 toMs,
                      const QString &path, const WorkProgress &progress, QString *error);

// The same with at most rowsPerSheet minutes a sheet (tests).
bool writeHistoryXlsx(HistoryQuery &query, int station, qint64 fromMs, qint64 toMs,
                      const QString &path, const WorkProgress &progress, QString *error,
                      int rowsPerSheet);

} // namespace talvent
