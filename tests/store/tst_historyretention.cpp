/*
 * Tests trimming old minutes out of a station history and the locks that let trims share the store
 * with queries and writes. initTestCase generates six days of minute rows for two stations and
 * writes them once into a template store, and init copies that store so each test trims a copy of
 * its own. After each HistoryTrim or HistoryRetention run, the stored rows, the sample_hours
 * summaries and HistoryQuery's answers are checked against in-memory models built by kept, hoursOf
 * and compareQueries. Threaded tests use semaphores to pause queries, writes and trims at set
 * points, checking that HistoryGate and WriteTurn let waiting readers and writers go before a
 * trim's next transaction.
 */
#include "../support/historyyear.h"
#include "core/timesource.h"
#include "measurements/stationlog.h"
#include "settings/settingnames.h"
#include "store/historygate.h"
#include "store/historyquery.h"
#include "store/historyretention.h"
#include "store/historytrim.h"
#include "store/logstore.h"
#include "store/writeturn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

using namespace talvent;
using namespace talvent::test;

namespace
{

// One hour in milliseconds; a cut-off is floored to a whole hour as cutoff / HourMs * HourMs.
constexpr qint64 HourMs = 3600000;
constexpr qint64 DayMs = 24 * HourMs;

// An hour's summary as the sample_hours table keeps it.
struct Hour {
    // n counts the minutes in the hour; each *At field holds the minute number, not milliseconds,
    // at which that extreme was first seen.
    qint64 n = 0, tSum = 0, tMin = 0, tMinAt = 0, tMax = 0, tMaxAt = 0;
    qint64 hSum = 0, hMin = 0, hMinAt = 0, hMax = 0, hMaxAt = 0;
    // The defaulted comparison covers every field, so two Hours maps compare equal only if every
    // summary matches exactly.
    bool operator==(const Hour &) const = default;
};
using Hours = std::map<std::pair<int, qint64>, Hour>;

// Six days of both stations around the autumn's repeated hour, as Berlin desk clocks log them:
// station 1 with an afternoon off that ends inside an hour and single minutes missing here and
// there, station 2 starting later and off for a whole day.
QList<Row> generatedDays()
{
    QList<Row> rows;
    // Minute numbers since the epoch; the loop covers [first, end), so no row falls on 2 November.
    const qint64 first = berlinMs(2021, 10, 27) / 60000;
    const qint64 end = berlinMs(2021, 11, 2) / 60000;
    // Station 1's gap runs 7 * 60 minutes, from 10:17 to 17:17, so it ends inside the 17:00 hour.
    const qint64 gap1 = berlinMs(2021, 10, 29, 10, 17) / 60000;
    const qint64 start2 = berlinMs(2021, 10, 28, 6, 30) / 60000;
    const qint64 gap2 = berlinMs(2021, 10, 30) / 60000;
    for (int station = 1; station <= 2; ++station) {
        // A fixed seed per station (78 and 79) makes the rows the same on every run.
        QRandomGenerator random(quint32(77 + station));
        int t10 = station == 1 ? 35 : 215;
        int humidity = 50;
        for (qint64 m = first; m < end; ++m) {
            // The walk changes by -3 to +3 tenths each minute and advances even through gaps, so
            // values resume where the walk has drifted to.
            t10 = std::clamp(t10 + int(random.bounded(7)) - 3, -150, 350);
            humidity = std::clamp(humidity + int(random.bounded(3)) - 1, 5, 99);
            // Because || stops early, the one-in-300 random drop is drawn only outside the long
            // gap.
            if (station == 1 && ((m >= gap1 && m < gap1 + 7 * 60) || random.bounded(300) == 0))
                continue;
            if (station == 2 && (m < start2 || (m >= gap2 && m < gap2 + 1440)))
                continue;
            // Minutes east of UTC at that instant, so the offset changes from 120 to 60 at the
            // repeated hour on 31 October.
            const int offset = berlin().offsetFromUtc(QDateTime::fromSecsSinceEpoch(m * 60)) / 60;
            // Rows come out station 1 first, each station in minute order, which is the order
            // storedRows is compared in.
            rows.append({station, m, offset, t10, humidity});
        }
    }
    return rows;
}

// Reads every sample_hours row into a map; a failed query stops the lambda and leaves the map
// partly filled.
Hours storedHours(const QString &path)
{
    Hours hours;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT station, hour, n, t_sum, t_min, t_min_at, t_max, "
                                      "t_max_at, h_sum, h_min, h_min_at, h_max, h_max_at "
                                      "FROM sample_hours")));
        while (q.next()) {
            Hour h;
            // Result columns 2 to 12 fill the fields in the order of the SELECT list, so the two
            // lists must stay aligned.
            qint64 *fields[] = {&h.n,    &h.tSum, &h.tMin,   &h.tMinAt, &h.tMax,  &h.tMaxAt,
                                &h.hSum, &h.hMin, &h.hMinAt, &h.hMax,   &h.hMaxAt};
            for (int i = 0; i < 11; ++i)
                *fields[i] = q.value(i + 2).toLongLong();
            hours[{q.value(0).toInt(), q.value(1).toLongLong()}] = h;
        }
    });
    return hours;
}

