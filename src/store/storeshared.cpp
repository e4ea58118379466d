/*
 * Holds SQL helpers the store's connections share. addToHours builds an upsert that folds sample
 * rows from a given source into sample_hours, one row per station and hour, adding to the count
 * and sums and keeping each extreme with its minute. StoreConnection gives each user a SQLite
 * connection under a name of its own and removes it again. exec() runs statements in order and
 * stops at the first that fails.
 */
#include "storeshared.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace talvent
{

QString addToHours(const QString &source, const QString &rest)
{
    // Minute 125 falls in hour 2; on a tie the earlier minute is kept as the extreme's time.
    QString sql = QStringLiteral(
        "INSERT INTO sample_hours(station, hour, n, t_sum, t_min, t_min_at, t_max, t_max_at, "
        "h_sum, h_min, h_min_at, h_max, h_max_at) "
        "SELECT $station, $minute / 60, 1, $t10, $t10, $minute, $t10, $minute, $humidity, "
        "$humidity, $minute, $humidity, $minute %1 "
        "ON CONFLICT(station, hour) DO UPDATE SET n = n + 1, t_sum = t_sum + excluded.t_sum, "
        "t_min = MIN(t_min, excluded.t_min), t_min_at = CASE WHEN excluded.t_min < t_min OR "
        "(excluded.t_min = t_min AND excluded.t_min_at < t_min_at) THEN excluded.t_min_at "
        "ELSE t_min_at END, "
        "t_max = MAX(t_max, excluded.t_max), t_max_at = CASE WHEN excluded.t_max > t_max OR "
        "(excluded.t_max = t_max AND excluded.t_max_at < t_max_at) THEN excluded.t_max_at "
        "ELSE t_max_at END, "
        "h_sum = h_sum + excluded.h_sum, "
        "h_min = MIN(h_min, excluded.h_min), h_min_at = CASE WHEN excluded.h_min < h_min OR "
        "(excluded.h_min = h_min AND excluded.h_min_at < h_min_at) THEN excluded.h_min_at "
        "ELSE h_min_at END, "
        "h_max = MAX(h_max, excluded.h_max), h_max_at = CASE WHEN excluded.h_max > h_max OR "
        "(excluded.h_max = h_max AND excluded.h_max_at < h_max_at) THEN excluded.h_max_at "
        "ELSE h_max_at END");
    // rest comes after the selected columns, so it can carry the FROM and WHERE; each $name then
    // becomes source.name.
    sql = sql.arg(rest);
    for (const char *column : {"station", "minute", "t10", "humidity"})
        sql.replace(QLatin1Char('$') + QLatin1String(column),
                    source + QLatin1Char('.') + QLatin1String(column));
    return sql;
}

StoreConnection::StoreConnection(const QString &purpose)
{
    // Atomic, so connections made on different threads still get distinct names.
    static std::atomic<int> made{0};
    m_name = QStringLiteral("talvent-%1-%2").arg(purpose).arg(++made);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

StoreConnection::~StoreConnection()
{
    m_db.close();
    // removeDatabase expects no handle on the connection to remain, so the member is reset first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool StoreConnection::exec(const QStringList &statements, QString &error, qint64 *affected)
{
    for (const QString &sql : statements) {
        QSqlQuery q(m_db);
        if (!q.exec(sql)) {
            error = q.lastError().text();
            return false;
        }
        // Only the last statement's count is left in *affected.
        if (affected)
            *affected = q.numRowsAffected();
    }
    return true;
}

} // namespace talvent
