#include "historytrim.h"

#include "storeshared.h"

#include "historygate.h"
#include "writeturn.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <vector>

namespace talvent
{

namespace
{

constexpr qint64 HourMs = 3600000;

// What one transaction aims at: the store's minute write waits for it at most about this long.
constexpr double AimMs = 5;
constexpr int MinRows = 100;
constexpr int MaxRows = 200000;
// The trim's commits go to the WAL; it is copied to the database every few of them, outside
// any transaction, so it does not grow by a whole long trim.
constexpr int CheckpointEvery = 16;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

} // namespace

HistoryTrim::HistoryTrim(const QString &path) : m_path(path) {}

HistoryTrim::~HistoryTrim() = default;

QSqlDatabase HistoryTrim::database() const
{
    // Before open() an invalid handle, on which every statement fails with a reason.
    return m_connection ? m_connection->db() : QSqlDatabase();
}

bool HistoryTrim::open()
{
    // Opening would create an empty database where the store is missing.
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("there is no store at %1").arg(m_path);
        return false;
    }
    // Made here, on the thread that uses it: a connection belongs to the thread that made it.
    if (!m_connection)
        m_connection = std::make_unique<StoreConnection>(QStringLiteral("trim"));
    QSqlDatabase &db = m_connection->db();
    if (db.isOpen())
        return true;
    db.setDatabaseName(m_path);
    // Waits for the store's minute write, which holds the lock for a millisecond or so.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return false;
    }
    // A commit waits for no disk while it holds the write lock; the checkpoints sync.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"))) {
        m_error = q.lastError().text();
        db.close();
        return false;
    }
    return true;
}

TrimReport HistoryTrim::trimBefore(int station, qint64 cutoffMs, const TrimControl &control)
{
    TrimReport report;
    // Rounded down to a whole hour, so that no hour's summary is left with part of its minutes.
    const qint64 endHour = floorDiv(cutoffMs, HourMs);
    report.keptFromMs = endHour * HourMs;
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        report.ok = false;
        report.error = m_error.isEmpty() ? QStringLiteral("the store is not open") : m_error;
        return report;
    }
    // Nothing before 1970 is trimmed: SQLite's minute / 60 rounds toward zero there.
    if (endHour < 1)
        return report;

    const auto fail = [&](const QSqlQuery &q) {
        report.ok = false;
        report.error = q.lastError().text();
        m_error = report.error;
        return report;
    };
    QSqlQuery begin(db);
    QSqlQuery commit(db);
    QSqlQuery rollback(db);
    QSqlQuery last(db);
    QSqlQuery samples(db);
    QSqlQuery texts(db);
    QSqlQuery hours(db);
    QSqlQuery checkpoint(db);
    last.setForwardOnly(true);
    if (!begin.prepare(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(begin);
    if (!commit.prepare(QStringLiteral("COMMIT")))
        return fail(commit);
    if (!rollback.prepare(QStringLiteral("ROLLBACK")))
        return fail(rollback);
    // The oldest minutes, so many of them: the transaction goes up to the end of the last one's
    // hour.
    if (!last.prepare(QStringLiteral("SELECT minute FROM samples WHERE station = ? AND "
                                     "minute < ? ORDER BY minute LIMIT 1 OFFSET ?")))
        return fail(last);
    if (!samples.prepare(QStringLiteral("DELETE FROM samples WHERE station = ? AND minute < ?")))
        return fail(samples);
    if (!texts.prepare(QStringLiteral("DELETE FROM sample_texts WHERE station = ? AND minute < ?")))
        return fail(texts);
    if (!hours.prepare(QStringLiteral("DELETE FROM sample_hours WHERE station = ? AND hour < ?")))
        return fail(hours);
    if (!checkpoint.prepare(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
        return fail(checkpoint);

    const auto stopped = [&] { return control.stop && control.stop(); };
    HistoryGate &gate = HistoryGate::instance();
    int rows = std::clamp(control.firstRows, MinRows, MaxRows);
    int sinceCheckpoint = 0;
    const std::vector<int> stations =
        station == 0 ? std::vector<int>{1, 2} : std::vector<int>{station};
    for (const int s : stations) {
        for (bool through = false; !through;) {
            if (stopped()) {
                report.stopped = true;
                break;
            }
            if (!gate.tryLock()) {
                ++report.waits;
                if (control.waiting)
                    control.waiting();
                gate.waitForNoQueries(control.stop);
                continue;
            }
            // The GUI thread's minute writes waiting now go first.
            WriteTurn &turn = WriteTurn::instance();
            turn.lockAfterOthers();
            const auto failInside = [&](QSqlQuery &q) {
                const TrimReport failed = fail(q);
                rollback.exec();
                turn.unlock();
                gate.unlock();
                return failed;
            };
            if (!begin.exec()) {
                turn.unlock();
                gate.unlock();
                return fail(begin);
            }
            QElapsedTimer timer;
            timer.start();
            last.bindValue(0, s);
            last.bindValue(1, endHour * 60);
            last.bindValue(2, rows - 1);
            if (!last.exec())
                return failInside(last);
            qint64 chunkEnd = endHour;
            if (last.next())
                chunkEnd = std::min(endHour, floorDiv(last.value(0).toLongLong(), 60) + 1);
            last.finish();
            through = chunkEnd == endHour;
            samples.bindValue(0, s);
            samples.bindValue(1, chunkEnd * 60);
            if (!samples.exec())
                return failInside(samples);
            const int removedMinutes = samples.numRowsAffected();
            texts.bindValue(0, s);
            texts.bindValue(1, chunkEnd * 60);
            if (!texts.exec())
                return failInside(texts);
            hours.bindValue(0, s);
            hours.bindValue(1, chunkEnd);
            if (!hours.exec())
                return failInside(hours);
            const int removedHours = hours.numRowsAffected();
            if (!commit.exec())
                return failInside(commit);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            turn.unlock();
            gate.unlock();

            if (removedMinutes > 0 || removedHours > 0) {
                report.minutes += removedMinutes;
                report.hours += removedHours;
                ++report.transactions;
                report.longestTransactionMs = std::max(report.longestTransactionMs, ms);
                if (ms < AimMs / 2)
                    rows = std::min(rows * 2, MaxRows);
                else if (ms > AimMs * 2)
                    rows = std::max(rows / 2, MinRows);
                if (++sinceCheckpoint == CheckpointEvery) {
                    sinceCheckpoint = 0;
                    checkpoint.exec();
                    checkpoint.finish();
                }
            }
            if (control.committed)
                control.committed();
        }
        if (report.stopped)
            break;
    }
    if (report.transactions > 0) {
        checkpoint.exec();
        checkpoint.finish();
    }
    return report;
}

} // namespace talvent
