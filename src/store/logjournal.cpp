/*
 * Mirrors one StationLog into a LogStore. restore() first rebuilds the log's table from what the
 * store holds, or from salvaged contents, and only then connects to the log's signals, so every
 * later sample, replacement, clearing and save is written through. When the table came from a
 * file, the store keeps only the cells written on top of it, tracked by m_base and m_overlayFrom.
 * Any failed write goes through failed(): the journal turns dirty, queues unwritten samples in
 * m_pending, runs a one-minute retry timer and warns once. A later full snapshot by writeAll()
 * empties the queue, and retry() then reports the recovery.
 */
#include "logjournal.h"

#include "core/apperror.h"
#include "logfiles/logfileformat.h"

#include <map>

namespace talvent
{

namespace
{

constexpr int RetryMs = 60 * 1000;

// The stored table on top of its base, or a fresh one.
LogTable tableOf(const StoredLog &stored, LogTable table)
{
    // Stored state can be lost while cells survive, which leaves columns at 0, so the table keeps
    // at least one column.
    table.setColumnCount(std::max(stored.columns, 1));
    table.setRowCount(stored.rows);
    for (int c = 0; c < stored.widths.size(); ++c)
        table.setColumnWidth(c, stored.widths.at(c));
    for (const StoredLog::Cell &cell : stored.cells)
        table.setCell(cell.column, cell.row, cell.text);
    return table;
}

} // namespace

LogJournal::LogJournal(LogStore *store, StationLog *log, QObject *parent)
    : QObject(parent), m_store(store), m_log(log)
{
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LogJournal::retry);
}

void LogJournal::restore(const StoredLog *salvaged)
{
    const StoredLog stored =
        salvaged ? *salvaged : (m_store->isOpen() ? m_store->read(m_log->station()) : StoredLog());
    // A salvaged log, or nothing stored at all, is written back whole at the end, so the store
    // again holds a complete snapshot.
    bool rewrite = !stored.present || salvaged;
    if (stored.present) {
        bool baseLost = false;
        LogTable base(0, 0);
        // Salvaged contents never use the read-ahead base. Without it, the file is read only if
        // its size, time and hash still match the recorded ones, and a parse error also counts as
        // a lost base.
        if (std::optional<LogTable> read =
                salvaged ? std::nullopt : m_store->takeBaseTable(m_log->station(), stored.base)) {
            base = std::move(*read);
        } else if (!stored.base.isNull()) {
            baseLost = !stored.base.matchesFile();
            if (!baseLost) {
                try {
                    base = ReadStationTable(stored.base.path);
                } catch (const AppError &) {
                    baseLost = true;
                }
            }
        }
        // Cells are renumbered from row 1 in their stored order. Rows 5, 7 and 9 become rows 1 to
        // 3, the loop ends with row 4 as the cursor, and the table gets 5 rows.
        if (baseLost || (salvaged && stored.base.isNull())) {
            // What is here of the rows (only those logged on top of a lost file) follows the
            // header, in order, with no holes.
            std::map<int, std::map<int, QString>> rows;
            LogTable table;
            for (const StoredLog::Cell &cell : stored.cells) {
                if (cell.row >= 1)
                    rows[cell.row][cell.column] = cell.text;
                else if (!baseLost)
                    table.setCell(cell.column, 0, cell.text);
            }
            int row = 1;
            for (const auto &[index, cells] : rows) {
                Q_UNUSED(index)
                for (const auto &[column, text] : cells)
                    table.setCell(column, row, text);
                ++row;
            }
            table.setRowCount(row + 1);
            const int kept = row - 1;
            // Without its state nothing says which rows a file has: all count as unsaved.
            const int unsaved =
                baseLost || !stored.stateKept ? kept : std::min(stored.unsaved, kept);
            m_log->restore(std::move(table), row, stored.fileName, unsaved);
            rewrite = true;
            if (baseLost)
                Q_EMIT message(QStringLiteral("The log file \"%1\" was changed or removed since "
                                              "the last run; %2 logged minute(s) restored "
                                              "without it")
                                   .arg(stored.base.path)
                                   .arg(kept));
            else if (unsaved > 0)
                Q_EMIT message(QStringLiteral("%1 logged minutes restored").arg(unsaved));
        } else {
            m_base = stored.base;
            // The overlay starts at the lowest row the store has cells for, never below row 1.
            // With no cells it starts at the stored row count.
            m_overlayFrom = stored.rows;
            for (const StoredLog::Cell &cell : stored.cells)
                m_overlayFrom = std::min(m_overlayFrom, std::max(cell.row, 1));
            m_log->restore(tableOf(stored, std::move(base)), stored.cursor, stored.fileName,
                           stored.unsaved);
            if (stored.unsaved > 0)
                Q_EMIT message(QStringLiteral("%1 logged minutes restored").arg(stored.unsaved));
        }
    }
    connect(m_log, &StationLog::sampleAppended, this, &LogJournal::onSample);
    connect(m_log, &StationLog::replaced, this, &LogJournal::onReplaced);
    connect(m_log, &StationLog::cleared, this, &LogJournal::onCleared);
    connect(m_log, &StationLog::savedTo, this, &LogJournal::onSaved);
    // A failed rewrite and a store that stayed closed both arm the retry timer and warn once.
    if (rewrite && !writeAll())
        failed();
    else if (!m_store->isOpen())
        failed();
}

