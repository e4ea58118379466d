/*
 * Reads one station's minute samples three ways: as per-bucket aggregates for a plot, as a summary
 * of a whole range, or as a stream of single minutes. Minutes turns a millisecond range into whole
 * minutes. The whole hours inside it can then be read from the hourly summary table, and only the
 * leftover minutes from the samples table. Partial results are merged into Bucket fields or into a
 * Tally. buckets() and summary() run all their statements in one Snapshot, and every query holds
 * HistoryGate shared; failures go through fail() into lastError().
 */
#include "historyquery.h"

#include "sampletexts.h"
#include "storeshared.h"

#include "historygate.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

namespace talvent
{

namespace
{

constexpr qint64 MinuteMs = 60000;

// Rounds the quotient toward negative infinity, where C++ division truncates toward zero:
// floorDiv(-1, 60) is 0 - 1 = -1, not 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Rounds up through floorDiv: ceilDiv(60001, 60000) is -floorDiv(-60001, 60000) = -(-2) = 2.
qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

// The minutes of a range: those whose instant lies in [fromMs, toMs).
struct Minutes {
    qint64 from;
    qint64 to;
    // Both ends round up, so minute m is inside exactly when fromMs <= m * 60000 < toMs; fromMs
    // 90000, toMs 180000 gives from 2, to 3. A toMs below fromMs gives an empty range, not a
    // negative size.
    Minutes(qint64 fromMs, qint64 toMs)
        : from(ceilDiv(fromMs, MinuteMs)), to(std::max(from, ceilDiv(toMs, MinuteMs)))
    {
    }
    qint64 size() const { return to - from; }
    // The whole hours inside, [firstHour, endHour), empty when there is none.
    qint64 firstHour() const { return ceilDiv(from, 60); }
    // For minutes [90, 250), firstHour is 2 and endHour is 4, so hours 2 and 3 (minutes 120 to
    // 239) are whole.
    qint64 endHour() const { return std::max(firstHour(), floorDiv(to, 60)); }
};

// Counts, sums and extremes of some minutes; an extreme keeps the earliest minute reaching it.
struct Tally {
    qint64 n = 0;
    qint64 tSum = 0;
    qint64 hSum = 0;
    struct At {
        qint64 value = 0;
        qint64 minute = 0;
    };
    At tMin, tMax, hMin, hMax;

    // A tie goes to the earlier minute, so the winner does not depend on the order in which parts
    // are merged.
    static void keep(At &mine, const At &other, bool lower)
    {
        const bool better = lower ? other.value < mine.value : other.value > mine.value;
        if (better || (other.value == mine.value && other.minute < mine.minute))
            mine = other;
    }
    void add(const Tally &other)
    {
        // An empty part's extremes are zero defaults and would otherwise win a comparison.
        if (other.n == 0)
            return;
        // The first non-empty part is copied rather than compared, for the same reason.
        if (n == 0) {
            *this = other;
            return;
        }
        n += other.n;
        tSum += other.tSum;
        hSum += other.hSum;
        keep(tMin, other.tMin, true);
        keep(tMax, other.tMax, false);
        keep(hMin, other.hMin, true);
        keep(hMax, other.hMax, false);
    }
};

// Where a tally's columns are: the hourly summaries, or the minutes themselves.
struct Source {
    // Column names or SQL expressions put into summary()'s statements, so one code path reads
    // either table.
    QString table, key, n, tSum, hSum, tMin, tMinAt, tMax, tMaxAt, hMin, hMinAt, hMax, hMaxAt;
};

const Source &hours()
{
    static const Source source{
        QStringLiteral("sample_hours"), QStringLiteral("hour"),     QStringLiteral("n"),
        QStringLiteral("t_sum"),        QStringLiteral("h_sum"),    QStringLiteral("t_min"),
        QStringLiteral("t_min_at"),     QStringLiteral("t_max"),    QStringLiteral("t_max_at"),
        QStringLiteral("h_min"),        QStringLiteral("h_min_at"), QStringLiteral("h_max"),
        QStringLiteral("h_max_at")};
    return source;
}

const Source &minutes()
{
    // For single minutes the count column is the literal 1, so SUM counts rows; each extreme is
    // the value column itself, and its "at" column is the row's minute.
    static const Source source{
        QStringLiteral("samples"),  QStringLiteral("minute"),   QStringLiteral("1"),
        QStringLiteral("t10"),      QStringLiteral("humidity"), QStringLiteral("t10"),
        QStringLiteral("minute"),   QStringLiteral("t10"),      QStringLiteral("minute"),
        QStringLiteral("humidity"), QStringLiteral("minute"),   QStringLiteral("humidity"),
        QStringLiteral("minute")};
    return source;
}

// One read transaction around a query's statements, so they all see the same writes.
class Snapshot
{
public:
    // The transaction's result is kept; if it failed, no rollback is attempted.
    explicit Snapshot(QSqlDatabase db) : m_db(std::move(db)), m_ok(m_db.transaction()) {}
    ~Snapshot()
    {
        // Nothing is written through this read-only connection, so the transaction is only ended,
        // never committed.
        if (m_ok)
            m_db.rollback();
    }
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;
    bool ok() const { return m_ok; }
    QString error() const { return m_db.lastError().text(); }

private:
    QSqlDatabase m_db;
    bool m_ok;
};

} // namespace

QDateTime HistoryQuery::Minute::instant() const
{
    // The recorded offset only picks the time zone the instant is shown in; the instant stays
    // utcMs.
    return QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone(offsetSeconds));
}

