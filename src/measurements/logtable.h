#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace talvent
{

// A station's log: a grid of text cells, row 0 the header. Plain data; the grid view and the
// file format sit on top of it.
class LogTable
{
public:
    static constexpr int DefaultColumns = 4;

    // The log table as a window creates it: the header row and one empty data row.
    LogTable();
    // An empty grid of the given size, for files and tests.
    LogTable(int columns, int rows);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }

    // Cells outside the grid read as empty text.
    QString cell(int column, int row) const;
    // Writing a cell at or past the last row grows the table to hold it; a column outside the
    // grid is ignored.
    void setCell(int column, int row, const QString &text);

    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    // Adds one empty row after the last row.
    void appendRow();
    // Keeps rows 0 to n - 1 and drops the rest, or adds empty rows up to n.
    void setRowCount(int rows);
    // Sets the column count, keeping the cells of the columns that remain.
    void setColumnCount(int columns);
    // Empties every cell of rows 1 to the last row; the header stays.
    void clearData();

    // The header row of the log: "Date", "Time", "Temperature °C", "Humidity %".
    static QString headerText(int column);
    static int defaultWidth(int column);

    // Same size, widths and cell texts.
    bool operator==(const LogTable &other) const;
    bool operator!=(const LogTable &other) const { return !(*this == other); }

private:
    std::uint32_t intern(const QString &text);
    void compactTexts();

    int m_columns = 0;
    int m_rows = 0;
    std::vector<int> m_widths;
    // One row of cells after another, each an index into m_texts (0 is the empty text): a year
    // of minutes repeats few distinct dates, times and values, so this keeps rows small.
    std::vector<std::uint32_t> m_cells;
    std::vector<QString> m_texts{QString()};
    QHash<QString, std::uint32_t> m_textIndex;
};

} // namespace talvent
