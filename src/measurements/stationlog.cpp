/*
 * Holds a station's log table with its row cursor, unsaved-minute count and a generation number
 * that each clear, replace and restore raises. append writes a sample at the cursor. replace and
 * saved take a Mark from before a long load or save, and compare its generation to tell whether
 * rows logged since then belong to the same table. Each change ends with a signal, tableReset for
 * whole-table changes, sent after the state is set.
 */
#include "stationlog.h"

namespace talvent
{

StationLog::StationLog(int station, QObject *parent) : QObject(parent), m_station(station)
{
    setObjectName(QStringLiteral("StationLog%1").arg(station));
}

void StationLog::append(const LogSample &sample)
{
    const int row = m_cursor;
    m_table.setCell(1, row, sample.timeText);
    m_table.setCell(0, row, sample.dateText);
    m_table.setCell(2, row, sample.temperatureText);
    m_table.setCell(3, row, QString::number(sample.humidity));
    m_table.appendRow();
    ++m_cursor;
    ++m_unsaved;
    Q_EMIT sampleAppended(sample, row);
}

void StationLog::clear()
{
    m_table.clearData();
    m_cursor = 1;
    m_table.setRowCount(2);
    m_unsaved = 0;
    ++m_generation;
    Q_EMIT tableReset();
    Q_EMIT cleared();
}

void StationLog::setCursor(int row)
{
    m_cursor = row;
}

int StationLog::dataEnd(const LogTable &table)
{
    for (int r = table.rowCount() - 1; r >= 1; --r)
        for (int c = 0; c < table.columnCount(); ++c)
            if (!table.cell(c, r).isEmpty())
                return r + 1;
    return 1;
}

void StationLog::replace(LogTable table, const QString &fileName, const Mark &since)
{
    const int fileEnd = dataEnd(table);
    int cursor = fileEnd;
    int carried = 0;
    if (since.generation == m_generation) {
        // Example: the file's data ends before row 50, the mark's cursor was 10 and the cursor is
        // now 13. Rows 10 to 12 go to rows 50 to 52, the cursor becomes 53 and 3 minutes are
        // carried.
        for (int r = since.cursor; r < m_cursor; ++r, ++cursor, ++carried) {
            for (int c = 0; c < m_table.columnCount(); ++c)
                table.setCell(c, cursor, m_table.cell(c, r));
            table.appendRow();
        }
    }
    restore(std::move(table), cursor, fileName, carried);
    Q_EMIT replaced(fileName, fileEnd);
}

void StationLog::saved(const QString &fileName, const Mark &at)
{
    m_fileName = fileName;
    const bool same = at.generation == m_generation;
    if (same)
        m_unsaved = m_cursor - at.cursor;
    Q_EMIT savedTo(fileName, same ? at.cursor : -1);
}

void StationLog::restore(LogTable table, int cursor, const QString &fileName, int unsavedMinutes)
{
    m_table = std::move(table);
    m_cursor = cursor;
    m_fileName = fileName;
    m_unsaved = unsavedMinutes;
    ++m_generation;
    Q_EMIT tableReset();
}

} // namespace talvent
