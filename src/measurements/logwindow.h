#pragma once

#include <QWidget>

class QTableView;
class VrShadowButton;

namespace talvent
{

class LogTable;
class LogTableModel;
class StationLog;

// A station's log window: the table's grid and the "Clear log " button. Station 1 is "Log"
// (Form1, fixed size), station 2 is "Log 1" (Form2, resizable). Closing it only hides it.
class LogWindow : public QWidget
{
    Q_OBJECT
public:
    // station is 1 or 2; the log must outlive the window.
    LogWindow(int station, StationLog *log, QWidget *parent = nullptr);
    ~LogWindow() override;

    int station() const { return m_station; }
    StationLog *log() const { return m_log; }
    const LogTable *table() const { return m_table; }
    LogTableModel *model() const { return m_model; }
    // The grid and the button are made when the window is first shown or asked for them: most
    // runs never open a log window, and a grid costs start-up time.
    QTableView *grid();
    VrShadowButton *clearButton();

    void setVisible(bool visible) override;

public Q_SLOTS:
    // "Clear log ": empties the data rows, resets the row cursor, leaves one empty data row;
    // over minutes not saved in a file it asks first.
    void VrShadowButton1Click();

private:
    void buildControls();
    void applyColumnWidths();

    int m_station;
    StationLog *m_log;
    const LogTable *m_table;
    LogTableModel *m_model;
    QTableView *m_grid = nullptr;
    VrShadowButton *m_clearButton = nullptr;
    // The grid shows its last row, so new rows scroll into view.
    bool m_followRows = true;
};

} // namespace talvent
