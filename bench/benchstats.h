#pragma once

// What the benchmarks share: timing, the median and percentiles of runs, and the minute sample
// of a generated year.

#include "core/regional.h"
#include "measurements/stationlog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <vector>

namespace talvent::bench
{

inline double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// A generated year's minute of a station: a day's swing and a slow drift, in tenths as the
// clock sends them, with the texts the sampler logs.
inline LogSample sampleAt(const QDateTime &at, int station, qint64 minute)
{
    const int tenths = 200 + int(minute % 1440) / 24 - 30 + int((minute / 1440) % 50) - 25 +
                       (station == 2 ? -180 : 0);
    LogSample sample;
    sample.instant = at;
    sample.dateText = shortDateText(at.date()).replace(u'/', u'.');
    sample.timeText = longTimeText(at.time());
    sample.temperature = tenths / 10.0;
    sample.temperatureText = QString::number(sample.temperature, 'f', 1).replace(u'.', u',');
    sample.humidity = 30 + int(minute % 600) / 10;
    return sample;
}

} // namespace talvent::bench
