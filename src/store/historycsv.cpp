/*
 * Writes a station's history range as CSV, streaming minutes from HistoryQuery::forEach into a
 * UTF-8 buffer. The buffer goes to the device each time it reaches 64 KiB, and once more at the
 * end. isoLocalTime prints each minute's UTC instant moved by its logged offset, with the offset
 * always written as a sign and HH:MM. Progress is asked only at those buffer points. A stop there
 * ends the export with an empty error; a read or write failure takes its text from the query or
 * the device.
 */
#include "historycsv.h"

#include <QDateTime>
#include <QIODevice>
#include <algorithm>

#include <cstdlib>

namespace talvent
{

QString isoLocalTime(qint64 utcMs, int offsetSeconds)
{
    // The instant is shifted by the offset but kept in UTC, so toString prints the logged wall
    // clock and no time-zone rule of this machine applies.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).addSecs(offsetSeconds);
    // abs comes before dividing, so -16200 seconds gives 270 minutes, written as -04:30. Any part
    // of a minute in the offset is dropped.
    const int minutes = std::abs(offsetSeconds) / 60;
    // Written out by hand: Qt spells an offset of zero as "Z", which not every reader takes.
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           (offsetSeconds < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool writeHistoryCsv(HistoryQuery &query, int station, qint64 fromMs, qint64 toMs,
                     const CsvFormat &format, QIODevice *out, QString *error,
                     const WorkProgress &progress)
{
    // Minutes are reported against the range's length in minutes, an upper bound.
    const qint64 total = std::max<qint64>(1, (toMs - fromMs) / 60000);
    // The total counts the range's length in minutes: a one-day range gives 1440, and max keeps it
    // at least 1, so progress never gets a total of zero.
    qint64 done = 0;
    bool stopped = false;
    const QString sep(format.separator);
    QByteArray chunk = (QStringLiteral("time") + sep + QStringLiteral("temperature") + sep +
                        QStringLiteral("humidity\n"))
                           .toUtf8();
    bool written = true;
    // Once a write comes up short, written stays false and later buffers are discarded unwritten.
    // The buffer is cleared either way.
    auto flush = [&] {
        if (written && out->write(chunk) != chunk.size())
            written = false;
        chunk.clear();
        return written;
    };
    const bool read = query.forEach(station, fromMs, toMs, [&](const HistoryQuery::Minute &m) {
        // The sign is written apart from the digits because -5 tenths gives 5 / 10 = 0, which has
        // no sign of its own. The pieces -, 0, the decimal mark and 5 give -0.5.
        const int tenths = std::abs(m.tenths);
        QString temperature = QStringLiteral("%1%2%3%4")
                                  .arg(m.tenths < 0 ? QStringLiteral("-") : QString())
                                  .arg(tenths / 10)
                                  .arg(format.decimal)
                                  .arg(tenths % 10);
        chunk += (isoLocalTime(m.utcMs, m.offsetSeconds) + sep + temperature + sep +
                  QString::number(m.humidity) + u'\n')
                     .toUtf8();
        ++done;
        // Below 64 KiB the line only adds to the buffer. A stop is therefore seen at most one
        // buffer late.
        if (chunk.size() < (1 << 16))
            return true;
        if (!progress.go(done, total)) {
            stopped = true;
            return false;
        }
        return flush();
    });
    // Checked before read because a stop is not a read failure, whatever forEach returned after
    // the callback gave false.
    if (stopped) {
        if (error)
            error->clear();
        return false;
    }
    if (!read) {
        if (error)
            *error = query.lastError();
        return false;
    }
    // Writes the last partial buffer. For an empty range that is just the header line.
    if (!flush()) {
        if (error)
            *error = out->errorString();
        return false;
    }
    return true;
}

} // namespace talvent
