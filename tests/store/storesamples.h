#pragma once

// The minutes the store tests log: every value follows from the row, so a log that continues a
// restored one logs new minutes, and a test knows what each row holds.

#include "measurements/stationlog.h"

#include <QTimeZone>

namespace talvent::test
{

inline LogSample sampleFor(int row)
{
    const QDateTime start(QDate(2021, 1, 9), QTime(14, 0), QTimeZone(3600));
    LogSample sample;
    sample.instant = start.addSecs(qint64(row) * 60);
    sample.dateText = sample.instant.toString(QStringLiteral("dd.MM.yyyy"));
    sample.timeText = sample.instant.toString(QStringLiteral("HH:mm:ss"));
    const int tenths = 150 + (row * 7) % 150;
    sample.temperature = tenths / 10.0;
    sample.temperatureText = QStringLiteral("%1,%2").arg(tenths / 10).arg(tenths % 10);
    sample.humidity = 20 + (row * 13) % 70;
    return sample;
}

// The four cells a logged sample fills.
inline QStringList cellsOf(const LogSample &sample)
{
    return {sample.dateText, sample.timeText, sample.temperatureText,
            QString::number(sample.humidity)};
}

} // namespace talvent::test
