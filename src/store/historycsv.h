#pragma once

#include "core/workprogress.h"
#include "historyquery.h"

#include <QChar>
#include <QString>

class QIODevice;

namespace talvent
{

// How a history range is written as CSV: the field separator and the decimal mark.
struct CsvFormat {
    QChar separator = u',';
    QChar decimal = u'.';
};

// The minutes of a station's range as CSV: the header line "time,temperature,humidity" (in the
// format's separator), then one line per minute in order: its local time as ISO 8601 with the
// UTC offset it was logged at, the temperature with one decimal, the humidity. Lines end in LF.
// False with the reason when the store could not be read or the device not written; false with
// an empty reason when the progress (minutes) said stop.
bool writeHistoryCsv(HistoryQuery &query, int station, qint64 fromMs, qint64 toMs,
                     const CsvFormat &format, QIODevice *out, QString *error,
                     const WorkProgress &progress = {});

// A minute's local time as ISO 8601 with its offset, e.g. "2021-10-31T02:30:00+01:00".
QString isoLocalTime(qint64 utcMs, int offsetSeconds);

} // namespace talvent
