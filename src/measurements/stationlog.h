#pragma once

#include "logtable.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace talvent
{

// One minute's row as a station logs it.
struct LogSample {
    QDateTime instant;       // the tick's time reading, with its offset from UTC
    QString dateText;        // regional short date with every "/" as "."
    QString timeText;        // regional long time
    QString temperatureText; // as the clock sent it, with a decimal comma
    double temperature = 0;
    int humidity = 0;
};

// A station's log: its table, the row cursor the next sample fills, the file it was last opened
// from or saved to, and how many minutes it holds that no file has. Nothing else writes the
// table; the grid, the journal and the history follow it through its signals.
class StationLog : public QObject
{
    Q_OBJECT
public:
    explicit StationLog(int station, QObject *parent = nullptr);

    int station() const { return m_station; }
    const LogTable &table() const { return m_table; }
    int cursor() const { return m_cursor; }
    QString fileName() const { return m_fileName; }
    // Minutes logged since the table was last saved, opened or cleared.
    int unsavedMinutes() const { return m_unsaved; }

    // Fills the cursor's row, appends an empty row and moves the cursor on.
    void append(const LogSample &sample);
    // "Clear log ": the header and one empty row; the next sample fills row 1.
    void clear();
    // Puts the row cursor at a row, as the window does when it is created.
    void setCursor(int row);

    // Where the table stood before a file was read, so samples logged during a long load are
    // kept after the file's rows.
    struct Mark {
        quint64 generation = 0;
        int cursor = 1;
    };
    Mark mark() const { return {m_generation, m_cursor}; }
    // A file's table replaces this one wholly. The cursor goes to the first row after the file's
    // data; rows sampled since the mark follow there.
    void replace(LogTable table, const QString &fileName, const Mark &since);
    // The table as it stood at the mark was written to the file, which the log now belongs to;
    // minutes logged since the mark (the save ran beside the ticks) are still in no file.
    void saved(const QString &fileName, const Mark &at);
    void saved(const QString &fileName) { saved(fileName, mark()); }
    // The table as the store kept it.
    void restore(LogTable table, int cursor, const QString &fileName, int unsavedMinutes);

    // The first row after the last row holding a cell (1 for a table of only its header).
    static int dataEnd(const LogTable &table);

Q_SIGNALS:
    // A sample filled the row and one empty row was appended.
    void sampleAppended(const talvent::LogSample &sample, int row);
    // The table was cleared, replaced by a file's or restored: views read it again.
    void tableReset();
    // A file's table replaced this one; rows from firstCarriedRow on were logged during the load.
    void replaced(const QString &fileName, int firstCarriedRow);
    void cleared();
    // Rows before fileRows are as the file holds them; -1 when the table was cleared meanwhile.
    void savedTo(const QString &fileName, int fileRows);

private:
    int m_station;
    LogTable m_table;
    int m_cursor = 1;
    QString m_fileName;
    int m_unsaved = 0;
    // Changes on every clear, replace and restore: a mark from before one is void.
    quint64 m_generation = 0;
};

} // namespace talvent
