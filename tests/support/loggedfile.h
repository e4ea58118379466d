#pragma once

// Log files as a station writes them, for the tests that read them back into the history.

#include "core/regional.h"
#include "logfiles/logfileformat.h"
#include "measurements/logtable.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <cstdlib>

namespace talvent::test
{

using Cells = QStringList;

inline QLocale localeOf(const QString &name)
{
    return name.isEmpty() ? QLocale::c() : QLocale(name);
}

// The row the sampler logs at a local time under a locale: the short date with "/" as ".".
inline Cells loggedRow(const QDateTime &local, const QLocale &locale, int t10, int humidity)
{
    return {shortDateText(local.date(), locale).replace(u'/', u'.'),
            longTimeText(local.time(), locale),
            QStringLiteral("%1%2,%3")
                .arg(t10 < 0 ? "-" : "")
                .arg(std::abs(t10) / 10)
                .arg(std::abs(t10) % 10),
            QString::number(humidity)};
}

// Minutes from a local start, one row each, as the sampler logs them under the locale.
inline QList<Cells> loggedMinutes(const QLocale &locale, const QDateTime &start, int count)
{
    QList<Cells> rows;
    for (int i = 0; i < count; ++i)
        rows << loggedRow(start.addSecs(qint64(i) * 60), locale, 150 + (i * 7) % 120 - 40,
                          30 + (i * 13) % 60);
    return rows;
}

// The file written with the program's own writer: header, the rows, the trailing empty row.
inline void writeLog(const QString &path, const QList<Cells> &rows)
{
    LogTable table;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            table.setCell(c, int(r) + 1, rows.at(r).at(c));
        table.appendRow();
    }
    SaveToFile(table, path);
}

} // namespace talvent::test
