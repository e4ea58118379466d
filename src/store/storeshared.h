#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace talvent
{

// The statement that adds minutes to their hours' summaries in sample_hours: source names the
// alias whose columns station, minute, t10 and humidity are the minutes, rest is the remainder
// of a SELECT (its FROM and a WHERE, "WHERE true" at least). The extremes keep the earliest
// minute that reached them, so a summary does not depend on the order minutes arrive in. The
// live minute write and the import of a log file both use it, so their summaries agree.
QString addToHours(const QString &source, const QString &rest);

// A connection of its own to the store's file, for a reader or writer beside the GUI thread's
// store (a history query, a trim, an import): named uniquely, closed and removed when it goes.
// Use it on one thread.
class StoreConnection
{
public:
    explicit StoreConnection(const QString &purpose);
    ~StoreConnection();
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    // Runs each statement; false with error set at the first that fails. affected gets the
    // rows the last one changed.
    bool exec(const QStringList &statements, QString &error, qint64 *affected = nullptr);

private:
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace talvent
