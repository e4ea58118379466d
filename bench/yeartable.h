#pragma once

// A station's log after a year of minute samples, and the small measuring helpers the
// benchmarks share.

#include "measurements/logtable.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace talvent::bench
{

// Header, 365 days of 1440 samples and the trailing empty row: 525,602 rows.
inline constexpr int YearSamples = 365 * 1440;
inline constexpr int YearRows = YearSamples + 2;

// Rows as the sampler writes them: a date per day, a time per minute, a slowly wandering
// temperature with its decimal comma and humidity.
inline LogTable yearTable()
{
    // Written as under en_GB, whose dates the export then types as dates.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    LogTable table;
    std::uint32_t seed = 12345;
    const auto random = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 16) % std::uint32_t(n));
    };
    int tenths = 235;
    int humidity = 48;
    const QDateTime start(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC);
    QString date;
    for (int i = 0; i < YearSamples; ++i) {
        const QDateTime t = start.addSecs(qint64(i) * 60);
        if (i % 1440 == 0)
            date = t.date().toString(QStringLiteral("dd.MM.yyyy"));
        tenths = std::clamp(tenths + random(3) - 1, 100, 399);
        humidity = std::clamp(humidity + random(3) - 1, 20, 90);
        const int row = i + 1;
        table.setCell(1, row, t.time().toString(QStringLiteral("HH:mm:ss")));
        table.setCell(0, row, date);
        table.setCell(2, row, QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10));
        table.setCell(3, row, QString::number(humidity));
        table.appendRow();
    }
    return table;
}

// Resident memory of this process in bytes.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace talvent::bench
