#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

namespace talvent
{

class StoreConnection;

// What a trim of the history removed, and how it went.
struct TrimReport {
    bool ok = true;
    QString error;         // why it failed, when not ok
    bool stopped = false;  // asked to stop before it was through
    qint64 keptFromMs = 0; // the whole hour from which every minute stays
    qint64 minutes = 0;    // minute samples removed
    qint64 hours = 0;      // hourly summaries removed
    int transactions = 0;  // that removed something
    double longestTransactionMs = 0;
    int waits = 0; // times it found a history query running and waited for its end
};

// What drives a trim besides its range; all optional.
struct TrimControl {
    // Asked between transactions and while waiting for a query: true stops the trim.
    std::function<bool()> stop;
    // Called when a query holds the history and the trim waits for it to end.
    std::function<void()> waiting;
    // Called after each committed transaction (tests).
    std::function<void()> committed;
    // Minute samples one transaction removes at first; later ones aim at a few milliseconds.
    int firstRows = 2000;
};

// Removes old minute samples and their hourly summaries from the store, on a connection of its
// own: open and use it on one thread, a worker's, as it may run for seconds. It works in short
// transactions, each taken only while no history query of this process runs (HistoryGate), so
// the store's minute write and the history's queries wait at most for one of them.
class HistoryTrim
{
public:
    explicit HistoryTrim(const QString &path);
    ~HistoryTrim();
    HistoryTrim(const HistoryTrim &) = delete;
    HistoryTrim &operator=(const HistoryTrim &) = delete;

    // False with lastError() when the store is missing or cannot be opened.
    bool open();
    QString lastError() const { return m_error; }

    // Removes the minutes of station 1 or 2, or of both for 0, that lie before the UTC hour
    // holding cutoffMs; that hour itself stays whole, so every hourly summary left sums exactly
    // the minutes left. Each transaction leaves samples and summaries consistent.
    TrimReport trimBefore(int station, qint64 cutoffMs, const TrimControl &control = {});

private:
    QString m_path;
    QSqlDatabase database() const;
    std::unique_ptr<StoreConnection> m_connection;
    QString m_error;
};

} // namespace talvent
