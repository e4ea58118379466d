#pragma once

#include "logstore.h"

#include <QObject>
#include <QTimer>

namespace talvent
{

// Keeps one station's log in the store: every change reaches it in one transaction, and at start
// the table comes back as it was, whatever ended the last run. When the store cannot be written
// the log goes on in memory, the station is told once, and every minute the journal tries again.
class LogJournal : public QObject
{
    Q_OBJECT
public:
    LogJournal(LogStore *store, StationLog *log, QObject *parent = nullptr);

    // Puts back what the store (or, for a damaged store, what could be read of it) holds, then
    // follows the log. Messages for the station come through message().
    void restore(const StoredLog *salvaged = nullptr);
    // Whether every change so far reached the store.
    bool keptSafe() const { return !m_dirty; }
    // Writes what could not be written; true when the log is safe again.
    bool retry();

Q_SIGNALS:
    void message(const QString &text);

private:
    void onSample(const LogSample &sample, int row);
    void onReplaced(const QString &fileName, int firstCarriedRow);
    void onCleared();
    void onSaved(const QString &fileName, int fileRows);
    bool writeAll();
    void failed();

    LogStore *m_store;
    StationLog *m_log;
    FileRef m_base;
    int m_overlayFrom = 0;
    bool m_dirty = false;
    bool m_warned = false;
    QList<LogSample> m_pending;
    QTimer m_retry;
};

} // namespace talvent
