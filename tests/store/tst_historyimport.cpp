/*
 * Tests the import of logged temperature and humidity files into the history store, from finding
 * which date and time patterns fit a file to the rows, hourly summaries and queries that result.
 * Each test writes a log file into a fresh temporary folder, often seeds the store first with
 * makeStore, scans the file with findRowPatterns, imports it with importLogFile and compares what
 * the database then holds against rows computed here. verifyHistory checks both the sample_hours
 * table and HistoryQuery's buckets and summaries against the stored minutes. Local time is pinned
 * to Berlin once for the whole run, so the offset changes in spring and autumn fall on known
 * minutes.
 */
#include "../support/historyyear.h"
#include "../support/loggedfile.h"
#include "core/regional.h"
#include "logfiles/logfileformat.h"
#include "measurements/stationlog.h"
#include "store/historyimport.h"
#include "store/historyquery.h"
#include "store/logstore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <time.h>

using namespace talvent;
using namespace talvent::test;

namespace
{

// A row of a log file: date, time, temperature and humidity texts.
// The minutes a row of loggedMinutes stands for.
Row rowAt(int station, const QDateTime &local, int t10, int humidity)
{
    // The minute is whole UTC minutes since the epoch and the offset is in minutes, so a Berlin
    // summer instant, offsetFromUtc 7200 seconds, gives 120.
    return {station, local.toSecsSinceEpoch() / 60, local.offsetFromUtc() / 60, t10, humidity};
}

// The expected rows for count minutes from start: temperature in tenths 150 + (i*7)%120 - 40, so
// 110 to 229, and humidity 30 + (i*13)%60, so 30 to 89; i = 20 gives 130 and 50. The tests compare
// imports of loggedMinutes' rows to these, so the two must yield the same values minute by minute.
QList<Row> expectedMinutes(int station, const QDateTime &start, int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows << rowAt(station, start.addSecs(qint64(i) * 60), 150 + (i * 7) % 120 - 40,
                      30 + (i * 13) % 60);
    return rows;
}

// The hourly summaries as stored, one text per hour.
QStringList storedHours(const QString &path)
{
    QStringList hours;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        // The column order, station, hour, count, then sum, minimum, minute of minimum, maximum
        // and minute of maximum for temperature and then humidity, must match the order
        // countedHours writes its values in.
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM sample_hours ORDER BY station, hour")));
        while (q.next()) {
            QStringList values;
            // Only the first 13 columns are read; any later column of sample_hours is not
            // compared.
            for (int i = 0; i < 13; ++i)
                values << q.value(i).toString();
            hours << values.join(u',');
        }
    });
    return hours;
}

// The hourly summaries counted again from the minutes, as storedHours gives them.
QStringList countedHours(const QList<Row> &rows)
{
    struct Hour {
        qint64 n = 0, tSum = 0, hSum = 0;
        qint64 tMin = 0, tMinAt = 0, tMax = 0, tMaxAt = 0;
        qint64 hMin = 0, hMinAt = 0, hMax = 0, hMaxAt = 0;
    };
    // Keyed by station and hour so the map iterates in the same order as the SQL's ORDER BY
    // station, hour.
    std::map<std::pair<int, qint64>, Hour> hours;
    for (const Row &r : rows) {
        // Integer division of UTC epoch minutes, so hours are UTC hours, not local ones: minutes
        // 120 to 179 all fall in hour 2.
        Hour &h = hours[{r.station, r.minute / 60}];
        // Minutes come in order: a tie keeps the earlier.
        if (h.n == 0 || r.t10 < h.tMin)
            h.tMin = r.t10, h.tMinAt = r.minute;
        if (h.n == 0 || r.t10 > h.tMax)
            h.tMax = r.t10, h.tMaxAt = r.minute;
        if (h.n == 0 || r.humidity < h.hMin)
            h.hMin = r.humidity, h.hMinAt = r.minute;
        if (h.n == 0 || r.humidity > h.hMax)
            h.hMax = r.humidity, h.hMaxAt = r.minute;
        // The count goes up only after the comparisons, so h.n == 0 marks the hour's first row in
        // each of them above.
        ++h.n;
        h.tSum += r.t10;
        h.hSum += r.humidity;
    }
    QStringList result;
    for (const auto &[key, h] : hours) {
        QStringList values;
        // Thirteen values in the column order storedHours reads, joined with commas so whole rows
        // compare as strings.
        for (const qint64 v : {qint64(key.first), key.second, h.n, h.tSum, h.tMin, h.tMinAt, h.tMax,
                               h.tMaxAt, h.hSum, h.hMin, h.hMinAt, h.hMax, h.hMaxAt})
            values << QString::number(v);
        result << values.join(u',');
    }
    return result;
}