void LogJournal::onSample(const LogSample &sample, int row)
{
    // While dirty, each sample is queued and a full snapshot is tried at once; that snapshot
    // writes the whole queue.
    if (m_dirty) {
        m_pending.append(sample);
        retry();
        return;
    }
    // A failed write keeps the sample for the next snapshot, which inserts it into the history.
    if (!m_store->writeSample(*m_log, sample, row)) {
        m_pending.append(sample);
        failed();
    }
}

void LogJournal::onReplaced(const QString &fileName, int firstCarriedRow)
{
    m_base = FileRef::of(fileName);
    m_overlayFrom = firstCarriedRow;
    if (!writeAll())
        failed();
}

void LogJournal::onCleared()
{
    m_base = FileRef();
    m_overlayFrom = 0;
    if (!writeAll())
        failed();
}

void LogJournal::onSaved(const QString &fileName, int fileRows)
{
    bool ok = false;
    // While dirty, nothing is written for the save, since the next successful snapshot covers it;
    // failed() keeps the timer going without a second warning.
    if (m_dirty) {
        ok = false;
    } else if (!m_base.isNull() && fileRows >= 0) {
        // The table is now that file's content, with the rows logged during the save on top.
        m_base = FileRef::of(fileName);
        m_overlayFrom = fileRows;
        ok = m_store->writeSaved(*m_log, &m_base, m_overlayFrom);
    } else {
        // Without a base, or with a negative file row count, only the log's state row is updated.
        ok = m_store->writeSaved(*m_log, nullptr);
    }
    if (!ok)
        failed();
}

bool LogJournal::writeAll()
{
    // A store that failed to open is opened again on each attempt.
    if (!m_store->isOpen() && !m_store->open().ok)
        return false;
    if (!m_store->writeSnapshot(*m_log, m_base, m_overlayFrom, m_pending))
        return false;
    m_pending.clear();
    return true;
}

bool LogJournal::retry()
{
    if (!m_dirty)
        return true;
    if (!writeAll())
        return false;
    m_dirty = false;
    m_retry.stop();
    if (m_warned) {
        m_warned = false;
        Q_EMIT message(QStringLiteral("The log is kept safe again"));
    }
    return true;
}

void LogJournal::failed()
{
    m_dirty = true;
    if (!m_retry.isActive())
        m_retry.start();
    // m_warned is cleared only by a successful retry(), so one outage gives one warning and one
    // recovery message.
    if (m_warned)
        return;
    m_warned = true;
    Q_EMIT message(QStringLiteral("The log is not being kept safe (%1); logging goes on and the "
                                  "program tries again every minute")
                       .arg(m_store->lastError()));
}

} // namespace talvent
