#pragma once

#include "measurements/alarmwatch.h"

#include <QList>
#include <QString>
#include <optional>

namespace talvent
{

// The alarm events of both stations in the program's store, beside the minute samples.
//
// The table is made when the store opens, if it is not there yet, and the store's version stays
// as it is: an older Talvent opens the store as before and never looks at the table, so a store
// can go back and forth between versions without a refusal or a migration.
//
// One connection per object, used by the thread that made it.
class AlarmLog
{
public:
    explicit AlarmLog(const QString &storePath);
    ~AlarmLog();
    AlarmLog(const AlarmLog &) = delete;
    AlarmLog &operator=(const AlarmLog &) = delete;

    // Opens the store; with create, makes the table where it is missing.
    bool open(bool create = true);
    bool isOpen() const { return m_open; }
    QString lastError() const { return m_error; }

    // One transaction; false with lastError() when it did not reach the store.
    bool record(const AlarmEvent &event);
    // A station's events with fromMs <= at < toMs, oldest first; none from a store without the
    // table (one no program with alarms has opened yet).
    std::optional<QList<AlarmEvent>> events(int station, qint64 fromMs, qint64 toMs);

private:
    bool fail(const QString &what);

    QString m_path;
    QString m_connection;
    bool m_open = false;
    QString m_error;
};

} // namespace talvent