// The summaries agree with the minutes, and so do the history's queries over the whole span
// and over odd parts of it.
void verifyHistory(const QString &path, int station)
{
    // Rows of every station, so the summary comparison below covers the other stations too, not
    // just the one asked for.
    const QList<Row> all = storedRows(path);
    QCOMPARE(storedHours(path), countedHours(all));
    QList<Row> rows;
    for (const Row &r : all)
        if (r.station == station)
            rows << r;
    // A station with no rows leaves nothing to query; the summaries were still checked above.
    if (rows.isEmpty())
        return;
    HistoryQuery query(path);
    QVERIFY2(query.open(), qPrintable(query.lastError()));
    // Times for HistoryQuery are in milliseconds; end is one past the last minute, making the span
    // half open.
    const qint64 first = rows.first().minute * 60000;
    const qint64 end = (rows.last().minute + 1) * 60000;
    const QList<std::pair<qint64, qint64>> ranges{
        {first, end}, {first + 17 * 60000 + 5, end - 23 * 60000}, {first - 3600000, end + 1}};
    for (const auto &[from, to] : ranges) {
        // One bucket, a few, and more buckets than some spans have minutes, so empty buckets occur
        // too.
        for (const int count : {1, 7, 500}) {
            const auto buckets = query.buckets(station, from, to, count);
            QVERIFY2(buckets, qPrintable(query.lastError()));
            for (qsizetype b = 0; b < buckets->size(); ++b) {
                const HistoryQuery::Bucket &bucket = buckets->at(b);
                // Each bucket is taken to run up to the next one's start, and the last up to to,
                // so the buckets must come in order and cover the range without gaps.
                const qint64 bucketEnd = b + 1 < buckets->size() ? buckets->at(b + 1).startMs : to;
                int n = 0;
                int tMin = 0, tMax = 0, hMin = 0, hMax = 0;
                qint64 tSum = 0, hSum = 0;
                for (const Row &r : std::as_const(rows)) {
                    // A minute belongs to the bucket when its start lies in [startMs, bucketEnd).
                    if (r.minute * 60000 < bucket.startMs || r.minute * 60000 >= bucketEnd)
                        continue;
                    // n is still zero at a bucket's first row, so that row seeds the minimum and
                    // maximum instead of the zero they start at.
                    tMin = n ? std::min(tMin, r.t10) : r.t10;
                    tMax = n ? std::max(tMax, r.t10) : r.t10;
                    hMin = n ? std::min(hMin, r.humidity) : r.humidity;
                    hMax = n ? std::max(hMax, r.humidity) : r.humidity;
                    tSum += r.t10;
                    hSum += r.humidity;
                    ++n;
                }
                QCOMPARE(bucket.count, n);
                // An empty bucket is checked only for its count; its other values are not
                // compared.
                if (n == 0)
                    continue;
                // Stored temperatures are tenths of a degree, so the query reports them divided by
                // 10: 215 tenths is 21.5.
                QCOMPARE(bucket.tMin, tMin / 10.0);
                QCOMPARE(bucket.tMax, tMax / 10.0);
                QCOMPARE(bucket.hMin, double(hMin));
                QCOMPARE(bucket.hMax, double(hMax));
                // Means are compared within 1e-9 instead of exactly: 1150 tenths over 5 minutes is
                // 23.0 degrees.
                QVERIFY(qAbs(bucket.tMean - double(tSum) / n / 10.0) < 1e-9);
                QVERIFY(qAbs(bucket.hMean - double(hSum) / n) < 1e-9);
            }
        }
        const auto summary = query.summary(station, from, to);
        QVERIFY2(summary, qPrintable(query.lastError()));
        qint64 n = 0;
        for (const Row &r : std::as_const(rows))
            n += r.minute * 60000 >= from && r.minute * 60000 < to;
        QCOMPARE(summary->count, n);
    }
}

// A store as the program leaves it, with some minutes of the station already in it.
void makeStore(const QString &path, int station, const QList<Row> &minutes)
{
    // The same path may be passed more than once; a later call opens the existing store and adds
    // another station's minutes to it.
    LogStore store(path);
    QVERIFY(store.open().ok);
    StationLog log(station);
    QList<LogSample> samples;
    for (const Row &r : minutes) {
        LogSample s;
        // A fixed-offset zone built from the row's offset, so each sample keeps the offset the row
        // records instead of Berlin's rule for that instant.
        s.instant = QDateTime::fromMSecsSinceEpoch(r.minute * 60000, QTimeZone(r.offsetMin * 60));
        s.temperature = r.t10 / 10.0;
        s.humidity = r.humidity;
        samples << s;
    }
    // All the given minutes go in as one snapshot; an empty list gives a store with no samples for
    // the station.
    QVERIFY2(store.writeSnapshot(log, FileRef(), 0, samples), qPrintable(store.lastError()));
    // The wait comes before the store goes out of scope and before the test reads the database
    // file directly.
    store.waitForSync();
}

RowPattern patternOf(const QString &date, const QString &time)
{
    // Date and time formats read under the C locale, with the remaining member left empty.
    return {date, time, QLocale::c(), {}};
}

QDateTime berlin(int y, int mo, int d, int h, int mi)
{
    // Local time, which is Berlin's once initTestCase has set the zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

} // namespace

