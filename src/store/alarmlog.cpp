/*
 * Stores alarm events in an SQLite table through a Qt SQL connection whose name is unique to each
 * object. open adds the connection and, when asked, creates the table and its index. record
 * inserts one event with bound values. events reads one station's events in a half-open time
 * range, opening without creating the table if needed. Every failure goes through fail, which
 * keeps the text for lastError. The destructor closes and removes the named connection, so it
 * lasts only as long as the object.
 */
#include "alarmlog.h"

#include "writeturn.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace talvent
{

namespace
{

// Shared by every AlarmLog in the process. The atomic increment gives each object its own
// connection name: the first gets talvent-alarms-1, the second talvent-alarms-2. Two logs on one
// thread or one path therefore never share a QSqlDatabase connection.
std::atomic<int> g_alarmConnections{0};

} // namespace

AlarmLog::AlarmLog(const QString &storePath)
    : m_path(storePath), m_connection(QStringLiteral("talvent-alarms-%1").arg(++g_alarmConnections))
{
}

AlarmLog::~AlarmLog()
{
    {
        // The handle lives in its own block so it is destroyed before removeDatabase runs; Qt
        // warns when a connection is removed while a copy of it is still alive. false looks the
        // connection up without opening it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

// Keeps the reason and returns false, so callers can fail and return in one statement.
bool AlarmLog::fail(const QString &what)
{
    m_error = what;
    return false;
}

// Returns at once when already open. On failure m_open stays false, so a later record fails while
// events tries to open again.
bool AlarmLog::open(bool create)
{
    if (m_open)
        return true;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // A statement waits up to 200 ms for another connection's lock before it fails with a busy
    // error.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open())
        return fail(db.lastError().text());
    // IF NOT EXISTS makes a repeated open with create change nothing. If a statement fails, the
    // connection stays open but m_open stays false.
    if (create) {
        // Both schema statements run while this turn object is alive.
        const WriteTurn::Scoped turn;
        for (const QString &sql :
             {QStringLiteral(
                  "CREATE TABLE IF NOT EXISTS alarm_events("
                  "station INTEGER NOT NULL, at_ms INTEGER NOT NULL, "
                  "quantity TEXT NOT NULL, limit_kind TEXT NOT NULL, "
                  "event TEXT NOT NULL, value REAL NOT NULL, limit_value REAL NOT NULL)"),
              QStringLiteral("CREATE INDEX IF NOT EXISTS alarm_events_at "
                             "ON alarm_events(station, at_ms)")}) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                return fail(q.lastError().text());
        }
    }
    m_open = true;
    return true;
}

// Fails without touching the database when not open, and keeps the earlier open error if there was
// one. No explicit transaction is opened, so SQLite commits this single INSERT on its own.
bool AlarmLog::record(const AlarmEvent &event)
{
    if (!m_open)
        return fail(m_error.isEmpty() ? QStringLiteral("the store is not open") : m_error);
    const WriteTurn::Scoped turn;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO alarm_events(station, at_ms, quantity, limit_kind, "
                             "event, value, limit_value) VALUES(?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(event.station);
    q.addBindValue(event.atMs);
    q.addBindValue(alarmQuantityName(event.quantity));
    q.addBindValue(alarmKindName(event.kind));
    // The stored texts crossed and cleared, together with the quantity and kind names, are the
    // strings events compares against when it reads rows back.
    q.addBindValue(event.crossed ? QStringLiteral("crossed") : QStringLiteral("cleared"));
    q.addBindValue(event.value);
    q.addBindValue(event.limit);
    if (!q.exec())
        return fail(q.lastError().text());
    return true;
}

// Returns nullopt only when opening or a query fails. A store whose table was never created gives
// an empty list.
std::optional<QList<AlarmEvent>> AlarmLog::events(int station, qint64 fromMs, qint64 toMs)
{
    if (!m_open && !open(false))
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND "
                               "name = 'alarm_events'"))) {
        fail(q.lastError().text());
        return std::nullopt;
    }
    if (!q.next())
        return QList<AlarmEvent>();
    // Releases the schema query's result before the same object is prepared again.
    q.finish();
    // rowid breaks ties, so events at the same millisecond come back in insert order.
    q.prepare(QStringLiteral("SELECT at_ms, quantity, limit_kind, event, value, limit_value "
                             "FROM alarm_events WHERE station = ? AND at_ms >= ? AND at_ms < ? "
                             "ORDER BY at_ms, rowid"));
    q.addBindValue(station);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec()) {
        fail(q.lastError().text());
        return std::nullopt;
    }
    QList<AlarmEvent> events;
    while (q.next()) {
        AlarmEvent e;
        e.station = station;
        e.atMs = q.value(0).toLongLong();
        // Any text other than humidity reads as temperature, and any other than low reads as high,
        // so an unknown name never fails the read.
        e.quantity = q.value(1).toString() == QLatin1String("humidity")
                         ? AlarmQuantity::Humidity
                         : AlarmQuantity::Temperature;
        e.kind = q.value(2).toString() == QLatin1String("low") ? AlarmKind::Low : AlarmKind::High;
        e.crossed = q.value(3).toString() == QLatin1String("crossed");
        e.value = q.value(4).toDouble();
        e.limit = q.value(5).toDouble();
        events.append(e);
    }
    return events;
}

} // namespace talvent