HistoryQuery::HistoryQuery(const QString &path) : m_path(path) {}

HistoryQuery::~HistoryQuery() = default;

QSqlDatabase HistoryQuery::database() const
{
    // Before open() an invalid handle, on which every statement fails with a reason.
    return m_connection ? m_connection->db() : QSqlDatabase();
}

bool HistoryQuery::fail(const QString &what)
{
    m_error = what;
    return false;
}

// Repeated calls reuse the open connection.
bool HistoryQuery::open()
{
    // Made here, on the thread that uses it: a connection belongs to the thread that made it.
    if (!m_connection)
        m_connection = std::make_unique<StoreConnection>(QStringLiteral("history"));
    QSqlDatabase &db = m_connection->db();
    if (db.isOpen())
        return true;
    db.setDatabaseName(m_path);
    // The store's writer holds its lock for a minute's write only.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open())
        return fail(db.lastError().text());
    return true;
}

std::optional<QList<HistoryQuery::Bucket>> HistoryQuery::buckets(int station, qint64 fromMs,
                                                                 qint64 toMs, int count)
{
    const Minutes range(fromMs, toMs);
    // No more buckets than minutes: a 90-minute range asked for 1500 buckets gets 90. A count of
    // zero or less, or an empty range, returns an empty list.
    const qint64 n = std::min<qint64>(count, range.size());
    QList<Bucket> result;
    if (n <= 0)
        return result;
    // Minute m belongs to bucket (m - from) * n / size; bucket i starts at the first such minute.
    const auto start = [&](qint64 i) { return range.from + ceilDiv(i * range.size(), n); };
    // Every bucket gets its start even if no row reaches it, so gaps show as zero-count buckets.
    // For 10 minutes into 4 buckets, the starts are minutes 0, 3, 5 and 8.
    result.resize(n);
    for (qint64 i = 0; i < n; ++i)
        result[i].startMs = start(i) * MinuteMs;

    // Hours wholly inside one bucket come from the summaries; the minutes of every other hour
    // (split by a bucket's start, or at the range's ends) are read one by one. With buckets
    // shorter than an hour that is all of them.
    QList<std::pair<qint64, qint64>> raw;
    // Stretches are half-open minute ranges added in increasing order; a stretch touching or
    // overlapping the last one extends it. This way two edges in one hour read that hour once, and
    // no minute is counted twice.
    const auto rawMinutes = [&](qint64 a, qint64 b) {
        if (a >= b)
            return;
        if (!raw.isEmpty() && raw.last().second >= a)
            raw.last().second = std::max(raw.last().second, b);
        else
            raw.append({a, b});
    };
    const qint64 firstHour = range.firstHour();
    const qint64 endHour = range.endHour();
    // No whole hour inside: every minute is read one by one.
    if (firstHour == endHour) {
        rawMinutes(range.from, range.to);
    } else {
        // The partial hour before the first whole one.
        rawMinutes(range.from, firstHour * 60);
        for (qint64 i = 1; i < n; ++i) {
            const qint64 edge = start(i);
            // An edge on an hour boundary splits no hour. Edges outside the whole hours already
            // fall in the leading or trailing stretch.
            if (edge % 60 != 0 && edge > firstHour * 60 && edge < endHour * 60)
                rawMinutes(edge / 60 * 60, edge / 60 * 60 + 60);
        }
        // The partial hour after the last whole one.
        rawMinutes(endHour * 60, range.to);
    }

    // No trim of this process removes minutes while the query reads.
    const HistoryGate::Shared gate;
    QSqlDatabase db = database();
    const Snapshot snapshot(db);
    if (!snapshot.ok()) {
        fail(snapshot.error());
        return std::nullopt;
    }
    // Each row holds bucket index, count, temperature sum, min and max (in tenths), then humidity
    // sum, min and max; a bucket may get one row from each statement.
    const auto addRows = [&](QSqlQuery &q) {
        while (q.next()) {
            const qint64 b = q.value(0).toLongLong();
            // A row whose index falls outside 0 to n-1 has no bucket.
            if (b < 0 || b >= n)
                continue;
            Bucket &bucket = result[b];
            const int c = q.value(1).toInt();
            const double tMin = q.value(3).toLongLong() / 10.0;
            const double tMax = q.value(4).toLongLong() / 10.0;
            const double hMin = q.value(6).toDouble();
            const double hMax = q.value(7).toDouble();
            // A bucket's first part sets its extremes instead of comparing them with the zero
            // defaults.
            if (bucket.count == 0) {
                bucket.tMin = tMin;
                bucket.tMax = tMax;
                bucket.hMin = hMin;
                bucket.hMax = hMax;
            } else {
                bucket.tMin = std::min(bucket.tMin, tMin);
                bucket.tMax = std::max(bucket.tMax, tMax);
                bucket.hMin = std::min(bucket.hMin, hMin);
                bucket.hMax = std::max(bucket.hMax, hMax);
            }
            // The sums wait in the means until every part is in.
            bucket.count += c;
            bucket.tMean += q.value(2).toDouble();
            bucket.hMean += q.value(5).toDouble();
        }
    };
    if (firstHour < endHour) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The same bucket formula as start(), applied to an hour's first minute; SQLite's integer
        // division matches floorDiv here because hour * 60 is never below :from.
        const QString bucket = QStringLiteral("((hour * 60 - :from) * :n / :size)");
        // An hour is taken from the summaries only when its first and last minutes land in the
        // same bucket; every other hour is among the raw stretches.
        q.prepare(QStringLiteral("SELECT %1 AS b, SUM(n), SUM(t_sum), MIN(t_min), MAX(t_max), "
                                 "SUM(h_sum), MIN(h_min), MAX(h_max) FROM sample_hours "
                                 "WHERE station = :station AND hour >= :first AND hour < :end "
                                 "AND %1 = ((hour * 60 + 59 - :from) * :n / :size) GROUP BY b")
                      .arg(bucket));
        q.bindValue(QStringLiteral(":from"), range.from);
        q.bindValue(QStringLiteral(":n"), n);
        q.bindValue(QStringLiteral(":size"), range.size());
        q.bindValue(QStringLiteral(":station"), station);
        q.bindValue(QStringLiteral(":first"), firstHour);
        q.bindValue(QStringLiteral(":end"), endHour);
        if (!q.exec()) {
            fail(q.lastError().text());
            return std::nullopt;
        }
        addRows(q);
    }
    if (!raw.isEmpty()) {
        // Every stretch in one statement: a year into 1,500 buckets splits some 1,500 hours.
        QStringList stretches;
        // Written as a JSON array of pairs, e.g. [[90,120],[230,240]], which json_each turns into
        // one row per stretch.
        for (const auto &[a, b] : std::as_const(raw))
            stretches << QStringLiteral("[%1,%2]").arg(a).arg(b);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "SELECT (s.minute - :from) * :n / :size AS b, COUNT(*), SUM(s.t10), MIN(s.t10), "
            "MAX(s.t10), SUM(s.humidity), MIN(s.humidity), MAX(s.humidity) "
            "FROM json_each(:stretches) AS r CROSS JOIN samples AS s "
            "ON s.station = :station AND s.minute >= json_extract(r.value, '$[0]') "
            "AND s.minute < json_extract(r.value, '$[1]') GROUP BY b"));
        q.bindValue(QStringLiteral(":from"), range.from);
        q.bindValue(QStringLiteral(":n"), n);
        q.bindValue(QStringLiteral(":size"), range.size());
        q.bindValue(QStringLiteral(":stretches"), QString(u'[' + stretches.join(u',') + u']'));
        q.bindValue(QStringLiteral(":station"), station);
        if (!q.exec()) {
            fail(q.lastError().text());
            return std::nullopt;
        }
        addRows(q);
    }
    // Buckets without minutes keep their zero means instead of dividing by zero.
    for (Bucket &bucket : result) {
        if (bucket.count == 0)
            continue;
        // The summed tenths become a mean in degrees: a sum of 2150 over 10 minutes gives 21.5.
        bucket.tMean = bucket.tMean / bucket.count / 10.0;
        bucket.hMean = bucket.hMean / bucket.count;
    }
    return result;
}

