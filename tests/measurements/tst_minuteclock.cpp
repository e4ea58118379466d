/*
 * Feeds MinuteClock::step hand-built readings and counts the minute and hour crossings it reports.
 * A table of short tick sequences covers the first reading, skipped or doubled seconds, the hour,
 * midnight and a clock set back, and a separate test checks that reset() forgets the previous
 * reading. runDay ticks once a second through whole Europe/Berlin days, covering both
 * daylight-saving changes and a drifting timer. It then compares the totals and the local minutes
 * at which crossings came.
 */
#include "measurements/minuteclock.h"

#include <QTest>
#include <QTimeZone>

using namespace talvent;

using Times = QList<QDateTime>;

namespace
{

// Local time on one fixed day, so table rows differ only in their clock readings.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2021, 1, 9), QTime(h, m, s, ms));
}

// Totals gathered by runDay; sampled keeps duplicates, so a local minute reached twice appears
// twice.
struct Counts {
    int minutes = 0;
    int hours = 0;
    QStringList sampled; // local "HH:mm" of each minute crossing
};

// Ticks once a second through a whole local day of the given zone.
Counts runDay(const QTimeZone &zone, QDate day, int jitterMs = 0)
{
    MinuteClock clock;
    Counts counts;
    const QDateTime start(day, QTime(0, 0), zone);
    const QDateTime end(day.addDays(1), QTime(0, 0), zone);
    // Starting half a second before midnight makes the first step a plain first reading in the
    // previous day. The second tick, at 00:00:00.500, then reports the day's first minute and
    // hour. Without jitter the last tick lands at 23:59:59.500 and the next would pass end, so the
    // following midnight is never counted: 1440 minutes on a 24-hour day.
    qint64 ms = start.toMSecsSinceEpoch() - 500;
    // The drift offsets cycle through -3 to +3 times jitterMs, and their running sum goes -3, -5,
    // -6, -6, -5, -3, 0. Ticks therefore only lag, by at most 6 × 120 = 720 ms, and come 640 to
    // 1360 ms apart, enough to skip or repeat a second.
    int i = 0;
    while (ms <= end.toMSecsSinceEpoch()) {
        // Converting into the zone gives the wall-clock reading, which on the fall-back day runs
        // through 02:00 to 02:59 twice.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms, zone);
        const MinuteClock::Crossing c = clock.step(now);
        if (c.minute) {
            ++counts.minutes;
            counts.sampled << now.toString(QStringLiteral("HH:mm"));
        }
        if (c.hour)
            ++counts.hours;
        // A timer that drifts: some ticks come late, some early.
        ms += 1000 + ((i++ % 7) - 3) * jitterMs;
    }
    return counts;
}

} // namespace

class TestMinuteClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void crossings_data()
    {
        // Each row lists the readings, fed in order, and the expected totals.
        QTest::addColumn<Times>("ticks");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("hours");
        QTest::newRow("first reading") << Times{at(14, 0, 0)} << 0 << 0;
        QTest::newRow("skipped second 00") << Times{at(14, 5, 59), at(14, 6, 1)} << 1 << 0;
        // Two readings inside the same new minute still make one crossing, not two.
        QTest::newRow("two ticks in second 00")
            << Times{at(14, 5, 59), at(14, 6, 0, 10), at(14, 6, 0, 900)} << 1 << 0;
        QTest::newRow("hour") << Times{at(14, 59, 59), at(15, 0, 0)} << 1 << 1;
        QTest::newRow("hour with a skipped second")
            << Times{at(14, 59, 58, 999), at(15, 0, 1)} << 1 << 1;
        QTest::newRow("midnight") << Times{QDateTime(QDate(2021, 1, 9), QTime(23, 59, 59)),
                                           QDateTime(QDate(2021, 1, 10), QTime(0, 0, 0))}
                                  << 1 << 1;
        // A reading earlier than the previous one counts as both a minute and an hour crossing.
        QTest::newRow("clock set back") << Times{at(14, 30, 0), at(13, 10, 0)} << 1 << 1;
        QTest::newRow("same reading twice") << Times{at(14, 30, 0), at(14, 30, 0)} << 0 << 0;
    }
    void crossings()
    {
        QFETCH(Times, ticks);
        QFETCH(int, minutes);
        QFETCH(int, hours);
        MinuteClock clock;
        int m = 0, h = 0;
        for (const QDateTime &t : ticks) {
            const auto c = clock.step(t);
            // The bool flags add as 0 or 1.
            m += c.minute;
            h += c.hour;
        }
        QCOMPARE(m, minutes);
        QCOMPARE(h, hours);
    }

    void resetComparesWithNothing()
    {
        MinuteClock clock;
        clock.step(at(14, 5, 59));
        clock.reset();
        // After reset, the 14:06:00 reading is treated as a first reading although it follows
        // 14:05:59; the next minute crosses again.
        QVERIFY(!clock.step(at(14, 6, 0)).minute);
        QVERIFY(clock.step(at(14, 7, 0)).minute);
    }

    void daylightSavingDays_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("jitter");
        // In Berlin, 28 March 2021 loses an hour (23 hours, 1380 minutes) and 31 October repeats
        // one (25 hours, 1500 minutes).
        QTest::newRow("ordinary day") << QDate(2021, 6, 1) << 1440 << 24 << 0;
        QTest::newRow("ordinary day, drifting timer") << QDate(2021, 6, 1) << 1440 << 24 << 120;
        QTest::newRow("spring forward") << QDate(2021, 3, 28) << 1380 << 23 << 0;
        QTest::newRow("fall back") << QDate(2021, 10, 31) << 1500 << 25 << 0;
        QTest::newRow("fall back, drifting timer") << QDate(2021, 10, 31) << 1500 << 25 << 120;
    }
    void daylightSavingDays()
    {
        QFETCH(QDate, day);
        QFETCH(int, minutes);
        QFETCH(int, hours);
        QFETCH(int, jitter);
        const QTimeZone berlin("Europe/Berlin");
        // Without zone data the zone is invalid and runDay would not follow Berlin's changes, so
        // the test stops here.
        QVERIFY(berlin.isValid());
        Counts counts = runDay(berlin, day, jitter);
        QCOMPARE(counts.minutes, minutes);
        QCOMPARE(counts.hours, hours);
        if (day.month() == 10) {
            // The repeated hour is sampled twice, with its local times.
            QCOMPARE(counts.sampled.count(QStringLiteral("02:30")), 2);
            QCOMPARE(counts.sampled.count(QStringLiteral("03:30")), 1);
        } else if (day.month() == 3) {
            // The skipped hour has no 02:xx minutes, and the first crossing after it reads 03:00.
            QCOMPARE(counts.sampled.count(QStringLiteral("02:30")), 0);
            QCOMPARE(counts.sampled.count(QStringLiteral("03:00")), 1);
        }
        // removeDuplicates returns how many entries it dropped: the 60 minutes of the repeated
        // hour in October, none on other days.
        QCOMPARE(counts.sampled.removeDuplicates(), day.month() == 10 ? 60 : 0);
    }
};

QTEST_GUILESS_MAIN(TestMinuteClock)
#include "tst_minuteclock.moc"
