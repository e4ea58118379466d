#pragma once

#include <QMainWindow>
#include <array>
#include <memory>

class MessageLine;
class QMenu;

namespace Ui
{
class TForm10;
}

namespace talvent
{

class CalibrationPanel;
class HistoryRetention;
class HistoryWindow;
class ClockStation;
class LogFileCommands;
class LogJournal;
class LogStore;
class LogWindow;
class SerialProvisioning;
class StationAlarms;
class StationPublishing;

// The main window: the toolbar, the two clock tabs and their stations. Each named handler is a
// one-line slot that hands the event to the one implementation, with its station.
class TForm10 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
    ~TForm10() override;

    Ui::TForm10 *ui() const { return m_ui.get(); }
    ClockStation *station(int index) const { return m_stations.at(size_t(index - 1)); }
    // The station whose tab is active.
    ClockStation *activeStation() const;
    LogFileCommands *logFileCommands() const { return m_logFiles; }
    SerialProvisioning *provisioning() const { return m_provisioning; }
    CalibrationPanel *calibration() const { return m_calibration; }

    // Keeps both stations' logs in the store at the path, restoring what it holds first.
    void keepLogs(const QString &storePath);
    LogStore *store() const { return m_store; }
    // Caps the history at the "History days" setting, once the store is kept.
    HistoryRetention *retention() const { return m_retention; }
    LogJournal *journal(int index) const { return m_journals.at(size_t(index - 1)); }
    // Where a station's page shows its messages (1 or 2).
    MessageLine *messageLine(int index) const;

    // The log windows come after the main window and are shown only through the toolbar.
    void createLogWindows();
    LogWindow *logWindow(int index) const;
    // A station's history window once it has been opened, else nullptr.
    HistoryWindow *historyWindow(int index) const;

    // A station's alarm limits and what their crossings show (1 or 2).
    StationAlarms *alarms(int index) const { return m_alarms.at(size_t(index - 1)); }

    // Both stations' publishing to home automation, and its dialog.
    StationPublishing *publishing() const { return m_publishing; }
    // The toolbar's menu on its free space, once it has been asked for.
    QMenu *toolbarMenu() const { return m_toolbarMenu; }

    // The colour a tab's caption is drawn in.
    static QColor PageControl1DrawTab(int tabIndex, bool active);

public Q_SLOTS:
    void FormCreate();

    // Station 1 and station 2 handlers.
    // Connect button: connect, or disconnect and reset the display.
    void VrShadowButton1Click();
    void VrShadowButton8Click();
    // "Reset module": the reset command twice, then disconnect.
    void RstClick();
    void Rst1Click();
    // "Save IP address": store the address and give it to the socket.
    void VrShadowButton2Click();
    void VrShadowButton7Click();
    // "Reconnect": store the choice; on, the station brings a lost link back by itself.
    void Reconnect1Click();
    void Reconnect2Click();
    // The station tick: time and date fields, the hourly sync, the minute sample.
    void Timer1Timer();
    void Timer2Timer();
    // "Time set": send the time twice.
    void TimeSetClick();
    void VrShadowButton9Click();
    // "Clock and Date": send the time and date display cycle, on or off.
    void CheckBox1Click();
    void CheckBox2Click();
    // The cycle-seconds field: at least 6 is stored, less becomes "5".
    void Edit15Change();
    void Edit16Change();
    // The brightness slider: store its position and send the brightness.
    void VrSlider1Change();
    void VrSlider2Change();
    // The hidden brightness presets: send the chosen one.
    void RadioGroup1Click();
    void RadioGroup2Click();
    // Zoom bars: the span of the temperature and humidity charts of station 1, then 2.
    void ZoomTempChange();
    void ZoomHumChange();
    void ZoomTemp1Change();
    void ZoomHum1Change();
    // "Clear graph": empty a chart of station 1, then of station 2.
    void ClearTempClick();
    void ClearHumClick();
    void ClrTempClick();
    void ClrHumClick();
    // The hidden interval bar: store its position.
    void SecsChange();

    // Toolbar.
    void NewClick();
    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void PrintClick();
    void SpeedButton3Click();
    void OpenLogClick();
    void SpeedButton2Click();
    // The active station's history window, made on first use and kept.
    void HistoryClick();
    // "Home automation...": the dialog of publishing to an MQTT broker.
    void HomeAutomationClick();
    // A right click on the toolbar's free space.
    void ToolbarPanelContextPopup(const QPoint &pos);

    // Calibration panel.
    void SpeedButton1Click();
    void Image1DblClick();
    void PasswordKeyDown(int key);
    void TemCalibChange();
    void HumCalibChange();
    void Button1Click();
    void FormKeyDown(int key);

    // Serial provisioning.
    void VrShadowButton3Click();
    void VrShadowButton4Click();

Q_SIGNALS:
    // The window closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildStations();
    void connectHandlers();
    void decorate();
    void paintTabs();
    bool FormClose();

    std::unique_ptr<Ui::TForm10> m_ui;
    std::array<ClockStation *, 2> m_stations{};
    std::array<LogWindow *, 2> m_logWindows{};
    std::array<HistoryWindow *, 2> m_historyWindows{};
    HistoryRetention *m_retention = nullptr;
    LogFileCommands *m_logFiles = nullptr;
    LogStore *m_store = nullptr;
    std::array<LogJournal *, 2> m_journals{};
    std::array<MessageLine *, 2> m_messageLines{};
    std::array<StationAlarms *, 2> m_alarms{};
    SerialProvisioning *m_provisioning = nullptr;
    CalibrationPanel *m_calibration = nullptr;
    StationPublishing *m_publishing = nullptr;
    QMenu *m_toolbarMenu = nullptr;
    // The window has been shown; its first frame starts what waits for it.
    bool m_shown = false;
};

} // namespace talvent