// Needed for QList<Cells> to serve as a QTest data column in scanCountsAndRefuses_data.
Q_DECLARE_METATYPE(QList<Cells>)

class TestHistoryImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Every test's store lives in the temporary folder that init makes anew for each test
    // function.
    QString storePath() const { return m_dir->filePath(QStringLiteral("talvent.db")); }
    QString logPath(const QString &name = QStringLiteral("import.log")) const
    {
        return m_dir->filePath(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Local times as in Berlin, whatever the machine's zone, for the changes of offset.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read TZ again, so the zone set just above takes effect in this
        // process.
        tzset();
    }
    void init()
    {
        // A new folder before each test function; the old one goes when its unique_ptr is
        // replaced, so no test sees another's files.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The patterns a file fits, whoever logged it and whoever imports it: the user's regional
    // pattern plays no part in reading another's file.
    void patternsFound_data()
    {
        QTest::addColumn<QString>("writer");   // the locale the rows were logged under
        QTest::addColumn<QString>("importer"); // the regional settings of the import
        QTest::addColumn<QDate>("firstDay");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("formats");
        // Day 13 cannot be a month, so only one order of day and month fits.
        const QDate jan13(2021, 1, 13);
        // The three days logged from 1 February are all up to 12, so either order fits them.
        const QDate feb1(2021, 2, 1);
        QTest::newRow("en_GB by en_US")
            << "en_GB"
            << "en_US" << jan13
            << QStringList{QStringLiteral("day.month.year (13.01.2021 = 13 January 2021)")}
            << QStringList{QStringLiteral("dd.MM.yyyy HH:mm:ss")};
        QTest::newRow("de_DE by C")
            << "de_DE"
            << "" << jan13
            << QStringList{QStringLiteral("day.month.year (13.01.21 = 13 January 2021)")}
            << QStringList{QStringLiteral("dd.MM.yy HH:mm:ss")};
        QTest::newRow("en_US by en_GB")
            << "en_US"
            << "en_GB" << jan13
            << QStringList{QStringLiteral("month.day.year (1.13.21 = 13 January 2021)")}
            << QStringList{QStringLiteral("MM.dd.yy h:mm:ss AP")};
        // The same file gives M.d.yy here rather than the MM.dd.yy of the row before, when the
        // importer's locale is the writer's own.
        QTest::newRow("en_US by itself: its own pattern first")
            << "en_US"
            << "en_US" << jan13
            << QStringList{QStringLiteral("month.day.year (1.13.21 = 13 January 2021)")}
            << QStringList{QStringLiteral("M.d.yy h:mm:ss AP")};
        QTest::newRow("sv_SE by de_DE")
            << "sv_SE"
            << "de_DE" << jan13
            << QStringList{QStringLiteral("year-month-day (2021-01-13 = 13 Januar 2021)")}
            << QStringList{QStringLiteral("yyyy-MM-dd HH:mm:ss")};
        // Both fits are listed, day first before month first, and the labels show the two readings
        // of the same text.
        QTest::newRow("en_GB, days up to 12: both ways")
            << "en_GB"
            << "en_GB" << feb1
            << QStringList{QStringLiteral("day.month.year (01.02.2021 = 1 February 2021)"),
                           QStringLiteral("month.day.year (01.02.2021 = 2 January 2021)")}
            << QStringList{QStringLiteral("dd.MM.yyyy HH:mm:ss"),
                           QStringLiteral("MM.dd.yyyy HH:mm:ss")};
        QTest::newRow("en_US, days up to 12: both ways")
            << "en_US"
            << "C" << feb1
            << QStringList{QStringLiteral("day.month.year (2.1.21 = 2 January 2021)"),
                           QStringLiteral("month.day.year (2.1.21 = 1 February 2021)")}
            << QStringList{QStringLiteral("dd.MM.yy h:mm:ss AP"),
                           QStringLiteral("MM.dd.yy h:mm:ss AP")};
    }
    void patternsFound()
    {
        QFETCH(QString, writer);
        QFETCH(QString, importer);
        QFETCH(QDate, firstDay);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, formats);
        // Three days of minutes, a morning and an afternoon each.
        QList<Cells> rows;
        // Three days, at 09:58 and 15:58, four minutes each: 24 rows crossing the hour, before and
        // after noon.
        for (int d = 0; d < 3; ++d)
            for (const int hour : {9, 15})
                rows << loggedMinutes(localeOf(writer),
                                      QDateTime(firstDay.addDays(d), QTime(hour, 58)), 4);
        writeLog(logPath(), rows);
        const RowPatternScan scan = findRowPatterns(logPath(), {}, localeOf(importer));
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        // The scan counts each data row, here 24; a clean file leaves none unreadable.
        QCOMPARE(scan.rows, qint64(rows.size()));
        QCOMPARE(scan.unreadable, qint64(0));
        QStringList gotLabels, gotFormats;
        for (const RowPattern &p : scan.fitting) {
            gotLabels << p.label;
            // Formats are compared as the date format, a space, then the time format.
            gotFormats << p.dateFormat + u' ' + p.timeFormat;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotFormats, formats);
    }

    // A file logged under each locale goes in minute by minute, with the offset it was logged
    // at, and the summaries and queries agree with the minutes.
    void importsEachLocale_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("count");
        // Across midnight, a month's end and noon.
        QTest::newRow("en_GB") << "en_GB" << berlin(2021, 1, 31, 22, 13) << 3000;
        QTest::newRow("de_DE") << "de_DE" << berlin(2021, 6, 30, 11, 2) << 3000;
        // 2000 minutes from 23:30 on the year's last day cross into the next year.
        QTest::newRow("en_US") << "en_US" << berlin(2021, 12, 31, 23, 30) << 2000;
    }
    void importsEachLocale()
    {
        QFETCH(QString, writer);
        QFETCH(QDateTime, start);
        QFETCH(int, count);
        writeLog(logPath(), loggedMinutes(localeOf(writer), start, count));
        makeStore(storePath(), 2, {});
        // The start days 31, 30 and 31 exceed 12, so exactly one pattern must fit.
        const RowPatternScan scan = findRowPatterns(logPath());
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        QCOMPARE(scan.fitting.size(), qsizetype(1));
        const HistoryImport done =
            importLogFile(storePath(), 2, logPath(), scan.fitting.first(), {}, 700);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.imported, qint64(count));
        QCOMPARE(done.skipped, qint64(0));
        QCOMPARE(done.unreadable, qint64(0));
        // Writes are expected at 700 rows each, rounded up: 3000 rows give 5 writes and 2000 give
        // 3.
        QCOMPARE(done.writes, (count + 699) / 700);
        QCOMPARE(storedRows(storePath()), expectedMinutes(2, start, count));
        verifyHistory(storePath(), 2);
    }

    // The file's date and time texts come back from the history as the file holds them: by
    // the file's format where it makes them again, as they are where it does not.
    void importKeepsFileTexts_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("odd"); // one row's time written another way
        for (const char *writer : {"en_GB", "de_DE", "en_US"}) {
            QTest::addRow("%s", writer) << writer << false;
            QTest::addRow("%s, an odd row", writer) << writer << true;
        }
    }
    void importKeepsFileTexts()
    {
        QFETCH(QString, writer);
        QFETCH(bool, odd);
        const QLocale locale = localeOf(writer);
        // 1500 minutes, 25 hours from 11:30, end on 1 January at 12:30.
        const QDateTime start = berlin(2021, 12, 31, 11, 30);
        QList<Cells> rows = loggedMinutes(locale, start, 1500);
        if (odd)
            rows[700][1] = u' ' + rows[700][1];
        writeLog(logPath(), rows);
        makeStore(storePath(), 1, {});
        const RowPatternScan scan = findRowPatterns(logPath(), {}, locale);
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        const HistoryImport done =
            importLogFile(storePath(), 1, logPath(), scan.fitting.first(), {}, 400);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.unreadable, qint64(0));
        QCOMPARE(done.imported, qint64(rows.size()));
        QStringList texts;
        HistoryQuery query(storePath());
        QVERIFY(query.open());
        // The range from 0 to 2^50 ms takes in every minute the history holds for the station.
        QVERIFY(query.forEach(1, 0, qint64(1) << 50, [&](const HistoryQuery::Minute &m) {
            texts << m.dateText + u'|' + m.timeText;
            return true;
        }));
        QStringList expected;
        // The expected texts are the file's own date and time cells, row by row.
        for (const Cells &row : std::as_const(rows))
            expected << row.at(0) + u'|' + row.at(1);
        QCOMPARE(texts, expected);
        qint64 verbatim = -1;
        withDatabase(storePath(), [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sample_texts")) && q.next());
            verbatim = q.value(0).toLongLong();
        });
        // Only a row whose text the format does not make again is kept as it stands, so the table
        // holds one row with the odd time and none without it.
        QCOMPARE(verbatim, odd ? 1 : 0);
    }

    // Days up to 12 read either way: each choice puts the rows on other days.
    void ambiguousFileImportsAsChosen()
    {
        const QLocale gb(QStringLiteral("en_GB"));
        // 04.03.2021 has a day and month both up to 12, so the scan finds two patterns.
        const QDateTime start = berlin(2021, 3, 4, 10, 0);
        writeLog(logPath(), loggedMinutes(gb, start, 90));
        const RowPatternScan scan = findRowPatterns(logPath(), {}, gb);
        QCOMPARE(scan.fitting.size(), qsizetype(2));
        QList<QList<Row>> imported;
        for (const RowPattern &pattern : scan.fitting) {
            // A separate store per pattern, named by its date format, so the two imports cannot
            // meet.
            const QString path = m_dir->filePath(pattern.dateFormat + QStringLiteral(".db"));
            makeStore(path, 1, {});
            const HistoryImport done = importLogFile(path, 1, logPath(), pattern);
            QVERIFY2(done.ok(), qPrintable(done.error));
            QCOMPARE(done.imported, qint64(90));
            imported << storedRows(path);
            verifyHistory(path, 1);
        }
        // The first fit is day first, giving back the minutes as logged.
        QCOMPARE(imported.at(0), expectedMinutes(1, start, 90));
        // 04.03 read as the 3rd of April, in summer time.
        QCOMPARE(imported.at(1), expectedMinutes(1, berlin(2021, 4, 3, 10, 0), 90));
    }

    // Minutes the history holds stay as they are, whatever the file says of them; a second
    // import of the same file adds nothing.
    void knownMinutesAreSkipped()
    {
        const QLocale de(QStringLiteral("de_DE"));
        const QDateTime start = berlin(2021, 5, 20, 8, 0);
        writeLog(logPath(), loggedMinutes(de, start, 1500));
        // The store logged 100 of those minutes itself, with other values.
        QList<Row> live = expectedMinutes(1, start.addSecs(600 * 60), 100);
        // Negated temperatures and humidity 99 differ from the file's values, so any overwrite
        // would show in the comparison.
        for (Row &r : live)
            r.t10 = -r.t10, r.humidity = 99;
        // And another station's minutes, which the import leaves alone.
        const QList<Row> other = expectedMinutes(2, start, 300);
        makeStore(storePath(), 1, live);
        makeStore(storePath(), 2, other);
        // Given directly rather than scanned; two-digit years as the de_DE rows are written.
        const RowPattern pattern =
            patternOf(QStringLiteral("dd.MM.yy"), QStringLiteral("HH:mm:ss"));

        const HistoryImport first = importLogFile(storePath(), 1, logPath(), pattern, {}, 400);
        QVERIFY2(first.ok(), qPrintable(first.error));
        // 1500 file rows less the 100 the store already holds.
        QCOMPARE(first.imported, qint64(1400));
        QCOMPARE(first.skipped, qint64(100));
        QList<Row> expected = expectedMinutes(1, start, 1500);
        for (qsizetype i = 0; i < live.size(); ++i)
            expected[600 + i] = live.at(i);
        const QList<Row> afterFirst = storedRows(storePath());
        // Station 1's minutes come first, then station 2's untouched ones.
        QCOMPARE(afterFirst, expected + other);
        verifyHistory(storePath(), 1);

        const HistoryImport second = importLogFile(storePath(), 1, logPath(), pattern, {}, 400);
        QVERIFY2(second.ok(), qPrintable(second.error));
        QCOMPARE(second.imported, qint64(0));
        // Every row of the file is now known, so all 1500 are skipped and nothing changes.
        QCOMPARE(second.skipped, qint64(1500));
        QCOMPARE(storedRows(storePath()), afterFirst);
        verifyHistory(storePath(), 1);
    }

    // Rows that cannot be read are counted and left out; the header and blank rows are no rows.
    void unreadableRowsAreCounted_data()
    {
        QTest::addColumn<Cells>("bad");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<int>("skipped");
        QTest::newRow("no such day") << Cells{"32.05.2021", "10:00:00", "20,1", "40"} << 1 << 0;
        // 2021 is not a leap year.
        QTest::newRow("29 February") << Cells{"29.02.2021", "10:00:00", "20,1", "40"} << 1 << 0;
        QTest::newRow("hour 25") << Cells{"20.05.2021", "25:00:00", "20,1", "40"} << 1 << 0;
        QTest::newRow("text for a date") << Cells{"yesterday", "10:00:00", "20,1", "40"} << 1 << 0;
        QTest::newRow("no date") << Cells{"", "10:00:00", "20,1", "40"} << 1 << 0;
        QTest::newRow("no time") << Cells{"20.05.2021", "", "20,1", "40"} << 1 << 0;
        QTest::newRow("bad temperature") << Cells{"20.05.2021", "10:00:00", "2x,1", "40"} << 1 << 0;
        QTest::newRow("no temperature") << Cells{"20.05.2021", "10:00:00", "", "40"} << 1 << 0;
        QTest::newRow("bad humidity") << Cells{"20.05.2021", "10:00:00", "20,1", "4O"} << 1 << 0;
        QTest::newRow("humidity over 100")
            << Cells{"20.05.2021", "10:00:00", "20,1", "140"} << 1 << 0;
        // Berlin's clocks went from 02:00 straight to 03:00 that night, so 02:30 names no instant.
        QTest::newRow("spring's skipped hour")
            << Cells{"28.03.2021", "02:30:00", "20,1", "40"} << 1 << 0;
        // A repeated header and an all-empty row count as neither unreadable nor skipped.
        QTest::newRow("header again")
            << Cells{"Date", "Time", "Temperature °C", "Humidity %"} << 0 << 0;
        QTest::newRow("blank row") << Cells{"", "", "", ""} << 0 << 0;
        // 23:59:30 falls in the minute 23:59 the file also logs, so one of the two rows is
        // skipped.
        QTest::newRow("a minute twice") << Cells{"20.05.2021", "23:59:30", "20,1", "40"} << 0 << 1;
        // A point instead of the decimal comma still reads, and the row adds a minute.
        QTest::newRow("temperature with a point")
            << Cells{"20.05.2021", "10:00:00", "20.1", "40"} << 0 << 0;
    }
    void unreadableRowsAreCounted()
    {
        QFETCH(Cells, bad);
        QFETCH(int, unreadable);
        QFETCH(int, skipped);
        const QLocale gb(QStringLiteral("en_GB"));
        // The day's last ten minutes, the odd row in their midst.
        QList<Cells> rows = loggedMinutes(gb, berlin(2021, 5, 20, 23, 50), 10);
        rows.insert(5, bad);
        writeLog(logPath(), rows);
        makeStore(storePath(), 1, {});

        const RowPatternScan scan = findRowPatterns(logPath(), {}, gb);
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        QCOMPARE(scan.fitting.size(), qsizetype(1));
        // Anything but the header's text or all-empty cells counts as a row in the scan.
        const bool isRow =
            bad.join(QString()) != QStringLiteral("DateTimeTemperature °CHumidity %") &&
            !bad.join(QString()).isEmpty();
        QCOMPARE(scan.rows, qint64(10 + (isRow ? 1 : 0)));
        const HistoryImport done =
            importLogFile(storePath(), 1, logPath(), scan.fitting.first(), {}, 3);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.unreadable, qint64(unreadable));
        QCOMPARE(done.skipped, qint64(skipped));
        // The odd row adds a minute only when it was neither unreadable nor skipped, as with the
        // point in the temperature.
        const int extra = isRow && unreadable == 0 && skipped == 0 ? 1 : 0;
        QCOMPARE(done.imported, qint64(10 + extra));
        QCOMPARE(storedRows(storePath()).size(), qsizetype(10 + extra));
        verifyHistory(storePath(), 1);
    }

    // Rows no pattern reads do not stop the others from fitting; a file that nothing fits is an
    // error, and so is one whose rows need two patterns.
    void scanCountsAndRefuses_data()
    {
        QTest::addColumn<QList<Cells>>("rows");
        QTest::addColumn<int>("fitting");
        QTest::addColumn<int>("unreadable");
        // Day 13 makes the good row fit day first only.
        const Cells good{"13.01.2021", "10:00:00", "20,1", "40"};
        const Cells garbage{"garbage", "10:00:00", "20,1", "40"};
        QTest::newRow("garbage among good rows")
            << QList<Cells>{good, garbage, good, garbage} << 1 << 2;
        QTest::newRow("garbage only") << QList<Cells>{garbage, garbage} << 0 << 2;
        // 01.13.2021 fits month first only, so no single pattern reads every row and nothing fits,
        // though no row is unreadable under some pattern.
        QTest::newRow("day first and month first")
            << QList<Cells>{good, Cells{"01.13.2021", "10:00:00", "20,1", "40"}} << 0 << 0;
        // Only a header: no rows, no fit, and so an error.
        QTest::newRow("header only") << QList<Cells>{} << 0 << 0;
    }
    void scanCountsAndRefuses()
    {
        QFETCH(QList<Cells>, rows);
        QFETCH(int, fitting);
        QFETCH(int, unreadable);
        writeLog(logPath(), rows);
        const RowPatternScan scan =
            findRowPatterns(logPath(), {}, QLocale(QStringLiteral("en_GB")));
        QCOMPARE(scan.fitting.size(), qsizetype(fitting));
        // The scan reports an error exactly when nothing fits.
        QCOMPARE(scan.error.isEmpty(), fitting > 0);
        QCOMPARE(scan.unreadable, qint64(unreadable));
        QCOMPARE(scan.rows, qint64(rows.size()));
    }

    // Both passes through the autumn's repeated hour, in the order logged: the second pass is
    // standard time, so every minute goes in once, and the offsets say which is which.
    void autumnKeepsBothRepeatedHours_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("twice"); // a row logged twice in a minute; -1 for none
        QTest::newRow("de_DE") << "de_DE" << -1;
        QTest::newRow("en_US") << "en_US" << -1;
        // Twice in the first pass, twice at the second pass's start: one minute each.
        QTest::newRow("de_DE, 02:10 summer time twice") << "de_DE" << 40;
        QTest::newRow("de_DE, 02:00 standard time twice") << "de_DE" << 90;
    }
    void autumnKeepsBothRepeatedHours()
    {
        QFETCH(QString, writer);
        QFETCH(int, twice);
        const QLocale locale(writer);
        // 01:30 summer time (23:30 UTC) for three and a half hours of UTC minutes.
        const QDateTime start =
            QDateTime(QDate(2021, 10, 30), QTime(23, 30), Qt::UTC).toLocalTime();
        QCOMPARE(start.time(), QTime(1, 30));
        // 210 minutes end at 03:00 UTC, 04:00 standard time; index 30 is 00:00 UTC, 02:00 summer
        // time, and index 90 is 01:00 UTC, 02:00 standard time.
        const int count = 210;
        QList<Cells> logged = loggedMinutes(locale, start, count);
        if (twice >= 0)
            logged.insert(twice + 1, logged.at(twice));
        writeLog(logPath(), logged);
        makeStore(storePath(), 1, {});
        const RowPatternScan scan = findRowPatterns(logPath(), {}, locale);
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        const HistoryImport done =
            importLogFile(storePath(), 1, logPath(), scan.fitting.first(), {}, 50);
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.imported, qint64(count));
        // The logged copy adds no minute; it is counted as skipped.
        QCOMPARE(done.skipped, qint64(twice >= 0 ? 1 : 0));
        const QList<Row> rows = storedRows(storePath());
        QCOMPARE(rows, expectedMinutes(1, start, count));
        // 02:00 local twice: an hour apart, summer time then standard time.
        QCOMPARE(rows.at(30).offsetMin, 120);
        QCOMPARE(rows.at(90).offsetMin, 60);
        QCOMPARE(rows.at(90).minute - rows.at(30).minute, 60);
        verifyHistory(storePath(), 1);
    }

    // A cancel or a failure midway, after some chunks are in, leaves the history as it was,
    // including minutes another writer added meanwhile.
    void interruptedImportLeavesHistory_data()
    {
        QTest::addColumn<int>("stopAfter"); // chunks in before the cancel; -1 for none
        QTest::addColumn<int>("failAt");    // the row whose chunk fails; -1 for none
        QTest::newRow("cancel before any chunk") << 0 << -1;
        QTest::newRow("cancel after one chunk") << 1 << -1;
        QTest::newRow("cancel after three chunks") << 3 << -1;
        // 3000 rows at 500 per chunk make 6 chunks, so stopping after 5 leaves the last one out.
        QTest::newRow("cancel before the last chunk") << 5 << -1;
        // Row 150 lies in the first chunk, rows 0 to 499; row 1750 in the fourth, 1500 to 1999;
        // row 2980 in the last, 2500 to 2999.
        QTest::newRow("store fails at the first chunk") << -1 << 150;
        QTest::newRow("store fails at the fourth chunk") << -1 << 1750;
        QTest::newRow("store fails at the last chunk") << -1 << 2980;
    }
    void interruptedImportLeavesHistory()
    {
        QFETCH(int, stopAfter);
        QFETCH(int, failAt);
        const QLocale gb(QStringLiteral("en_GB"));
        const QDateTime start = berlin(2021, 8, 13, 6, 0);
        writeLog(logPath(), loggedMinutes(gb, start, 3000));
        // Some of the file's minutes and others before and after them.
        QList<Row> before = expectedMinutes(1, start.addSecs(-600 * 60), 700) +
                            expectedMinutes(1, start.addSecs(1000 * 60), 50) +
                            expectedMinutes(1, start.addSecs(2990 * 60), 100);
        // Sorted by minute with one row each before they go into the store.
        std::sort(before.begin(), before.end(),
                  [](const Row &a, const Row &b) { return a.minute < b.minute; });
        before.erase(std::unique(before.begin(), before.end(),
                                 [](const Row &a, const Row &b) { return a.minute == b.minute; }),
                     before.end());
        makeStore(storePath(), 1, before);
        if (failAt >= 0) {
            // The disk, as it were, refuses one minute of the file.
            const qint64 minute = start.addSecs(qint64(failAt) * 60).toSecsSinceEpoch() / 60;
            withDatabase(storePath(), [&](QSqlDatabase &db) {
                QSqlQuery q(db);
                // The trigger aborts any insert of that one minute with the given message, which
                // the import's error must then carry.
                QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON samples "
                                               "WHEN NEW.minute = %1 BEGIN SELECT RAISE(ABORT, "
                                               "'disk I/O error'); END")
                                    .arg(minute)),
                         qPrintable(q.lastError().text()));
            });
        }
        // Snapshots taken after the trigger exists, to compare with once the import has stopped.
        const QList<Row> rowsBefore = storedRows(storePath());
        const QStringList hoursBefore = storedHours(storePath());

        // Cancel once the history shows the chunks in: the progress is asked before each.
        int chunksSeen = 0;
        const qint64 countBefore = rowsBefore.size();
        qint64 lastCount = countBefore;
        // Its two arguments go unused; a chunk counts as in when the stored row count differs from
        // the last call's.
        const WorkProgress progress{[&](qint64, qint64) {
            // With no cancel asked for, the import always runs on.
            if (stopAfter < 0)
                return true;
            const qint64 now = storedRows(storePath()).size();
            if (now != lastCount)
                ++chunksSeen;
            lastCount = now;
            // stopAfter 0 refuses at the first call, before any chunk; otherwise the import stops
            // once that many chunks have shown up in the history.
            return chunksSeen < stopAfter;
        }};
        const HistoryImport done = importLogFile(
            storePath(), 1, logPath(),
            patternOf(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")), progress, 500);
        QCOMPARE(done.cancelled, stopAfter >= 0);
        QCOMPARE(done.error.isEmpty(), failAt < 0);
        if (failAt >= 0)
            QVERIFY2(done.error.contains(QStringLiteral("disk I/O error")), qPrintable(done.error));
        // Nothing counts as imported, though chunks were seen in the history while the import ran.
        QCOMPARE(done.imported, qint64(0));
        if (stopAfter > 0)
            QCOMPARE(chunksSeen, stopAfter);
        // Rows, summaries and kept texts are all as they were before the import.
        QCOMPARE(storedRows(storePath()), rowsBefore);
        QCOMPARE(storedHours(storePath()), hoursBefore);
        withDatabase(storePath(), [](QSqlDatabase &db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sample_texts")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        });
    }

    // While the import runs on a worker, the program's own minute writes go on and succeed,
    // and both end up in the history with their summaries.
    void importBesideLiveWrites()
    {
        const QLocale gb(QStringLiteral("en_GB"));
        const QDateTime start = berlin(2021, 9, 1, 0, 0);
        const int count = 20000;
        writeLog(logPath(), loggedMinutes(gb, start, count));
        LogStore store(storePath());
        QVERIFY(store.open().ok);
        StationLog log(1);
        // A snapshot with no samples for station 1 comes before the live writes.
        QVERIFY(store.writeSnapshot(log, FileRef(), 0));
        std::atomic<bool> finished{false};
        HistoryImport done;
        // The lambda captures by reference: done is written on the worker and read only after wait
        // returns.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            done = importLogFile(
                storePath(), 1, logPath(),
                patternOf(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")), {}, 1000);
            // Set after done is assigned, so the loop below stops only once the import has
            // returned.
            finished = true;
        }));
        worker->start();
        // Live minutes after the file's, written as fast as the store takes them.
        QList<Row> live;
        // Live minutes start right after the file's last, so the two never share a minute.
        QDateTime at = start.addSecs(qint64(count) * 60);
        // At least five live writes happen even if the import ends first.
        while (!finished || live.size() < 5) {
            LogSample s;
            s.instant = at;
            s.temperature = 12.3;
            s.humidity = 55;
            log.append(s);
            // The sample just appended is the one before the log's cursor.
            QVERIFY2(store.writeSample(log, s, log.cursor() - 1), qPrintable(store.lastError()));
            // 12.3 degrees is 123 tenths.
            live << rowAt(1, at, 123, 55);
            at = at.addSecs(60);
        }
        // Gives the worker up to 60 seconds to end.
        QVERIFY(worker->wait(60000));
        QVERIFY2(done.ok(), qPrintable(done.error));
        QCOMPARE(done.imported, qint64(count));
        store.waitForSync();
        // The imported minutes and then the live ones, in minute order.
        QCOMPARE(storedRows(storePath()), expectedMinutes(1, start, count) + live);
        verifyHistory(storePath(), 1);
    }

    // A file that cannot be read, or no store to put it in, is an error and touches nothing.
    void unreadableFileTouchesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withStore");
        QTest::newRow("no such file") << "missing.log" << true;
        QTest::newRow("a folder") << "folder" << true;
        QTest::newRow("not a log file") << "text.log" << true;
        QTest::newRow("empty file") << "empty.log" << true;
        QTest::newRow("no store") << "import.log" << false;
    }
    void unreadableFileTouchesNothing()
    {
        QFETCH(QString, file);
        QFETCH(bool, withStore);
        // A folder where a file is expected.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        {
            // A file with three columns, and an empty one; both are closed when this block ends.
            QFile text(logPath(QStringLiteral("text.log")));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("Date;Time;Temperature\n20.05.2021;10:00:00;20,1\n");
            QFile empty(logPath(QStringLiteral("empty.log")));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        const QDateTime start = berlin(2021, 5, 20, 8, 0);
        // import.log itself is a good file of 50 minutes, used by the no-store case.
        writeLog(logPath(), loggedMinutes(QLocale(QStringLiteral("en_GB")), start, 50));
        if (withStore)
            makeStore(storePath(), 1, expectedMinutes(1, start.addSecs(-3600), 90));
        const QList<Row> rowsBefore = withStore ? storedRows(storePath()) : QList<Row>();
        const QStringList hoursBefore = withStore ? storedHours(storePath()) : QStringList();
        const RowPattern pattern =
            patternOf(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"));

        // Only the bad files are scanned; the no-store case has a good file and fails at the
        // import.
        if (file != QStringLiteral("import.log")) {
            const RowPatternScan scan = findRowPatterns(logPath(file));
            QVERIFY(!scan.error.isEmpty());
            QVERIFY(scan.fitting.isEmpty());
        }
        // A fixed pattern is passed even where the scan found none.
        const HistoryImport done = importLogFile(storePath(), 1, logPath(file), pattern);
        QVERIFY(!done.error.isEmpty());
        QCOMPARE(done.imported, qint64(0));
        if (withStore) {
            QCOMPARE(storedRows(storePath()), rowsBefore);
            QCOMPARE(storedHours(storePath()), hoursBefore);
        } else {
            // The failed import must not create the store file.
            QVERIFY(!QFile::exists(storePath()));
        }
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestHistoryImport)
#include "tst_historyimport.moc"
