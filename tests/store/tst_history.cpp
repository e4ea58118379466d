/*
 * Checks the history a station's store gives back against the minutes that went into it.
 * initTestCase writes a generated year for two stations into one shared store, and the read-only
 * tests query it with HistoryQuery for buckets, summaries and streamed minutes, then compare each
 * answer with a brute-force count over the same rows. The other tests each get a fresh directory
 * from init. In it they build old layouts by hand (version 1 tables, or a version 3 store stripped
 * back to version 2) and open them with LogStore to check each upgrade. They also check how date
 * and time texts are stored per regional format. Several tests change the default locale, which
 * sampledAt reads, so cleanup puts the system locale back after every test.
 */
#include "../support/historyyear.h"
#include "measurements/stationlog.h"
#include "store/historyquery.h"
#include "store/logstore.h"

#include <QLocale>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

using namespace talvent;
using namespace talvent::test;

namespace
{

// Fails the running test with the statement and the driver's error when it does not run; the
// failure only returns from this helper, so the caller goes on but the test is already marked
// failed.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
}

int userVersion(const QString &path)
{
    int version = -1;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    });
    return version;
}

// A store as version 1 of the program left it: the samples with their texts, two stations,
// the autumn's repeated hour, a frost, and two samples that fell in one minute.
QList<Row> writeVersion1(const QString &path)
{
    // The samples are placed in Berlin time so that each keeps the offset that was in force at its
    // instant: +2 h in summer, +1 h in winter.
    const QTimeZone berlin("Europe/Berlin");
    struct V1 {
        int station;
        QDateTime at;
        QString text;
        int humidity;
    };
    // 00:30 UTC on this day is 02:30 summer time, and an hour later it is 02:30 winter time again,
    // so these two samples share a local clock reading but not a UTC instant.
    const QDateTime autumn = QDateTime(QDate(2021, 10, 31), QTime(0, 30), Qt::UTC);
    const QDateTime frost = QDateTime(QDate(2021, 1, 9), QTime(6, 0), Qt::UTC);
    // Station 2's samples lie 5 and 35 seconds past the frost minute, so both fall in one minute;
    // " 4,0" keeps the leading space a one-digit temperature may have.
    const QList<V1> v1{
        {1, autumn.toTimeZone(berlin), QStringLiteral("21,5"), 40},
        {1, autumn.addSecs(3600).toTimeZone(berlin), QStringLiteral("20,9"), 41},
        {1, frost.toTimeZone(berlin), QStringLiteral("-3,5"), 80},
        {1, frost.addSecs(60).toTimeZone(berlin), QStringLiteral("-0,1"), 81},
        {2, frost.addSecs(5).toTimeZone(berlin), QStringLiteral(" 4,0"), 60},
        {2, frost.addSecs(35).toTimeZone(berlin), QStringLiteral(" 4,2"), 61},
    };
    withDatabase(path, [&](QSqlDatabase &db) {
        // Only log_state and log_cells are created beside the samples, as empty tables, so the
        // upgrade finds the version 1 tables it expects.
        exec(db, QStringLiteral("CREATE TABLE log_state(station INTEGER PRIMARY KEY, "
                                "columns INTEGER NOT NULL, rows INTEGER NOT NULL, "
                                "cursor INTEGER NOT NULL, widths TEXT NOT NULL, "
                                "file_name TEXT NOT NULL, unsaved INTEGER NOT NULL, "
                                "base_path TEXT, base_size INTEGER, base_modified INTEGER, "
                                "base_sha1 BLOB)"));
        exec(db, QStringLiteral("CREATE TABLE log_cells(station INTEGER NOT NULL, "
                                "row INTEGER NOT NULL, col INTEGER NOT NULL, text TEXT NOT NULL, "
                                "PRIMARY KEY(station, row, col)) WITHOUT ROWID"));
        // The version 1 key is the millisecond instant, which lets station 2's two samples of one
        // minute sit side by side; the upgrade to minutes has to merge them.
        exec(db, QStringLiteral("CREATE TABLE samples(station INTEGER NOT NULL, "
                                "utc_ms INTEGER NOT NULL, utc_offset INTEGER NOT NULL, "
                                "date_text TEXT NOT NULL, time_text TEXT NOT NULL, "
                                "temperature_text TEXT NOT NULL, temperature REAL NOT NULL, "
                                "humidity INTEGER NOT NULL, PRIMARY KEY(station, utc_ms)) "
                                "WITHOUT ROWID"));
        // The version marker is what makes LogStore.open treat the file as version 1 and start its
        // upgrade.
        exec(db, QStringLiteral("PRAGMA user_version=1"));
        QSqlQuery q(db);
        // One prepared statement, with the values bound by position in the order of the table's
        // columns.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO samples VALUES(?, ?, ?, ?, ?, ?, ?, ?)")));
        for (const V1 &s : v1) {
            // Texts and temperature come from sampleOf, the same helper the newer tests use, so
            // they follow the default locale at the time of writing.
            const LogSample sample = sampleOf(s.at, s.text, s.humidity);
            const QVariantList values{
                s.station,       s.at.toMSecsSinceEpoch(), s.at.offsetFromUtc(), sample.dateText,
                sample.timeText, sample.temperatureText,   sample.temperature,   sample.humidity};
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values.at(i));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    });
    // Minutes since the epoch; the rows below give the offset in minutes (60 in winter, 120 in
    // summer) and the temperature in tenths, so "-3,5" is -35.
    const qint64 a = autumn.toSecsSinceEpoch() / 60;
    const qint64 f = frost.toSecsSinceEpoch() / 60;
    // Station 2's two samples in one minute: the later stays.
    return {{1, f, 60, -35, 80},
            {1, f + 1, 60, -1, 81},
            {1, a, 120, 215, 40},
            {1, a + 60, 60, 209, 41},
            {2, f, 60, 42, 61}};
}

