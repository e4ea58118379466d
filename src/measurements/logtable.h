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

    // The fast way through a big table, for the file format and the export: every distinct text
    // is kept once and a cell refers to it by a number, 0 for the empty text.
    std::uint32_t textId(int column, int row) const
    {
        if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
            return 0;
        return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
    }
    const QString &text(std::uint32_t id) const { return m_texts[id]; }
    std::uint32_t textCount() const { return std::uint32_t(m_texts.size()); }
    // The number of a text in this table, added when it is new.
    std::uint32_t internText(const QString &text) { return intern(text); }
    // Sets a cell to a text by its number in this table; a cell outside the grid as setCell.
    void setCellId(int column, int row, std::uint32_t id);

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