// The hourly summaries counted minute by minute; an extreme keeps its earliest minute.
Hours hoursOf(const QList<Row> &rows)
{
    Hours hours;
    for (const Row &r : rows) {
        // operator[] creates a zeroed summary on a station's first minute in an hour, so n == 0
        // marks that first minute.
        Hour &h = hours[{r.station, r.minute / 60}];
        const auto keep = [&](qint64 &value, qint64 &at, qint64 v, bool lower) {
            // A new extreme replaces the old one, and an equal value moves the minute earlier; for
            // example, 5 at minute 10 then 5 at minute 3 leaves the extreme at minute 3.
            if (h.n == 0 || (lower ? v < value : v > value) || (v == value && r.minute < at))
                value = v, at = r.minute;
        };
        keep(h.tMin, h.tMinAt, r.t10, true);
        keep(h.tMax, h.tMaxAt, r.t10, false);
        keep(h.hMin, h.hMinAt, r.humidity, true);
        keep(h.hMax, h.hMaxAt, r.humidity, false);
        ++h.n;
        h.tSum += r.t10;
        h.hSum += r.humidity;
    }
    return hours;
}

// The rows a trim of station (0 both) before the whole hour keptFromMs leaves.
QList<Row> kept(const QList<Row> &rows, int station, qint64 keptFromMs)
{
    QList<Row> left;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(left), [&](const Row &r) {
        // Rows of other stations survive a one-station trim, and so do minutes starting at or
        // after keptFromMs; with keptFromMs at 12:00, 11:59 goes and 12:00 stays.
        return (station != 0 && r.station != station) || r.minute * 60000 >= keptFromMs;
    });
    return left;
}

