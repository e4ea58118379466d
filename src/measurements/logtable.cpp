/*
 * Stores a grid of text cells as 32-bit ids into a pool of interned texts, so each repeated text
 * is kept once however many cells show it. Id 0 stands for the empty text, and cells are stored
 * row by row. Row 0 of a default table holds the column headers. Shrinking the grid by more than
 * half, or clearing the data, rebuilds the pool so that texts no cell uses are released.
 */
#include "logtable.h"

namespace talvent
{

namespace
{
// Widths for the four default columns; any other column added later gets 64.
constexpr int kWidths[LogTable::DefaultColumns] = {113, 97, 139, 104};
}

QString LogTable::headerText(int column)
{
    switch (column) {
    case 0:
        return QStringLiteral("Date");
    case 1:
        return QStringLiteral("Time");
    case 2:
        return QStringLiteral("Temperature \u00B0C");
    case 3:
        return QStringLiteral("Humidity %");
    default:
        return QString();
    }
}

int LogTable::defaultWidth(int column)
{
    return column >= 0 && column < DefaultColumns ? kWidths[column] : 64;
}

// The table starts with two rows: the header row and one empty data row.
LogTable::LogTable() : LogTable(DefaultColumns, 2)
{
    for (int c = 0; c < DefaultColumns; ++c)
        setCell(c, 0, headerText(c));
}

LogTable::LogTable(int columns, int rows)
{
    setColumnCount(columns);
    setRowCount(rows);
}

QString LogTable::cell(int column, int row) const
{
    return m_texts[textId(column, row)];
}

std::uint32_t LogTable::intern(const QString &text)
{
    // Empty text maps to id 0 without a lookup, so empty cells never grow the pool.
    if (text.isEmpty())
        return 0;
    const auto found = m_textIndex.constFind(text);
    if (found != m_textIndex.constEnd())
        return found.value();
    // A new text gets the next free id, and the hash finds that id on later calls with the same
    // text.
    const auto index = static_cast<std::uint32_t>(m_texts.size());
    m_texts.push_back(text);
    m_textIndex.insert(text, index);
    return index;
}

// Drops texts no cell refers to any more, so clearing a long log gives its memory back.
void LogTable::compactTexts()
{
    // Slot 0 stays the empty text. The remaining texts are renumbered in the order cells first use
    // them, so surviving ids 7 and then 3 become 1 and 2.
    std::vector<QString> texts{QString()};
    QHash<QString, std::uint32_t> index;
    std::vector<std::uint32_t> remap(m_texts.size(), 0);
    for (auto &id : m_cells) {
        if (id == 0)
            continue;
        // A remap entry of 0 means "not seen yet". This works because only the empty text keeps id
        // 0.
        if (remap[id] == 0) {
            remap[id] = static_cast<std::uint32_t>(texts.size());
            texts.push_back(m_texts[id]);
            index.insert(m_texts[id], remap[id]);
        }
        id = remap[id];
    }
    m_texts = std::move(texts);
    m_textIndex = std::move(index);
}

bool LogTable::operator==(const LogTable &other) const
{
    // Cells are compared by text rather than by id, because two tables can give the same text
    // different ids.
    if (m_columns != other.m_columns || m_rows != other.m_rows || m_widths != other.m_widths)
        return false;
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_texts[m_cells[i]] != other.m_texts[other.m_cells[i]])
            return false;
    return true;
}

void LogTable::setCell(int column, int row, const QString &text)
{
    // Columns out of range and negative rows are ignored. A row past the end grows the table to
    // include it.
    if (column < 0 || column >= m_columns || row < 0)
        return;
    if (row >= m_rows)
        setRowCount(row + 1);
    m_cells[size_t(row) * size_t(m_columns) + size_t(column)] = intern(text);
}

void LogTable::setCellId(int column, int row, std::uint32_t id)
{
    // Ids outside the pool are ignored, so a cell never refers past the end of m_texts.
    if (column < 0 || column >= m_columns || row < 0 || id >= m_texts.size())
        return;
    if (row >= m_rows)
        setRowCount(row + 1);
    m_cells[size_t(row) * size_t(m_columns) + size_t(column)] = id;
}

int LogTable::columnWidth(int column) const
{
    return column >= 0 && column < m_columns ? m_widths[size_t(column)] : 0;
}

void LogTable::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < m_columns)
        m_widths[size_t(column)] = width;
}

void LogTable::appendRow()
{
    setRowCount(m_rows + 1);
}

void LogTable::setRowCount(int rows)
{
    if (rows < 0)
        rows = 0;
    m_rows = rows;
    const size_t before = m_cells.size();
    // New cells start empty, with id 0.
    m_cells.resize(size_t(m_rows) * size_t(m_columns), 0);
    // Compacting only when the grid falls below half its old size avoids rebuilding the pool on
    // every small resize. For example, cutting 1000 cells to 400 compacts, but cutting them to 600
    // does not.
    if (m_cells.size() < before / 2)
        compactTexts();
}

void LogTable::setColumnCount(int columns)
{
    if (columns < 0)
        columns = 0;
    if (columns == m_columns)
        return;
    // Cells are copied row by row into the new row width. Dropped columns lose their cells, but
    // their texts stay in the pool until the next compaction; added columns start empty.
    std::vector<std::uint32_t> cells(size_t(m_rows) * size_t(columns), 0);
    const int keep = std::min(columns, m_columns);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < keep; ++c)
            cells[size_t(r) * size_t(columns) + size_t(c)] =
                m_cells[size_t(r) * size_t(m_columns) + size_t(c)];
    m_cells = std::move(cells);
    const size_t oldColumns = m_widths.size();
    m_widths.resize(size_t(columns));
    // Only columns added here get a default width; existing columns keep their current width.
    for (size_t c = oldColumns; c < m_widths.size(); ++c)
        m_widths[c] = defaultWidth(int(c));
    m_columns = columns;
}

void LogTable::clearData()
{
    // Clearing starts after the first m_columns cells, so row 0 with the headers survives. Every
    // other row is emptied but kept.
    for (size_t i = size_t(m_columns); i < m_cells.size(); ++i)
        m_cells[i] = 0;
    compactTexts();
}

} // namespace talvent