std::optional<HistoryQuery::Summary> HistoryQuery::summary(int station, qint64 fromMs, qint64 toMs)
{
    const Minutes range(fromMs, toMs);
    // No trim of this process removes minutes while the query reads.
    const HistoryGate::Shared gate;
    QSqlDatabase db = database();
    // A failed transaction ends the query before anything is read.
    const Snapshot snapshot(db);
    if (!snapshot.ok()) {
        fail(snapshot.error());
        return std::nullopt;
    }
    Tally total;
    // The whole hours from the summaries, the minutes before and after them one by one.
    const auto tally = [&](const Source &source, qint64 first, qint64 end) {
        // An empty span, such as no partial hour before the first whole one, adds nothing.
        if (first >= end)
            return true;
        // The station and span are bound as positional parameters after each SELECT, in the order
        // station, first, end.
        const QString where = QStringLiteral(" FROM %1 WHERE station = ? AND %2 >= ? AND %2 < ?")
                                  .arg(source.table, source.key);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const auto run = [&](const QString &select) {
            q.prepare(select + where);
            q.addBindValue(station);
            q.addBindValue(first);
            q.addBindValue(end);
            // A statement that runs but returns no row also counts as a failure.
            return (q.exec() && q.next()) || fail(q.lastError().text());
        };
        Tally part;
        if (!run(QStringLiteral("SELECT SUM(%1), SUM(%2), SUM(%3)")
                     .arg(source.n, source.tSum, source.hSum)))
            return false;
        part.n = q.value(0).toLongLong();
        // SUM over no rows is NULL, read as 0; without rows there are no extremes to pick.
        if (part.n == 0)
            return true;
        part.tSum = q.value(1).toLongLong();
        part.hSum = q.value(2).toLongLong();
        const QString order = QStringLiteral(" ORDER BY %1 %2, %3 LIMIT 1");
        // Sorting by the value and then by its minute returns the earliest minute among equal
        // extremes, matching Tally::keep.
        const auto pick = [&](Tally::At &at, const QString &value, const QString &minute,
                              bool lower) {
            q.prepare(
                QStringLiteral("SELECT %1, %2").arg(value, minute) + where +
                order.arg(value, lower ? QStringLiteral("ASC") : QStringLiteral("DESC"), minute));
            q.addBindValue(station);
            q.addBindValue(first);
            q.addBindValue(end);
            if (!q.exec() || !q.next())
                return fail(q.lastError().text());
            at = {q.value(0).toLongLong(), q.value(1).toLongLong()};
            return true;
        };
        if (!pick(part.tMin, source.tMin, source.tMinAt, true) ||
            !pick(part.tMax, source.tMax, source.tMaxAt, false) ||
            !pick(part.hMin, source.hMin, source.hMinAt, true) ||
            !pick(part.hMax, source.hMax, source.hMaxAt, false))
            return false;
        // Merged only after all four extremes are read, so a failed part leaves total unchanged.
        total.add(part);
        return true;
    };
    const qint64 firstHour = range.firstHour();
    const qint64 endHour = range.endHour();
    // The partial hour before, the whole hours, then the partial hour after; && stops at the first
    // span that fails.
    const bool read = firstHour == endHour ? tally(minutes(), range.from, range.to)
                                           : tally(minutes(), range.from, firstHour * 60) &&
                                                 tally(hours(), firstHour, endHour) &&
                                                 tally(minutes(), endHour * 60, range.to);
    if (!read)
        return std::nullopt;
    Summary summary;
    summary.count = total.n;
    if (total.n == 0)
        return summary;
    // The "at" columns hold minute numbers, turned into milliseconds here; temperatures come in
    // tenths.
    summary.tMin = {total.tMin.value / 10.0, total.tMin.minute * MinuteMs};
    summary.tMax = {total.tMax.value / 10.0, total.tMax.minute * MinuteMs};
    summary.tMean = double(total.tSum) / double(total.n) / 10.0;
    summary.hMin = {double(total.hMin.value), total.hMin.minute * MinuteMs};
    summary.hMax = {double(total.hMax.value), total.hMax.minute * MinuteMs};
    summary.hMean = double(total.hSum) / double(total.n);
    return summary;
}