// Buckets and the summary of the history match a count minute by minute over what is left.
void compareQueries(const QString &path, const QList<Row> &rows)
{
    HistoryQuery history(path);
    QVERIFY2(history.open(), qPrintable(history.lastError()));
    // The window starts at an odd minute and reaches past the data at both ends, so bucket edges
    // do not fall on hour boundaries.
    const qint64 from = berlinMs(2021, 10, 26, 7, 13);
    const qint64 to = berlinMs(2021, 11, 3);
    const qint64 first = from / 60000;
    // The window length in minutes.
    const qint64 size = to / 60000 - first;
    for (int station = 1; station <= 2; ++station) {
        QList<Row> mine;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(mine),
                     [&](const Row &r) { return r.station == station; });
        const auto summary = history.summary(station, from, to);
        QVERIFY2(summary, qPrintable(history.lastError()));
        QCOMPARE(summary->count, mine.size());
        if (!mine.isEmpty()) {
            const auto tMin = std::min_element(mine.begin(), mine.end(),
                                               [](auto &a, auto &b) { return a.t10 < b.t10; });
            const auto hMax = std::max_element(
                mine.begin(), mine.end(), [](auto &a, auto &b) { return a.humidity < b.humidity; });
            // The summary reports degrees, while rows hold tenths, so the value is scaled back to
            // tenths and rounded.
            QCOMPARE(qRound(summary->tMin.value * 10), tMin->t10);
            // min_element returns the first minimum, and the rows are in minute order, so this is
            // the earliest minute of the extreme, matching hoursOf.
            QCOMPARE(summary->tMin.atMs, tMin->minute * 60000);
            QCOMPARE(summary->hMax.value, double(hMax->humidity));
            QCOMPARE(summary->hMax.atMs, hMax->minute * 60000);
            qint64 tSum = 0;
            for (const Row &r : mine)
                tSum += r.t10;
            QVERIFY(std::abs(summary->tMean - double(tSum) / double(mine.size()) / 10.0) < 1e-9);
        }
        constexpr int Count = 37;
        const auto buckets = history.buckets(station, from, to, Count);
        QVERIFY2(buckets, qPrintable(history.lastError()));
        QCOMPARE(buckets->size(), Count);
        for (int i = 0; i < Count; ++i) {
            // Bucket i covers minutes [first + ceil(i*size/Count), first +
            // ceil((i+1)*size/Count)); for size 10 and Count 3, the edges are 0, 4, 7 and 10.
            const qint64 lo = first + (i * size + Count - 1) / Count;
            const qint64 hi = first + ((i + 1) * size + Count - 1) / Count;
            int count = 0;
            int tMax = 0;
            for (const Row &r : mine) {
                if (r.minute < lo || r.minute >= hi)
                    continue;
                // An empty bucket leaves tMax unset, so it is compared only when count > 0.
                tMax = count == 0 ? r.t10 : std::max(tMax, r.t10);
                ++count;
            }
            QCOMPARE(buckets->at(i).count, count);
            if (count > 0)
                QCOMPARE(qRound(buckets->at(i).tMax * 10), tMax);
        }
    }
}

// A PC clock the test sets.
class FixedTime final : public TimeSource
{
public:
    // Installs itself with setTimeSource while it lives and removes itself on destruction, so it
    // must outlive everything that reads the clock.
    explicit FixedTime(qint64 ms) : m_now(QDateTime::fromMSecsSinceEpoch(ms))
    {
        setTimeSource(this);
    }
    ~FixedTime() override { setTimeSource(nullptr); }
    QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

} // namespace