// Rounds up to a whole minute index for either sign. For example 60000 gives 1, 60001 gives (60001
// + 59999) / 60000 = 2, -1 gives 0 and -60001 gives -1, because truncating the positive value and
// negating it is the ceiling.
qint64 ceilMinute(qint64 ms)
{
    return ms >= 0 ? (ms + 59999) / 60000 : -((-ms) / 60000);
}

// A minute's texts as the history gives them back.
struct Texts {
    qint64 minute;
    QString date;
    QString time;
    bool operator==(const Texts &) const = default;
};

char *toString(const Texts &t)
{
    // QTest frees the returned string with delete[], which matches qstrdup.
    return qstrdup(QStringLiteral("{%1, \"%2\", \"%3\"}")
                       .arg(t.minute)
                       .arg(t.date, t.time)
                       .toUtf8()
                       .constData());
}

// Reads every minute the history has for a station from the epoch up to 2^50 ms, which is tens of
// thousands of years ahead, so no test date falls outside.
QList<Texts> storedTexts(const QString &path, int station)
{
    QList<Texts> texts;
    HistoryQuery query(path);
    if (!query.open())
        return texts;
    const bool read =
        query.forEach(station, 0, qint64(1) << 50, [&](const HistoryQuery::Minute &m) {
            texts.append({m.utcMs / 60000, m.dateText, m.timeText});
            return true;
        });
    // A failed read adds a minute -1 that carries the error text, so the caller's comparison fails
    // and shows why.
    if (!read)
        texts.append({-1, query.lastError(), QString()});
    return texts;
}

qint64 countOf(const QString &path, const QString &sql)
{
    // Stays -1 when the query fails, because the failed check returns from the lambda before n is
    // set.
    qint64 n = -1;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql) && q.next(), qPrintable(q.lastError().text()));
        n = q.value(0).toLongLong();
    });
    return n;
}

// The texts of a sample as the sampler makes them in the default locale.
LogSample sampledAt(const QDateTime &at, int humidity = 50)
{
    return sampleOf(at, QStringLiteral("21,5"), humidity);
}

// Relative tolerance for means computed from floating sums: for b = 21.5 a and b may differ by
// less than 2.15e-8, and below 1 in magnitude the bound is a fixed 1e-9.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
private:
    // Replaced in init, so each test starts with an empty directory and the previous one is
    // removed when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("talvent.db")); }

    // The generated year in a store of its own, shared by the tests that only read it.
    QTemporaryDir m_yearDir;
    QString yearPath() const { return m_yearDir.filePath(QStringLiteral("year.db")); }
    // Indexed by station minus one, as initTestCase fills it.
    std::array<QList<Row>, 2> m_year;

