#pragma once

// A year of minutes for the history's tests: station 1's year 2021 as a Berlin desk clock logs
// it and station 2's, written through the store's own path, and what a range of it should hold.

#include "core/regional.h"
#include "measurements/stationlog.h"
#include "store/logstore.h"

#include <QList>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <functional>

namespace talvent::test
{

// A minute as the samples table keeps it.
struct Row {
    int station;
    qint64 minute;
    int offsetMin;
    int t10;
    int humidity;
    bool operator==(const Row &) const = default;
};

inline char *toString(const Row &r)
{
    return qstrdup(QStringLiteral("{%1, %2, %3, %4, %5}")
                       .arg(r.station)
                       .arg(r.minute)
                       .arg(r.offsetMin)
                       .arg(r.t10)
                       .arg(r.humidity)
                       .toUtf8()
                       .constData());
}

// Runs body on a connection of its own to the file at path, beside the program's own.
inline void withDatabase(const QString &path, const std::function<void(QSqlDatabase &)> &body)
{
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("test-direct-%1").arg(++connections);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The samples table, ordered by station and minute.
inline QList<Row> storedRows(const QString &path)
{
    QList<Row> rows;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT station, minute, offset_min, t10, humidity "
                                      "FROM samples ORDER BY station, minute")));
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toInt(),
                         q.value(3).toInt(), q.value(4).toInt()});
    });
    return rows;
}

inline LogSample sampleOf(const QDateTime &instant, const QString &temperatureText, int humidity)
{
    LogSample s;
    s.instant = instant;
    // The texts as the sampler makes them in the user's regional format.
    s.dateText = shortDateText(instant.date()).replace(u'/', u'.');
    s.timeText = longTimeText(instant.time());
    s.temperatureText = temperatureText;
    s.temperature = QString(temperatureText).replace(u',', u'.').toDouble();
    s.humidity = humidity;
    return s;
}

// The sample the sampler takes for a stored minute: its local time then, the temperature text
// with a decimal comma.
inline LogSample sampleOf(const Row &r)
{
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(r.minute * 60000, QTimeZone(r.offsetMin * 60));
    return sampleOf(at, QString::number(r.t10 / 10.0, 'f', 1).replace(u'.', u','), r.humidity);
}

inline const QTimeZone &berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

inline qint64 berlinMs(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), berlin()).toMSecsSinceEpoch();
}

// Station 1's year 2021 as a Berlin desk clock logs it: both daylight-saving days, a three-day
// gap in February, an afternoon off in July and single minutes missing here and there; frost
// in winter. Station 2 logs another climate in the same store.
inline QList<Row> generatedYear(int station)
{
    QList<Row> rows;
    QRandomGenerator random(quint32(2021 + station));
    const qint64 first = berlinMs(2021, 1, 1) / 60000;
    const qint64 end = berlinMs(2022, 1, 1) / 60000;
    const qint64 febGap = berlinMs(2021, 2, 10, 13, 17) / 60000;
    const qint64 julyGap = berlinMs(2021, 7, 4, 12, 30) / 60000;
    int t10 = station == 1 ? -20 : 180;
    int humidity = 50;
    for (qint64 m = first; m < end; ++m) {
        t10 = std::clamp(t10 + int(random.bounded(7)) - 3, -150, 350);
        humidity = std::clamp(humidity + int(random.bounded(3)) - 1, 5, 99);
        if (station == 1 && ((m >= febGap && m < febGap + 3 * 1440) ||
                             (m >= julyGap && m < julyGap + 5 * 60) || random.bounded(500) == 0))
            continue;
        const int offset = berlin().offsetFromUtc(QDateTime::fromSecsSinceEpoch(m * 60)) / 60;
        rows.append({station, m, offset, t10, humidity});
    }
    return rows;
}

// What a bucket or a range should hold, counted minute by minute.
struct Expected {
    qint64 count = 0;
    int tMin = 0, tMax = 0, hMin = 0, hMax = 0;
    qint64 tMinAt = 0, tMaxAt = 0, hMinAt = 0, hMaxAt = 0;
    double tMean = 0, hMean = 0;
};

inline Expected bruteForce(const QList<Row> &rows, qint64 fromMinute, qint64 toMinute)
{
    Expected e;
    qint64 tSum = 0;
    qint64 hSum = 0;
    const auto begin = std::lower_bound(rows.begin(), rows.end(), fromMinute,
                                        [](const Row &r, qint64 m) { return r.minute < m; });
    for (auto it = begin; it != rows.end() && it->minute < toMinute; ++it) {
        const Row &r = *it;
        if (e.count == 0 || r.t10 < e.tMin)
            e.tMin = r.t10, e.tMinAt = r.minute;
        if (e.count == 0 || r.t10 > e.tMax)
            e.tMax = r.t10, e.tMaxAt = r.minute;
        if (e.count == 0 || r.humidity < e.hMin)
            e.hMin = r.humidity, e.hMinAt = r.minute;
        if (e.count == 0 || r.humidity > e.hMax)
            e.hMax = r.humidity, e.hMaxAt = r.minute;
        ++e.count;
        tSum += r.t10;
        hSum += r.humidity;
    }
    if (e.count > 0) {
        e.tMean = double(tSum) / double(e.count) / 10.0;
        e.hMean = double(hSum) / double(e.count);
    }
    return e;
}

// Writes the rows a day at a time through the store's path for minutes; false with the
// store's error when it failed.
inline bool writeRows(LogStore &store, const QList<Row> &rows, QString *error = nullptr)
{
    QList<LogSample> day;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        day.append(sampleOf(r));
        const bool last = i + 1 == rows.size();
        if (day.size() == 1440 || last || rows.at(i + 1).station != r.station) {
            StationLog log(r.station);
            if (!store.writeSnapshot(log, FileRef(), 0, day)) {
                if (error)
                    *error = store.lastError();
                return false;
            }
            day.clear();
        }
    }
    return true;
}

} // namespace talvent::test
