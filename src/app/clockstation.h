#pragma once

#include "link/clocksocket.h"
#include "measurements/logtable.h"
#include "measurements/minutesampler.h"

#include <QDateTime>
#include <QObject>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class VrMeter;
class VrSlider;
class DigitEdit;

namespace talvent
{

class TrendChart;
class LogWindow;

// The controls of one station on its tab page, found by their names.
struct StationControls {
    QWidget *page = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *resetButton = nullptr;
    QLineEdit *ipField = nullptr;
    QPushButton *saveIpButton = nullptr;
    QLineEdit *rawField = nullptr;
    VrMeter *temperatureMeter = nullptr;
    VrMeter *humidityMeter = nullptr;
    QLineEdit *temperatureText = nullptr;
    QLineEdit *humidityText = nullptr;
    QLineEdit *timeField = nullptr;
    QLineEdit *dateField = nullptr;
    TrendChart *temperatureChart = nullptr;
    TrendChart *humidityChart = nullptr;
    VrSlider *slider = nullptr;
    QGroupBox *presets = nullptr;
    QCheckBox *clockAndDate = nullptr;
    DigitEdit *secondsField = nullptr;
    QPushButton *timeSetButton = nullptr;
};

// One clock's station: its socket, tick, counters, log table and the behaviour behind its
// controls. Both tabs are instances of this one type; the window's named handlers forward here.
class ClockStation : public QObject
{
    Q_OBJECT
public:
    ClockStation(int index, const StationControls &controls, QObject *parent = nullptr);
    ~ClockStation() override;

    int index() const { return m_index; }
    const StationControls &controls() const { return m_controls; }
    ClockSocket *socket() const { return m_socket; }
    QTimer *tickTimer() const { return m_tick; }
    LogTable &table() { return m_table; }
    const LogTable &table() const { return m_table; }
    void setLogWindow(LogWindow *window) { m_logWindow = window; }
    LogWindow *logWindow() const { return m_logWindow; }

    // Settings value names of this station.
    QString ipSetting() const;
    QString sliderSetting() const;
    QString secondsSetting() const;
    QString presetSetting() const;

    // The caption of the connect button is the connection state.
    QString connectionState() const;
    bool isConnected() const;

    // The latest time reading (start-up, then every tick): what the time commands carry.
    void setTimeReading(const QDateTime &reading) { m_reading = reading; }
    QDateTime timeReading() const { return m_reading; }

    // Connection.
    void connectToggle();
    void resetModule();
    void saveIpAddress();
    void restoreIpAddress(const QString &address);

    // Clock control.
    void timeSet();
    void clockAndDate();
    void secondsChange();
    void sliderChange();
    void presetClick();
    int presetIndex() const;
    void sendCalibration(const QString &x, const QString &y, const QString &z);

    // Measurements.
    void stationTick();
    // One point on each chart and one log row, for the tick whose time reading is given: a
    // tick that finishes late (after a notice) still logs its own time.
    void minuteSample(const QDateTime &reading);
    void clearTemperatureChart();
    void clearHumidityChart();
    void setTemperatureSpan(int span);
    void setHumiditySpan(int span);
    void clearLog();
    // After a file was opened into the table: the cursor goes to its trailing empty row.
    void tableReplaced();

    int hours() const { return m_hours; }
    int rowCount() const { return m_rowCount; }
    int humY() const { return m_humY; }
    void setRowCursor(int row) { m_rowCount = row; }

Q_SIGNALS:
    // The last reading that was rejected, or empty after a good one.
    void readingRejected(const QString &message);

private:
    void onConnect();
    void onDisconnect();
    void onError(ClockSocket::ErrorKind kind, int &code);
    void onRead();
    void send(const QString &command);
    void startTick();
    void stopTick();
    void notifyRowWritten(int row, bool appended);

    int m_index;
    StationControls m_controls;
    ClockSocket *m_socket;
    QTimer *m_tick;
    LogTable m_table;
    LogWindow *m_logWindow = nullptr;
    MinuteClock m_minuteClock;
    QDateTime m_reading;
    int m_hours = 0;
    int m_rowCount = 1;
    int m_humY = 0;
};

} // namespace talvent