class TestHistoryRetention : public QObject
{
    Q_OBJECT
private:
    // Holds the template store, written once in initTestCase and copied for every test.
    QTemporaryDir m_templateDir;
    QString templatePath() const { return m_templateDir.filePath(QStringLiteral("days.db")); }
    QList<Row> m_rows;
    // init replaces this directory, so each test's copy goes away when the next test starts.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("talvent.db")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_templateDir.isValid());
        m_rows = generatedDays();
        {
            // The braces end the LogStore's lifetime before the template is read back and copied.
            LogStore store(templatePath());
            QVERIFY(store.open().ok);
            QVERIFY(writeRows(store, m_rows));
        }
        // The rows written must read back exactly, with hourly summaries equal to a count of those
        // rows.
        QCOMPARE(storedRows(templatePath()), m_rows);
        QVERIFY(storedHours(templatePath()) == hoursOf(m_rows));
    }
    // Each test trims a store of its own: a copy of the generated days.
    void init()
    {
        // A fresh directory gives QFile::copy a destination that does not exist yet, which it
        // requires.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(templatePath(), path()));
    }

    // A trim keeps exactly the minutes from the whole hour that holds the cut-off on, and every
    // hourly summary left sums exactly the minutes left, in one transaction or in many.
    void trimKeepsTheNewerMinutes_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<qint64>("cutoff");
        QTest::addColumn<int>("firstRows");
        // 01:30 UTC on 31 October is 02:30 CET, the second pass of Berlin's repeated hour; UTC is
        // used because local time is ambiguous there.
        const qint64 autumn =
            QDateTime(QDate(2021, 10, 31), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch();
        const struct {
            const char *name;
            qint64 cutoff;
        } cutoffs[] = {
            {"on a whole hour", berlinMs(2021, 10, 28, 12)},
            {"inside an hour", berlinMs(2021, 10, 28, 12, 41) + 12345},
            {"inside a gap", berlinMs(2021, 10, 29, 14, 30)},
            {"at the end of a gap, inside its hour", berlinMs(2021, 10, 29, 17, 20)},
            {"in the repeated hour", autumn},
            {"before every minute", berlinMs(2021, 10, 1)},
            {"after every minute", berlinMs(2021, 11, 5)},
        };
        // Every cut-off runs for both stations and for each alone, with small and large first
        // transactions: 42 rows.
        for (const auto &c : cutoffs)
            for (int station : {0, 1, 2})
                for (int rows : {100, 2000})
                    QTest::addRow("%s, station %d, %d rows", c.name, station, rows)
                        << station << c.cutoff << rows;
    }
    void trimKeepsTheNewerMinutes()
    {
        QFETCH(int, station);
        QFETCH(qint64, cutoff);
        QFETCH(int, firstRows);
        // Floors to the whole hour, for example 12:41:12.345 to 12:00:00; Berlin's whole-hour
        // offsets make this a local whole hour too.
        const qint64 keptFrom = cutoff / HourMs * HourMs;
        const QList<Row> left = kept(m_rows, station, keptFrom);

        HistoryTrim trim(path());
        QVERIFY2(trim.open(), qPrintable(trim.lastError()));
        TrimControl control;
        control.firstRows = firstRows;
        const TrimReport report = trim.trimBefore(station, cutoff, control);
        QVERIFY2(report.ok, qPrintable(report.error));
        QVERIFY(!report.stopped);
        QCOMPARE(report.keptFromMs, keptFrom);
        QCOMPARE(report.minutes, m_rows.size() - left.size());
        // No query runs here, so the trim is never held off.
        QCOMPARE(report.waits, 0);
        const Hours before = hoursOf(m_rows);
        const Hours after = hoursOf(left);
        // The cut-off falls on a whole hour, so a trim removes only whole hours, and report.hours
        // is the count of summaries that vanish.
        QCOMPARE(report.hours, qint64(before.size() - after.size()));
        // Small first transactions grow, but a long trim still takes more than one.
        if (report.minutes > 4000 && firstRows == 100)
            QVERIFY(report.transactions > 1);
        // Any trim that ran a transaction must report a nonzero longest duration.
        QVERIFY(report.transactions == 0 || report.longestTransactionMs > 0);

        QCOMPARE(storedRows(path()), left);
        QVERIFY(storedHours(path()) == after);
        compareQueries(path(), left);
        // compareQueries can fail only inside itself, so the test stops here rather than run the
        // second trim on a wrong store.
        if (QTest::currentTestFailed())
            return;

        // A second trim at the same cut-off finds nothing more.
        const TrimReport again = trim.trimBefore(station, cutoff);
        QVERIFY(again.ok);
        QCOMPARE(again.minutes, 0);
        QCOMPARE(again.hours, 0);
        QCOMPARE(again.transactions, 0);
    }

    // A store that is not there is not created by a trim.
    void missingStoreIsNotCreated()
    {
        const QString missing = m_dir->filePath(QStringLiteral("missing.db"));
        HistoryTrim trim(missing);
        QVERIFY(!trim.open());
        QVERIFY(!trim.lastError().isEmpty());
        // Opening fails without leaving an empty file behind.
        QVERIFY(!QFile::exists(missing));
        const TrimReport report = trim.trimBefore(0, berlinMs(2021, 11, 1));
        QVERIFY(!report.ok);
        QVERIFY(!report.error.isEmpty());
    }

    // The setting's text as a cap: a whole number of days, else 0, which keeps everything.
    void daysFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");
        QTest::newRow("missing") << QString() << 0;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("30") << "30" << 30;
        QTest::newRow("spaces") << " 365 " << 365;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("decimal") << "1.5" << 0;
        QTest::newRow("word") << "forever" << 0;
    }
    void daysFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, days);
        QCOMPARE(HistoryRetention::daysFromText(text), days);
        // Also pins the setting's name text.
        QCOMPARE(settingnames::historyDays(), QStringLiteral("History days"));
    }

    // The scheduler trims a while after it is made, again when the cap changes, and says what
    // it removed; a cap of 0 removes nothing.
    void retentionTrimsOnItsSchedule()
    {
        // 20:10 CET on 1 November, plus 999 ms, so the floored cut-off drops both the minutes and
        // the milliseconds.
        const qint64 now = berlinMs(2021, 11, 1, 20, 10) + 999;
        const FixedTime clock(now);
        int days = 0;
        int asked = 0;
        HistoryRetention::Delays delays;
        // Zero delays make the scheduled trims run as soon as QTRY_COMPARE spins the event loop.
        delays.afterStartMs = 0;
        delays.afterChangeMs = 0;
        HistoryRetention retention(
            path(),
            [&] {
                ++asked;
                return days;
            },
            delays);
        QSignalSpy started(&retention, &HistoryRetention::trimStarted);
        QSignalSpy trimmed(&retention, &HistoryRetention::trimmed);
        QTRY_COMPARE(trimmed.count(), 1);
        // The cap callback is asked once per trim.
        QCOMPARE(asked, 1);
        // A cap of 0 reports through trimmed but never emits trimStarted.
        QCOMPARE(started.count(), 0);
        // trimmed carries the cap in days and the TrimReport.
        QCOMPARE(trimmed.at(0).at(0).toInt(), 0);
        QCOMPARE(qvariant_cast<TrimReport>(trimmed.at(0).at(1)).minutes, 0);
        QCOMPARE(storedRows(path()), m_rows);
        QVERIFY(!HistoryRetention::describe(0, TrimReport()).isEmpty());

        days = 3;
        retention.daysChanged();
        QTRY_COMPARE(trimmed.count(), 2);
        QVERIFY(!retention.isTrimming());
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toInt(), 3);
        const TrimReport report = qvariant_cast<TrimReport>(trimmed.at(1).at(1));
        QCOMPARE(trimmed.at(1).at(0).toInt(), 3);
        QVERIFY2(report.ok, qPrintable(report.error));
        // 3 * DayMs is 72 hours, not three calendar days: from 19:10 UTC on 1 November, this gives
        // 19:10 UTC on 29 October, floored to 19:00 UTC.
        const qint64 keptFrom = (now - 3 * DayMs) / HourMs * HourMs;
        QCOMPARE(report.keptFromMs, keptFrom);
        const QList<Row> left = kept(m_rows, 0, keptFrom);
        QCOMPARE(report.minutes, m_rows.size() - left.size());
        QCOMPARE(storedRows(path()), left);
        QVERIFY(storedHours(path()) == hoursOf(left));
        QVERIFY(HistoryRetention::describe(3, report).contains(QString::number(report.minutes)));

        // A trim asked for while one runs follows it; a smaller cap removes more.
        days = 2;
        // trimNow starts the trim at once, so isTrimming is already true; the second call, made
        // while it runs, is queued behind it.
        retention.trimNow();
        QVERIFY(retention.isTrimming());
        retention.trimNow();
        QTRY_COMPARE(trimmed.count(), 4);
        const TrimReport second = qvariant_cast<TrimReport>(trimmed.at(2).at(1));
        const TrimReport third = qvariant_cast<TrimReport>(trimmed.at(3).at(1));
        QVERIFY(second.minutes > 0);
        // The queued trim uses the same cap and clock as the one before it, so it finds nothing
        // left to remove.
        QCOMPARE(third.minutes, 0);
        QCOMPARE(storedRows(path()), kept(m_rows, 0, (now - 2 * DayMs) / HourMs * HourMs));
    }

    // A store that cannot be trimmed is reported, not shown in a box.
    void retentionReportsAFailure()
    {
        HistoryRetention::Delays delays;
        delays.afterStartMs = 0;
        HistoryRetention retention(
            m_dir->filePath(QStringLiteral("missing.db")), [] { return 30; }, delays);
        QSignalSpy trimmed(&retention, &HistoryRetention::trimmed);
        QTRY_COMPARE(trimmed.count(), 1);
        const TrimReport report = qvariant_cast<TrimReport>(trimmed.at(0).at(1));
        QVERIFY(!report.ok);
        QVERIFY(HistoryRetention::describe(30, report).contains(report.error));
    }

    // A query streaming minutes on another thread holds the trim off until it ends: the trim
    // waits for it instead of removing anything, then goes through.
    void trimWaitsForARunningQuery()
    {
        QSemaphore inside;
        QSemaphore proceed;
        std::atomic<qint64> streamed{0};
        std::atomic<bool> queryOk{false};
        // The query thread streams station 1's minutes; at the first minute it signals inside and
        // blocks on proceed, so the query stays open.
        std::unique_ptr<QThread> query(QThread::create([&] {
            HistoryQuery history(path());
            if (!history.open())
                return;
            queryOk =
                history.forEach(1, 0, berlinMs(2021, 12, 1), [&](const HistoryQuery::Minute &) {
                    if (streamed++ == 0) {
                        inside.release();
                        proceed.acquire();
                    }
                    return true;
                });
        }));
        // Whatever fails below, both threads end before the test does.
        std::unique_ptr<QThread> trimmer;
        // Releasing proceed frees a blocked query, and the waits keep both threads, which capture
        // locals by reference, from outliving this scope.
        const auto end = qScopeGuard([&] {
            proceed.release();
            query->wait();
            if (trimmer)
                trimmer->wait();
        });
        query->start();
        QVERIFY(inside.tryAcquire(1, 30000));
        QVERIFY(HistoryGate::instance().queryRunning());

        QSemaphore waiting;
        TrimReport report;
        trimmer.reset(QThread::create([&] {
            HistoryTrim trim(path());
            if (!trim.open())
                return;
            TrimControl control;
            // Called when the trim finds a query running and waits for it.
            control.waiting = [&] { waiting.release(); };
            report = trim.trimBefore(0, berlinMs(2021, 10, 30), control);
        }));
        trimmer->start();
        QVERIFY(waiting.tryAcquire(1, 30000));
        // Held off before its first transaction: nothing is gone.
        QVERIFY(!trimmer->isFinished());
        // The row count is read from the main thread while the query is open, and no minute is
        // gone yet.
        QCOMPARE(storedRows(path()).size(), m_rows.size());

        proceed.release();
        QVERIFY(query->wait(30000));
        QVERIFY(trimmer->wait(30000));
        QVERIFY(queryOk);
        const qint64 station1 = std::count_if(m_rows.begin(), m_rows.end(),
                                              [](const Row &r) { return r.station == 1; });
        // The query saw every station 1 minute, so nothing was removed while it was streaming.
        QCOMPARE(streamed.load(), station1);
        QVERIFY2(report.ok, qPrintable(report.error));
        QVERIFY(report.waits >= 1);
        QVERIFY(report.minutes > 0);
        // Station 0 trims both stations.
        QCOMPARE(storedRows(path()), kept(m_rows, 0, berlinMs(2021, 10, 30)));
    }

    // A query that waits for a trim's transaction goes before the trim's next one.
    void waitingQueryGoesBeforeTheNextTransaction()
    {
        HistoryGate &gate = HistoryGate::instance();
        // The main thread takes the gate as a trim transaction would.
        QVERIFY(gate.tryLock());
        QSemaphore inside;
        QSemaphore proceed;
        std::unique_ptr<QThread> query(QThread::create([&] {
            HistoryQuery history(path());
            if (history.open())
                history.forEach(1, 0, berlinMs(2021, 12, 1), [&](const HistoryQuery::Minute &) {
                    inside.release();
                    proceed.acquire();
                    return false;
                });
        }));
        const auto end = qScopeGuard([&] {
            proceed.release();
            query->wait();
        });
        query->start();
        // The gate counts the query as running while it is still only waiting to get in.
        QTRY_VERIFY(gate.queryRunning());
        // The query has not read a minute yet, so it is still blocked on the gate.
        QVERIFY(!inside.tryAcquire());
        gate.unlock();
        // Waiting or already reading, the query keeps the trim out.
        QVERIFY(!gate.tryLock());
        QVERIFY(inside.tryAcquire(1, 30000));
        QVERIFY(!gate.tryLock());
        proceed.release();
        QVERIFY(query->wait(30000));
        // Only after the query ends can the gate be taken again.
        QVERIFY(gate.tryLock());
        gate.unlock();
    }

    // A store write that waits for a trim's transaction goes before the trim's next one.
    void waitingWriteGoesBeforeTheNextTransaction()
    {
        WriteTurn &turn = WriteTurn::instance();
        // The main thread holds the turn as a trim transaction would, so the write thread must
        // wait.
        turn.lock();
        QList<QString> order;
        std::mutex orderMutex;
        const auto note = [&](const QString &what) {
            const std::lock_guard lock(orderMutex);
            order << what;
        };
        std::unique_ptr<QThread> write(QThread::create([&] {
            // The write holds the turn for the lifetime of scoped; waitingWrites counts it while
            // it waits.
            const WriteTurn::Scoped scoped;
            note(QStringLiteral("write"));
        }));
        std::unique_ptr<QThread> trim(QThread::create([&] {
            // lockAfterOthers is the call a trim makes before its next transaction; the expected
            // order puts the waiting write first.
            turn.lockAfterOthers();
            note(QStringLiteral("trim"));
            turn.unlock();
        }));
        write->start();
        // The trim thread starts only once the write is known to be waiting.
        QTRY_COMPARE(turn.waitingWrites(), 1);
        trim->start();
        turn.unlock();
        QVERIFY(write->wait(30000));
        QVERIFY(trim->wait(30000));
        QCOMPARE(order, QList<QString>({QStringLiteral("write"), QStringLiteral("trim")}));
    }

    // Between two of a trim's transactions a query runs at once and sees whole hours only.
    void queryRunsBetweenTransactions()
    {
        QSemaphore committed;
        QSemaphore goOn;
        std::unique_ptr<QThread> trimmer(QThread::create([&] {
            HistoryTrim trim(path());
            if (!trim.open())
                return;
            TrimControl control;
            control.firstRows = 100;
            int count = 0;
            // Called after each committed transaction; the trim pauses after its second one.
            control.committed = [&] {
                if (++count == 2) {
                    committed.release();
                    goOn.acquire();
                }
            };
            trim.trimBefore(1, berlinMs(2021, 11, 1), control);
        }));
        const auto end = qScopeGuard([&] {
            goOn.release();
            trimmer->wait();
        });
        trimmer->start();
        QVERIFY(committed.tryAcquire(1, 30000));
        // A trim of station 1 with firstRows of 100 needs more than two transactions, so it is
        // still running here.
        QVERIFY(!trimmer->isFinished());
        // Part of station 1's old minutes are gone, and the history answers for what is left.
        const QList<Row> now = storedRows(path());
        QVERIFY(now.size() < m_rows.size());
        // Some of station 1's old minutes are still there, so the trim has stopped partway.
        QVERIFY(now.size() > kept(m_rows, 1, berlinMs(2021, 11, 1)).size());
        // Each commit removes whole hours together with their summaries, so the summaries match
        // the rows that are left.
        QVERIFY(storedHours(path()) == hoursOf(now));
        compareQueries(path(), now);
        goOn.release();
        QVERIFY(trimmer->wait(30000));
        QCOMPARE(storedRows(path()), kept(m_rows, 1, berlinMs(2021, 11, 1)));
    }

    // The GUI thread's minute writes go on while a trim runs on a worker, between and beside
    // its transactions; every minute written is kept and summed into its hour.
    void minuteWritesGoOnDuringATrim()
    {
        LogStore store(path());
        QVERIFY(store.open().ok);
        // Each station's log is written once through writeSnapshot before its samples are written.
        std::array<StationLog, 2> logs{StationLog(1), StationLog(2)};
        for (StationLog &log : logs)
            QVERIFY(store.writeSnapshot(log, FileRef(), 0));

        QSemaphore written;
        std::atomic<bool> done{false};
        TrimReport report;
        std::unique_ptr<QThread> trimmer(QThread::create([&] {
            HistoryTrim trim(path());
            if (trim.open()) {
                TrimControl control;
                control.firstRows = 100;
                // Each transaction waits for a minute written after the one before it.
                control.committed = [&] { written.acquire(); };
                report = trim.trimBefore(0, berlinMs(2021, 11, 1, 12), control);
            }
            done = true;
        }));
        const auto end = qScopeGuard([&] {
            // The large release frees the trimmer's pending waits, whatever the test reached,
            // before waiting for it.
            written.release(1 << 24);
            trimmer->wait();
        });
        trimmer->start();
        QList<Row> added;
        qint64 minute = berlinMs(2021, 11, 2) / 60000;
        double longestWrite = 0;
        // Writing stops when the trim finishes, or at 200000 rows.
        while (!done && added.size() < 200000) {
            // Rows alternate between stations 1 and 2, and the minute advances after each station
            // 2 row, so both stations get every minute from 2 November on, after all generated
            // data, with the CET offset of 60.
            const Row r{1 + int(added.size() % 2), minute, 60, 200 + int(added.size() % 50),
                        40 + int(added.size() % 30)};
            minute += added.size() % 2;
            QElapsedTimer timer;
            timer.start();
            QVERIFY2(store.writeSample(logs[size_t(r.station - 1)], sampleOf(r), 1),
                     qPrintable(store.lastError()));
            // The longest single write in milliseconds, reported only through qInfo.
            longestWrite = std::max(longestWrite, double(timer.nsecsElapsed()) / 1e6);
            added.append(r);
            written.release();
        }
        QVERIFY(trimmer->wait(30000));
        QVERIFY2(report.ok, qPrintable(report.error));
        QVERIFY(report.transactions > 1);
        // Since each transaction waited for a write, there are at least as many writes as
        // transactions.
        QVERIFY(added.size() >= report.transactions);
        qInfo("%lld minutes removed in %d transactions, the longest %.1f ms; %lld minutes "
              "written meanwhile, the longest write %.1f ms",
              report.minutes, report.transactions, report.longestTransactionMs,
              qint64(added.size()), longestWrite);

        // Sorting by station and minute puts the kept rows and the new rows in the order the store
        // lists them.
        QList<Row> expected = kept(m_rows, 0, berlinMs(2021, 11, 1, 12)) + added;
        std::sort(expected.begin(), expected.end(), [](const Row &a, const Row &b) {
            return std::pair(a.station, a.minute) < std::pair(b.station, b.minute);
        });
        QCOMPARE(storedRows(path()), expected);
        QVERIFY(storedHours(path()) == hoursOf(expected));
    }
};

// A core application without a GUI gives QTRY_* and the scheduler's timers an event loop.
QTEST_GUILESS_MAIN(TestHistoryRetention)
#include "tst_historyretention.moc"