bool HistoryQuery::forEach(int station, qint64 fromMs, qint64 toMs,
                           const std::function<bool(const Minute &)> &callback)
{
    const Minutes range(fromMs, toMs);
    // Held while the callback runs too: the minutes stay until the stream ends.
    const HistoryGate::Shared gate;
    QSqlDatabase db = database();
    // The formats minutes were logged in, each made once. A store the program has not opened
    // since it kept texts has none.
    std::map<qint64, TextMaker> makers;
    bool texts = false;
    {
        QSqlQuery formats(db);
        // Stores without the text_format column take the second, text-less SELECT below.
        if (!formats.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('samples') WHERE "
                                         "name = 'text_format'")))
            return fail(formats.lastError().text());
        texts = formats.next();
        // Ends the first result before the same query object runs the second statement.
        formats.finish();
        if (texts && !formats.exec(QStringLiteral(
                         "SELECT id, locale, date_format, time_format FROM text_formats")))
            return fail(formats.lastError().text());
        while (texts && formats.next())
            makers.emplace(
                formats.value(0).toLongLong(),
                TextMaker(TextFormat{formats.value(1).toString(), formats.value(2).toString(),
                                     formats.value(3).toString()}));
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Only rows with format 0 join their stored texts; the others get texts made from their
    // minute, offset and second.
    q.prepare(texts ? QStringLiteral("SELECT s.minute, s.offset_min, s.t10, s.humidity, s.second, "
                                     "s.text_format, t.date_text, t.time_text FROM samples s "
                                     "LEFT JOIN sample_texts t ON s.text_format = 0 AND "
                                     "t.station = s.station AND t.minute = s.minute WHERE "
                                     "s.station = ? AND s.minute >= ? AND s.minute < ? "
                                     "ORDER BY s.minute")
                    : QStringLiteral("SELECT minute, offset_min, t10, humidity, NULL, NULL, "
                                     "NULL, NULL FROM samples WHERE station = ? AND minute >= ? "
                                     "AND minute < ? ORDER BY minute"));
    q.addBindValue(station);
    q.addBindValue(range.from);
    q.addBindValue(range.to);
    if (!q.exec())
        return fail(q.lastError().text());
    while (q.next()) {
        Minute minute;
        minute.utcMs = q.value(0).toLongLong() * MinuteMs;
        minute.offsetSeconds = q.value(1).toInt() * 60;
        minute.tenths = q.value(2).toInt();
        minute.humidity = q.value(3).toInt();
        // A NULL format becomes -1 and, like any id without a maker, leaves both texts empty.
        const qint64 format = q.value(5).isNull() ? -1 : q.value(5).toLongLong();
        if (format == 0) {
            minute.dateText = q.value(6).toString();
            minute.timeText = q.value(7).toString();
        } else if (const auto maker = makers.find(format); maker != makers.end()) {
            const qint64 m = q.value(0).toLongLong();
            const int offset = q.value(1).toInt();
            minute.dateText = maker->second.dateText(TextMaker::localDate(m, offset));
            minute.timeText =
                maker->second.timeText(TextMaker::localTime(m, offset, q.value(4).toInt()));
        }
        // Stopping early through the callback still returns true.
        if (!callback(minute))
            break;
    }
    // Errors raised while stepping through rows are reported here, not by exec().
    return !q.lastError().isValid() || fail(q.lastError().text());
}

} // namespace talvent
