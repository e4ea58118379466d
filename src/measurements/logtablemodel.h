#pragma once

#include <QAbstractTableModel>

namespace talvent
{

class LogTable;

// A read-only view of a LogTable for a QTableView.
//
// Mapping: table row 0 is the header row and is offered as the horizontal header
// (headerData(column, Qt::Horizontal) is table cell (column, 0)); model row r is table row r + 1,
// so the model has table.rowCount() - 1 rows. There is no vertical header text.
//
// The model does not watch the table: whoever changes it says so through rowsAppended(),
// cellChanged() or, after larger changes (clear, a file loaded), reset().
class LogTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit LogTableModel(const LogTable *table, QObject *parent = nullptr);

    const LogTable *table() const { return m_table; }
    // Shows another table (or none) from now on.
    void setTable(const LogTable *table);

    static int tableRow(int modelRow) { return modelRow + 1; }
    static int modelRow(int tableRow) { return tableRow - 1; }

    // Re-reads the whole table after it was cleared, resized or replaced.
    void reset();
    // The table grew at its end (append row, or a cell set past its last row).
    void rowsAppended();
    // One cell of the table got a new text; row is the table's row (0 is the header).
    void cellChanged(int column, int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int tableDataRows() const;

    const LogTable *m_table = nullptr;
    // What the attached views were last told; the table may be ahead until a notification.
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace talvent
