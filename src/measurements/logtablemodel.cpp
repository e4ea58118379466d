/*
 * Adapts a LogTable to Qt's item-model interface, offering table row 0 as the horizontal header
 * and each later table row one model row lower. The model keeps the row and column counts it last
 * reported to its views, and only reset, rowsAppended and cellChanged move them and notify the
 * views. The owner of the table must call one of them after each change. data and headerData read
 * cells straight from the table but check indexes against the kept counts, so rows added before a
 * notification stay hidden.
 */
#include "logtablemodel.h"

#include "logtable.h"

#include <algorithm>

namespace talvent
{

LogTableModel::LogTableModel(const LogTable *table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    m_rows = tableDataRows();
    m_columns = m_table ? m_table->columnCount() : 0;
}

int LogTableModel::tableDataRows() const
{
    // A table holding only its header gives 0 data rows, and max keeps a table with no rows at all
    // from giving -1.
    return m_table ? std::max(0, m_table->rowCount() - 1) : 0;
}

void LogTableModel::setTable(const LogTable *table)
{
    m_table = table;
    reset();
}

void LogTableModel::reset()
{
    beginResetModel();
    m_rows = tableDataRows();
    m_columns = m_table ? m_table->columnCount() : 0;
    endResetModel();
}

void LogTableModel::rowsAppended()
{
    const int rows = tableDataRows();
    if (rows == m_rows)
        return;
    if (rows < m_rows || !m_table || m_table->columnCount() != m_columns) {
        // Not a growth at the end after all: start over rather than mislead the views.
        reset();
        return;
    }
    // Example: the views knew 3 data rows and the table now has 5, so model rows 3 and 4 are
    // announced as inserted.
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

void LogTableModel::cellChanged(int column, int row)
{
    // Columns past the kept count are ignored until a reset reports them.
    if (!m_table || column < 0 || column >= m_columns || row < 0)
        return;
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
        return;
    }
    if (modelRow(row) >= m_rows) {
        // Setting a cell past the end grew the table; the new rows bring the text with them.
        rowsAppended();
        return;
    }
    const QModelIndex at = index(modelRow(row), column);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_table || !index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return {};
    if (role == Qt::DisplayRole)
        return m_table->cell(index.column(), tableRow(index.row()));
    return {};
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !m_table || section < 0 || section >= m_columns)
        return {};
    if (role == Qt::DisplayRole)
        return m_table->cell(section, 0);
    return {};
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace talvent