private Q_SLOTS:
    // The check at the end makes the stored rows the same as m_year, station 1's before station
    // 2's, so the read-only tests can compare answers with m_year directly.
    void initTestCase()
    {
        QVERIFY(m_yearDir.isValid());
        LogStore store(yearPath());
        QVERIFY(store.open().ok);
        for (int station = 1; station <= 2; ++station) {
            QList<Row> &rows = m_year[size_t(station - 1)];
            rows = generatedYear(station);
            QString error;
            QVERIFY2(writeRows(store, rows, &error), qPrintable(error));
        }
        QCOMPARE(storedRows(yearPath()), m_year[0] + m_year[1]);
    }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    // sampledAt makes its texts in the default locale, so a locale set by one test must not reach
    // the next.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    // Buckets and the summary of a range match a count minute by minute, whether they come
    // from the hourly summaries, from the minutes or from both.
    void rangesMatchTheMinutes_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("count");
        // Noon in Berlin on an ordinary day, as the base of the short ranges below.
        const qint64 noon = berlinMs(2021, 5, 17, 12, 0);
        QTest::newRow("one minute") << 1 << noon << noon + 60000 << 1500;
        // A range that ends 1 ms past noon still rounds up to a whole minute, so one bucket comes
        // back even though ten were asked for.
        QTest::newRow("one minute, to within the next") << 1 << noon << noon + 1 << 10;
        // From rounds up to noon - 6 min and to rounds up to noon + 114 min, so 120 minutes are
        // split into 7 uneven buckets.
        QTest::newRow("two hours, unaligned")
            << 1 << noon - 7 * 60000 - 1234 << noon + 113 * 60000 + 99 << 7;
        // The spring day has 1380 minutes, fewer than the 1500 buckets asked for, so each bucket
        // is one minute; the autumn day has exactly 1500.
        QTest::newRow("spring day (23 h)")
            << 1 << berlinMs(2021, 3, 28) << berlinMs(2021, 3, 29) << 1500;
        QTest::newRow("autumn day (25 h)")
            << 1 << berlinMs(2021, 10, 31) << berlinMs(2021, 11, 1) << 1500;
        // 1500 minutes in 97 buckets: by the split in rangesMatchTheMinutes each holds 15 or 16
        // minutes.
        QTest::newRow("autumn day, 97 buckets")
            << 1 << berlinMs(2021, 10, 31) << berlinMs(2021, 11, 1) << 97;
        QTest::newRow("two days") << 1 << berlinMs(2021, 7, 3) << berlinMs(2021, 7, 5) << 1500;
        QTest::newRow("February, across the gap")
            << 1 << berlinMs(2021, 2, 1) << berlinMs(2021, 3, 1) << 1500;
        QTest::newRow("30 days, unaligned") << 1 << berlinMs(2021, 8, 9, 7, 41) + 16789
                                            << berlinMs(2021, 9, 8, 7, 41) + 16789 << 1500;
        QTest::newRow("the year") << 1 << berlinMs(2021, 1, 1) << berlinMs(2022, 1, 1) << 1500;
        QTest::newRow("the year, 7 buckets")
            << 1 << berlinMs(2021, 1, 1) << berlinMs(2022, 1, 1) << 7;
        QTest::newRow("the year, other station")
            << 2 << berlinMs(2021, 1, 1) << berlinMs(2022, 1, 1) << 1500;
        // Starts a month before the first generated minute, so the early buckets are empty and the
        // test skips their values.
        QTest::newRow("before and into the year")
            << 1 << berlinMs(2020, 12, 1) << berlinMs(2021, 1, 2) << 300;
    }
    void rangesMatchTheMinutes()
    {
        QFETCH(int, station);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, count);
        const QList<Row> &rows = m_year[size_t(station - 1)];
        const qint64 first = ceilMinute(from);
        const qint64 size = ceilMinute(to) - first;
        // More buckets than minutes cannot be given back, so the expected count is capped at one
        // bucket per minute.
        const qint64 n = std::min<qint64>(count, size);
        HistoryQuery history(yearPath());
        QVERIFY2(history.open(), qPrintable(history.lastError()));
        const auto buckets = history.buckets(station, from, to, count);
        QVERIFY2(buckets, qPrintable(history.lastError()));
        QCOMPARE(buckets->size(), n);
        for (qint64 i = 0; i < n; ++i) {
            // Bucket i covers minutes ceil(i·size/n) up to, but not including, ceil((i+1)·size/n)
            // from first; with size 120 and n 7, bucket 1 runs from minute 18 up to 35.
            const qint64 lo = first + (i * size + n - 1) / n;
            const qint64 hi = first + ((i + 1) * size + n - 1) / n;
            const Expected e = bruteForce(rows, lo, hi);
            const HistoryQuery::Bucket &b = buckets->at(i);
            const QByteArray where = QByteArray::number(i);
            QVERIFY2(b.startMs == lo * 60000, where.constData());
            QVERIFY2(b.count == e.count, where.constData());
            // An empty bucket has no extremes or means to compare, only its count.
            if (e.count == 0)
                continue;
            // The history gives temperatures in degrees, the rows in tenths, so the value is
            // scaled and rounded before the exact comparison.
            QVERIFY2(qRound(b.tMin * 10) == e.tMin && qRound(b.tMax * 10) == e.tMax,
                     where.constData());
            QVERIFY2(b.hMin == e.hMin && b.hMax == e.hMax, where.constData());
            QVERIFY2(near(b.tMean, e.tMean) && near(b.hMean, e.hMean), where.constData());
        }

        // The summary covers the same whole minutes as all the buckets together: from first, size
        // minutes long.
        const auto summary = history.summary(station, from, to);
        QVERIFY2(summary, qPrintable(history.lastError()));
        const Expected e = bruteForce(rows, first, first + size);
        QCOMPARE(summary->count, e.count);
        QVERIFY(e.count > 0);
        QCOMPARE(qRound(summary->tMin.value * 10), e.tMin);
        // The instant of each extreme must match bruteForce's, so the history and bruteForce must
        // pick the same minute when a value repeats.
        QCOMPARE(summary->tMin.atMs, e.tMinAt * 60000);
        QCOMPARE(qRound(summary->tMax.value * 10), e.tMax);
        QCOMPARE(summary->tMax.atMs, e.tMaxAt * 60000);
        QCOMPARE(summary->hMin.value, double(e.hMin));
        QCOMPARE(summary->hMin.atMs, e.hMinAt * 60000);
        QCOMPARE(summary->hMax.value, double(e.hMax));
        QCOMPARE(summary->hMax.atMs, e.hMaxAt * 60000);
        QVERIFY(near(summary->tMean, e.tMean));
        QVERIFY(near(summary->hMean, e.hMean));

        QList<Row> streamed;
        QVERIFY(history.forEach(station, from, to, [&](const HistoryQuery::Minute &m) {
            // Rebuilt as a Row with the offset in minutes, so the streamed minutes compare
            // directly with the generated ones, order included.
            streamed.append({station, m.utcMs / 60000, m.offsetSeconds / 60, m.tenths, m.humidity});
            return true;
        }));
        QList<Row> inRange;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(inRange),
                     [&](const Row &r) { return r.minute >= first && r.minute < first + size; });
        QCOMPARE(streamed, inRange);
    }

    // Ranges without a minute: nothing at all, or only gaps.
    void rangesWithoutMinutes_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("buckets");
        const qint64 gap = berlinMs(2021, 2, 11);
        // An empty or backwards range gives no buckets at all, not a list of empty ones.
        QTest::newRow("empty") << gap << gap << 0;
        QTest::newRow("backwards") << berlinMs(2021, 6, 2) << berlinMs(2021, 6, 1) << 0;
        // Both ends round up to the same minute, so the range holds no whole minute and gets no
        // buckets.
        QTest::newRow("within one minute") << gap + 1 << gap + 59999 << 0;
        // A range inside the gap still gives all 100 buckets, each with a count of 0.
        QTest::newRow("in the February gap") << gap << gap + 36 * 3600000 << 100;
        QTest::newRow("before the first minute")
            << berlinMs(2020, 1, 1) << berlinMs(2021, 1, 1) << 100;
    }
    void rangesWithoutMinutes()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, buckets);
        HistoryQuery history(yearPath());
        QVERIFY(history.open());
        const auto got = history.buckets(1, from, to, 100);
        QVERIFY(got);
        QCOMPARE(got->size(), buckets);
        for (const HistoryQuery::Bucket &b : *got)
            QCOMPARE(b.count, 0);
        const auto summary = history.summary(1, from, to);
        QVERIFY(summary);
        QCOMPARE(summary->count, 0);
        int streamed = 0;
        QVERIFY(history.forEach(1, from, to, [&](const HistoryQuery::Minute &) {
            ++streamed;
            return true;
        }));
        QCOMPARE(streamed, 0);
    }

    // The autumn's repeated hour comes back twice, in order of its UTC instants, each with its
    // offset; a callback that has enough stops the stream.
    void repeatedAutumnHourKeptTwice()
    {
        HistoryQuery history(yearPath());
        QVERIFY(history.open());
        // 02:00 summer time up to 03:00 winter time: two hours of 02:xx.
        const qint64 from = berlinMs(2021, 10, 31, 1, 0) + 3600000;
        const qint64 to = from + 2 * 3600000;
        QList<HistoryQuery::Minute> minutes;
        QVERIFY(history.forEach(1, from, to, [&](const HistoryQuery::Minute &m) {
            minutes.append(m);
            return true;
        }));
        const QList<Row> &rows = m_year[0];
        // Both ends are whole minutes, so dividing by 60000 gives the same range for bruteForce.
        QCOMPARE(minutes.size(), bruteForce(rows, from / 60000, to / 60000).count);
        QVERIFY(minutes.size() > 100);
        QTime last;
        int repeats = 0;
        for (qsizetype i = 0; i < minutes.size(); ++i) {
            const QDateTime local = minutes.at(i).instant();
            QCOMPARE(local.time().hour(), 2);
            // The first UTC hour is read in summer time (+7200 s) and the second in winter time
            // (+3600 s).
            QCOMPARE(local.offsetFromUtc(), minutes.at(i).utcMs < from + 3600000 ? 7200 : 3600);
            if (i > 0) {
                QVERIFY(minutes.at(i).utcMs > minutes.at(i - 1).utcMs);
                // The local clock goes back only once, where 02:59 summer time is followed by
                // 02:00 winter time.
                repeats += local.time() < last;
            }
            last = local.time();
        }
        QCOMPARE(repeats, 1);
        int taken = 0;
        // The callback returns true for the first two calls and false on the third, so the stream
        // stops after three minutes and forEach still reports success.
        QVERIFY(history.forEach(1, from, to,
                                [&](const HistoryQuery::Minute &) { return ++taken < 3; }));
        QCOMPARE(taken, 3);
    }

    // A worker thread queries while minutes are written: every answer is a whole transaction's,
    // never an error, and the last one has every minute.
    void workerQueriesWhileLogging()
    {
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(1);
        // An empty log's snapshot goes into the store before the minutes are written one by one.
        QVERIFY(store.writeSnapshot(log, FileRef(), 0));
        const QDateTime start(QDate(2022, 5, 1), QTime(8, 0), Qt::UTC);
        constexpr int Minutes = 300;
        std::atomic<bool> done{false};
        QList<qint64> counts;
        QString error;
        // The worker has its own HistoryQuery on the same file. Error and counts are written only
        // by the worker and read only after wait returns.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            HistoryQuery history(path());
            if (!history.open()) {
                error = history.lastError();
                return;
            }
            const qint64 from = start.toMSecsSinceEpoch();
            for (bool last = false; !last;) {
                // Done is read before the queries run, so one full round always follows the last
                // write and sees all 300 minutes; counts.last() depends on that.
                last = done.load();
                const auto buckets = history.buckets(1, from, from + 86400000, 48);
                const auto summary = history.summary(1, from, from + 86400000);
                if (!buckets || !summary) {
                    error = history.lastError();
                    return;
                }
                qint64 inBuckets = 0;
                for (const HistoryQuery::Bucket &b : *buckets)
                    inBuckets += b.count;
                // The buckets and the summary may straddle a write; each alone is whole.
                counts.append(summary->count);
                // The 300 minutes lie within the queried day, so more than that in the buckets
                // would mean minutes counted twice.
                if (inBuckets > Minutes)
                    error = QStringLiteral("%1 minutes in the buckets").arg(inBuckets);
            }
        }));
        worker->start();
        // The main thread writes while the worker reads, so each answer may fall between any two
        // writes.
        for (int m = 0; m < Minutes; ++m)
            QVERIFY2(
                store.writeSample(
                    log, sampleOf(start.addSecs(60 * m), QStringLiteral("21,0"), 40 + m % 20), 1),
                qPrintable(store.lastError()));
        done = true;
        QVERIFY(worker->wait(60000));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!counts.isEmpty());
        // Counts that never go down show that no answer saw a write that was later undone.
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QCOMPARE(counts.last(), Minutes);
    }

    // A store that cannot be read says so instead of answering.
    void unreadableStoreFails()
    {
        HistoryQuery missing(m_dir->filePath(QStringLiteral("missing.db")));
        QVERIFY(!missing.open());
        QVERIFY(!missing.lastError().isEmpty());
        // A version 1 store that no LogStore has opened stays in the old layout: it opens for
        // reading, but every query reports an error.
        writeVersion1(path());
        HistoryQuery old(path());
        QVERIFY(old.open());
        QVERIFY(!old.buckets(1, 0, 3600000, 10));
        QVERIFY(!old.lastError().isEmpty());
        QVERIFY(!old.summary(1, 0, 3600000));
        QVERIFY(!old.forEach(1, 0, 3600000, [](const HistoryQuery::Minute &) { return true; }));
    }

    // A version 1 store opens with every sample kept by its UTC minute, and its hours summed.
    void migrationKeepsEverySample()
    {
        const QList<Row> expected = writeVersion1(path());
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY2(opened.ok, qPrintable(opened.error));
            QVERIFY(opened.setAsideAs.isEmpty());
        }
        QCOMPARE(storedRows(path()), expected);
        QCOMPARE(userVersion(path()), 3);
        withDatabase(path(), [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT station, n, t_sum, t_min, t_min_at, t_max, "
                                          "h_sum FROM sample_hours ORDER BY station, hour")));
            const qint64 f = expected.at(0).minute;
            // The frost hour holds station 1's two samples: n 2, t_sum -35 + -1 = -36, minimum -35
            // at the first minute, maximum -1, h_sum 80 + 81 = 161; each autumn sample is alone in
            // its UTC hour.
            const QList<QVariantList> hours{{1, 2, -36, -35, f, -1, 161},
                                            {1, 1, 215, 215, expected.at(2).minute, 215, 40},
                                            {1, 1, 209, 209, expected.at(3).minute, 209, 41},
                                            {2, 1, 42, 42, f, 42, 61}};
            for (const QVariantList &hour : hours) {
                QVERIFY(q.next());
                for (int i = 0; i < hour.size(); ++i)
                    QCOMPARE(q.value(i).toLongLong(), hour.at(i).toLongLong());
            }
            QVERIFY(!q.next());
            // No table of that name is left over once the upgrade is done.
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE name = "
                                          "'samples_v1'")));
            QVERIFY(!q.next());
        });
        // A second start finds nothing left to move.
        LogStore again(path());
        QVERIFY(again.open().ok);
        QCOMPARE(storedRows(path()), expected);
    }

    // A move that fails midway leaves the version 1 store as it was, and says why.
    void failedMigrationLeavesVersion1()
    {
        writeVersion1(path());
        // Something already holds the new table's name.
        withDatabase(path(), [](QSqlDatabase &db) {
            // The upgrade's own table then cannot be created, which makes it fail partway through.
            exec(db, QStringLiteral("CREATE TABLE sample_hours(x)"));
        });
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY(!opened.ok);
            QVERIFY2(opened.error.contains(QStringLiteral("sample_hours")),
                     qPrintable(opened.error));
        }
        QCOMPARE(userVersion(path()), 1);
        withDatabase(path(), [](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT temperature_text) "
                                          "FROM samples")));
            QVERIFY(q.next());
            // Six rows with six different texts show that the version 1 samples are all still
            // there, station 2's two in one minute included.
            QCOMPARE(q.value(0).toInt(), 6);
            QCOMPARE(q.value(1).toInt(), 6);
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE name = "
                                          "'samples_v1'")));
            QVERIFY(!q.next());
        });
    }

    // The date and time texts a station logged come back exactly, whether a minute went in with
    // the live write or with a snapshot, and cost no text of their own.
    void textsRoundTrip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("live");
        for (const bool live : {true, false}) {
            const char *how = live ? "minute write" : "snapshot";
            QTest::addRow("en_GB, %s", how)
                << QLocale(QLocale::English, QLocale::UnitedKingdom) << live;
            QTest::addRow("de_DE, %s", how) << QLocale(QLocale::German, QLocale::Germany) << live;
            QTest::addRow("en_US, %s", how)
                << QLocale(QLocale::English, QLocale::UnitedStates) << live;
        }
    }
    void textsRoundTrip()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, live);
        // Restored by cleanup after the test.
        QLocale::setDefault(locale);
        // Morning and afternoon, a day past the 12th, seconds 0 and 59, the spring change and a
        // clock that is hours away from UTC.
        const QList<QDateTime> times{
            QDateTime(QDate(2026, 12, 13), QTime(4, 33, 58), berlin()),
            QDateTime(QDate(2026, 12, 13), QTime(16, 5, 0), berlin()),
            QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59), berlin()),
            QDateTime(QDate(2021, 3, 28), QTime(3, 0, 7), berlin()),
            QDateTime(QDate(2026, 1, 2), QTime(0, 0, 12), QTimeZone(-5 * 3600)),
        };
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(1);
        QVERIFY(store.writeSnapshot(log, FileRef(), 0));
        QList<Texts> expected;
        QList<LogSample> samples;
        for (const QDateTime &at : times) {
            const LogSample sample = sampledAt(at);
            samples.append(sample);
            expected.append({at.toSecsSinceEpoch() / 60, sample.dateText, sample.timeText});
        }
        // The history gives minutes in UTC order, and the times above are listed in another order.
        std::sort(expected.begin(), expected.end(),
                  [](const Texts &a, const Texts &b) { return a.minute < b.minute; });
        // In the US format the last minute (23:59:59) must read as PM, which shows that this
        // locale really gives other time texts.
        if (locale.country() == QLocale::UnitedStates)
            QVERIFY2(expected.constLast().time.endsWith(QLatin1String("PM")),
                     qPrintable(expected.constLast().time));
        if (live) {
            for (const LogSample &sample : std::as_const(samples)) {
                const int row = log.cursor();
                log.append(sample);
                QVERIFY2(store.writeSample(log, sample, row), qPrintable(store.lastError()));
            }
        } else {
            QVERIFY2(store.writeSnapshot(log, FileRef(), 0, samples),
                     qPrintable(store.lastError()));
        }
        QCOMPARE(storedTexts(path(), 1), expected);
        // Every text can be made again from the format, so no minute needs a text row of its own.
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM sample_texts")), 0);
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM text_formats")), 1);
        // Every minute written refers to the one format row.
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM samples WHERE "
                                                "text_format = (SELECT id FROM text_formats)")),
                 qint64(times.size()));
    }

    // Texts the current format does not give back are kept as they are, and a minute written
    // again takes its new texts, either way.
    void foreignTextsKeptVerbatim()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(2);
        const QDateTime at(QDate(2026, 12, 13), QTime(4, 33, 58), berlin());
        const qint64 m = at.toSecsSinceEpoch() / 60;
        // Each sample below has texts the German format would not give: a foreign date and time, a
        // time one second off, control and quote characters, and no texts at all; the last one is
        // plain.
        LogSample other = sampledAt(at);
        other.dateText = QStringLiteral("2026-12-13");
        other.timeText = QStringLiteral("4:33:58 AM");
        LogSample secondOff = sampledAt(at.addSecs(60));
        secondOff.timeText = QStringLiteral("04:34:57");
        LogSample quoted = sampledAt(at.addSecs(120));
        quoted.dateText = QStringLiteral("13.12.2026 \"Sonntag\"\t\\");
        LogSample none = sampledAt(at.addSecs(180));
        none.dateText.clear();
        none.timeText.clear();
        const LogSample plain = sampledAt(at.addSecs(240));
        QVERIFY2(store.writeSnapshot(log, FileRef(), 0, {other, secondOff, quoted, none, plain}),
                 qPrintable(store.lastError()));
        const QList<Texts> expected{{m, other.dateText, other.timeText},
                                    {m + 1, secondOff.dateText, secondOff.timeText},
                                    {m + 2, quoted.dateText, quoted.timeText},
                                    {m + 3, QString(), QString()},
                                    {m + 4, plain.dateText, plain.timeText}};
        QCOMPARE(storedTexts(path(), 2), expected);
        // Three text rows for five minutes: the plain minute needs none, and by this count neither
        // does the one with empty texts.
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM sample_texts")), 3);

        // Written again: the foreign minute now as the sampler makes it, the plain one foreign.
        LogSample plainAgain = sampledAt(at.addSecs(240));
        plainAgain.timeText = QStringLiteral("vier Uhr");
        // Rewriting the foreign minute with the sampler's texts removes its text row, and making
        // the plain one foreign adds one, so the count stays at three.
        QVERIFY(store.writeSnapshot(log, FileRef(), 0, {sampledAt(at), plainAgain}));
        QList<Texts> again = expected;
        again[0] = {m, sampledAt(at).dateText, sampledAt(at).timeText};
        again[4].time = plainAgain.timeText;
        QCOMPARE(storedTexts(path(), 2), again);
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM sample_texts")), 3);
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM sample_texts WHERE "
                                                "minute = %1")
                                     .arg(m)),
                 0);
    }

    // Each regional format minutes were logged in is one row, added when it changes; its
    // minutes keep their texts.
    void formatChangeGetsNewId()
    {
        const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(1);
        QVERIFY(store.writeSnapshot(log, FileRef(), 0));
        const QDateTime start(QDate(2026, 12, 13), QTime(16, 33, 21), berlin());
        QList<Texts> expected;
        // The format in force changes from GB to US and back, so it switches twice but only two
        // formats occur.
        const QList<QLocale> locales{gb, gb, us, us, gb};
        for (qsizetype i = 0; i < locales.size(); ++i) {
            QLocale::setDefault(locales.at(i));
            const LogSample sample = sampledAt(start.addSecs(60 * i));
            const int row = log.cursor();
            log.append(sample);
            QVERIFY2(store.writeSample(log, sample, row), qPrintable(store.lastError()));
            expected.append({start.toSecsSinceEpoch() / 60 + i, sample.dateText, sample.timeText});
        }
        QCOMPARE_NE(expected.at(1).time, expected.at(2).time);
        QCOMPARE(storedTexts(path(), 1), expected);
        // Going back to GB reuses its row rather than adding a third.
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM text_formats")), 2);
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(DISTINCT text_format) FROM samples")),
                 2);
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM sample_texts")), 0);
        // Another program's start finds the rows there and adds none.
        LogStore again(path());
        QVERIFY(again.open().ok);
        const LogSample sample = sampledAt(start.addSecs(600));
        QVERIFY(again.writeSnapshot(log, FileRef(), 0, {sample}));
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM text_formats")), 2);
        QCOMPARE(storedTexts(path(), 1).constLast().time, sample.timeText);
    }

    // A version 2 store keeps every minute and hour as it was; its minutes have no texts.
    void upgradeFrom2KeepsEveryMinute()
    {
        // Part of each station's generated year: 3000 minutes of station 1 and 200 of station 2.
        const QList<Row> rows = m_year[0].mid(0, 3000) + m_year[1].mid(5000, 200);
        {
            LogStore store(path());
            QVERIFY(store.open().ok);
            QString error;
            QVERIFY2(writeRows(store, rows, &error), qPrintable(error));
        }
        // Back to version 2's layout.
        withDatabase(path(), [](QSqlDatabase &db) {
            // Removes what version 3 added, then sets the version back, which leaves a store in
            // version 2's layout.
            exec(db, QStringLiteral("ALTER TABLE samples DROP COLUMN second"));
            exec(db, QStringLiteral("ALTER TABLE samples DROP COLUMN text_format"));
            exec(db, QStringLiteral("DROP TABLE text_formats"));
            exec(db, QStringLiteral("DROP TABLE sample_texts"));
            exec(db, QStringLiteral("PRAGMA user_version=2"));
        });
        // Each hour's row turned into text, so the hours before and after the upgrade compare as
        // plain strings.
        const auto hours = [this] {
            QStringList all;
            withDatabase(path(), [&](QSqlDatabase &db) {
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("SELECT * FROM sample_hours ORDER BY 1, 2")));
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i).toString();
                    all << row.join(u',');
                }
            });
            return all;
        };
        const QStringList before = hours();
        QCOMPARE(before.isEmpty(), false);
        // Read as it is, by a query beside a program that has not opened it yet.
        QCOMPARE(storedTexts(path(), 1).size(), 3000);
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY2(opened.ok, qPrintable(opened.error));
        }
        QCOMPARE(userVersion(path()), 3);
        QCOMPARE(storedRows(path()), rows);
        QCOMPARE(hours(), before);
        const QList<Texts> texts = storedTexts(path(), 1);
        QCOMPARE(texts.size(), 3000);
        QVERIFY(std::all_of(texts.cbegin(), texts.cend(),
                            [](const Texts &t) { return t.date.isEmpty() && t.time.isEmpty(); }));
        // Upgraded minutes refer to no format, which is why their texts come back empty.
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM samples WHERE "
                                                "text_format IS NOT NULL")),
                 0);
        // Minutes logged after the upgrade keep theirs.
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(1);
        const LogSample sample =
            sampledAt(QDateTime(QDate(2026, 12, 13), QTime(4, 33, 58), berlin()));
        QVERIFY(store.writeSnapshot(log, FileRef(), 0, {sample}));
        QCOMPARE(storedTexts(path(), 1).constLast(),
                 (Texts{sample.instant.toSecsSinceEpoch() / 60, sample.dateText, sample.timeText}));
    }

    // A version 1 store's texts come back as they were logged: those of the current format by
    // it, the others as they are.
    void upgradeFrom1KeepsTexts()
    {
        // Set before writeVersion1, so the version 1 texts are made in the GB format that the
        // upgrade then recognises.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const QList<Row> rows = writeVersion1(path());
        QMap<qint64, Texts> v1;
        withDatabase(path(), [&](QSqlDatabase &db) {
            // The earliest instant of all the samples is station 1's frost sample at 06:00:00,
            // whose time text becomes one the GB format cannot give.
            exec(db, QStringLiteral("UPDATE samples SET time_text = '6 Uhr' WHERE station = 1 "
                                    "AND utc_ms = (SELECT MIN(utc_ms) FROM samples)"));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT utc_ms, date_text, time_text FROM samples "
                                          "WHERE station = 1 ORDER BY utc_ms")));
            while (q.next()) {
                const qint64 minute = q.value(0).toLongLong() / 60000;
                v1.insert(minute, {minute, q.value(1).toString(), q.value(2).toString()});
            }
        });
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY2(opened.ok, qPrintable(opened.error));
        }
        QCOMPARE(userVersion(path()), 3);
        QCOMPARE(storedRows(path()), rows);
        QCOMPARE(storedTexts(path(), 1), v1.values());
        // Only the changed sample needs a text row; the other version 1 texts are reproduced by
        // the format.
        QCOMPARE(countOf(path(), QStringLiteral("SELECT COUNT(*) FROM sample_texts")), 1);
        // Station 2's two samples in one minute: the later one's texts.
        const QList<Texts> two = storedTexts(path(), 2);
        QCOMPARE(two.size(), 1);
        // The sample at 35 seconds past the minute is the later of the two, so its texts are the
        // ones kept.
        QVERIFY2(two.at(0).time.endsWith(QLatin1String(":35")), qPrintable(two.at(0).time));
    }

    // A store from a newer program is neither opened nor changed.
    void newerStoreIsLeftAlone()
    {
        withDatabase(path(), [](QSqlDatabase &db) {
            exec(db, QStringLiteral("CREATE TABLE samples(station, minute, later_column)"));
            exec(db, QStringLiteral("PRAGMA user_version=4"));
        });
        {
            LogStore store(path());
            const LogStore::Opened opened = store.open();
            QVERIFY(!opened.ok);
            QVERIFY(!opened.error.isEmpty());
            QVERIFY(!store.isOpen());
        }
        QCOMPARE(userVersion(path()), 4);
        withDatabase(path(), [](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema")));
            QVERIFY(q.next());
            // The one table created above is still the only one, so the store was not touched.
            QCOMPARE(q.value(0).toInt(), 1);
        });
    }

    // The temperature is kept in tenths as the clock sends it; a finer text is rounded to the
    // nearest tenth, halves away from zero.
    void temperatureInTenths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tenths");
        QTest::newRow("warm") << "23,5" << 235;
        QTest::newRow("one digit") << " 4,0" << 40;
        QTest::newRow("just below zero") << "-0,1" << -1;
        QTest::newRow("frost") << "-12,7" << -127;
        QTest::newRow("no decimals") << "23" << 230;
        // 23,46 is 234.6 tenths, which rounds to 235; -3,06 is -30.6, which rounds to -31.
        QTest::newRow("hundredths, up") << "23,46" << 235;
        QTest::newRow("hundredths, down") << "23,44" << 234;
        QTest::newRow("hundredths below zero") << "-3,06" << -31;
    }
    void temperatureInTenths()
    {
        QFETCH(QString, text);
        QFETCH(int, tenths);
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(2);
        const QDateTime at(QDate(2022, 3, 1), QTime(9, 0), Qt::UTC);
        QVERIFY2(store.writeSnapshot(log, FileRef(), 0, {sampleOf(at, text, 50)}),
                 qPrintable(store.lastError()));
        // Written in UTC, so the stored offset is 0.
        const QList<Row> expected{{2, at.toSecsSinceEpoch() / 60, 0, tenths, 50}};
        QCOMPARE(storedRows(path()), expected);
    }

    // A minute written again with other values replaces it, and its hour is summed again; the
    // same values again change nothing.
    void minuteWrittenAgainReplacesIt()
    {
        LogStore store(path());
        QVERIFY(store.open().ok);
        StationLog log(1);
        const QDateTime at(QDate(2022, 3, 1), QTime(9, 10), Qt::UTC);
        const qint64 m = at.toSecsSinceEpoch() / 60;
        QVERIFY(store.writeSnapshot(log, FileRef(), 0,
                                    {sampleOf(at, QStringLiteral("30,0"), 50),
                                     sampleOf(at.addSecs(60), QStringLiteral("20,0"), 40)}));
        // The first snapshot writes 30,0/50 at m and 20,0/40 at m + 1; this one replaces minute m,
        // and the identical write after it must change nothing.
        QVERIFY(store.writeSnapshot(log, FileRef(), 0, {sampleOf(at, QStringLiteral("10,0"), 45)}));
        QVERIFY(store.writeSnapshot(log, FileRef(), 0, {sampleOf(at, QStringLiteral("10,0"), 45)}));
        const QList<Row> expected{{1, m, 0, 100, 45}, {1, m + 1, 0, 200, 40}};
        QCOMPARE(storedRows(path()), expected);
        withDatabase(path(), [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT n, t_sum, t_min, t_min_at, t_max, t_max_at, "
                                          "h_sum, h_min, h_max FROM sample_hours")));
            QVERIFY(q.next());
            // One hour of two minutes: t_sum 100 + 200 = 300, minimum 100 at m, maximum 200 at m +
            // 1, h_sum 45 + 40 = 85, humidity from 40 to 45; n stays 2 after the third write.
            const QList<qint64> hour{2, 300, 100, m, 200, m + 1, 85, 40, 45};
            for (int i = 0; i < hour.size(); ++i)
                QCOMPARE(q.value(i).toLongLong(), hour.at(i));
            QVERIFY(!q.next());
        });
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
