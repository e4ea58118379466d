#pragma once

#include "link/clocksocket.h"
#include "link/reading.h"
#include "measurements/minuteclock.h"
#include "measurements/stationlog.h"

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
class LinkWatch;
class Reconnector;

// Writes a time text into a station's time field, which then shows its start.
void showTimeText(QLineEdit *field, const QString &text);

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
    StationLog *log() const { return m_log; }
    const LogTable &table() const { return m_log->table(); }
    void setLogWindow(LogWindow *window) { m_logWindow = window; }
    LogWindow *logWindow() const { return m_logWindow; }
    // Greys the readings on display when the connected clock has sent none for a while.
    LinkWatch *linkWatch() const { return m_linkWatch; }

    // Settings value names of this station.
    QString ipSetting() const;
    QString sliderSetting() const;
    QString secondsSetting() const;
    QString presetSetting() const;
    QString reconnectSetting() const;

    enum class LinkState { DisConnected, Trying, Connected };
    Q_ENUM(LinkState)
    LinkState linkState() const { return m_link; }
    // The connect button's caption for the link state.
    QString connectionState() const;
    bool isConnected() const { return m_link == LinkState::Connected; }
    // The last reading that passed the checks, and whether one arrived since the last minute
    // crossing: only such a minute is logged.
    const Reading &lastReading() const { return m_lastReading; }
    bool hasLiveReading() const { return m_live; }

    // The latest time reading (start-up, then every tick): what the time commands carry.
    void setTimeReading(const QDateTime &reading) { m_reading = reading; }
    QDateTime timeReading() const { return m_reading; }

    // Connection.
    void connectToggle();
    void resetModule();
    void saveIpAddress();
    void restoreIpAddress(const QString &address);
    // The "Reconnect" check box: taken from the settings at start, stored when toggled.
    QCheckBox *reconnectBox() const { return m_reconnectBox; }
    Reconnector *reconnector() const { return m_reconnector; }
    void reconnectClick();
    void restoreReconnect();
    // What the read event does with the text it received.
    void applyText(const QString &text);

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
    // One point on each chart and one log row from the last good reading, for the tick whose
    // time reading is given: a tick that finishes late (after a notice) still logs its own time.
    void minuteSample(const QDateTime &reading);
    // A minute without a live reading: no row and no point, the line breaks there.
    void skipMinute();
    void clearTemperatureChart();
    void clearHumidityChart();
    void setTemperatureSpan(int span);
    void setHumiditySpan(int span);
    // Shows a message on the station's page.
    void say(const QString &message) { Q_EMIT stationMessage(message); }

    int hours() const { return m_hours; }
    // The row the next minute sample fills.
    int rowCursor() const { return m_log->cursor(); }
    int humY() const { return m_humY; }
    void setRowCursor(int row) { m_log->setCursor(row); }

Q_SIGNALS:
    // The last reading that was rejected, or empty after a good one.
    void readingRejected(const QString &message);
    void linkStateChanged(talvent::ClockStation::LinkState state);
    // A minute was logged (row and chart points).
    void sampleTaken(const talvent::LogSample &sample);
    // A reading passed the checks over a live link.
    void liveReading(const talvent::Reading &reading);
    // A message for the station's own page, never a modal box.
    void stationMessage(const QString &message);
    // The clock's address was given to the socket (restored at start or saved).
    void addressChanged(const QString &address);

private:
    void onConnect();
    void onDisconnect();
    void onError(ClockSocket::ErrorKind kind, int &code);
    void onRead();
    void send(const QString &command);
    // Most commands go out twice back to back: the link has no acknowledgement, and the clock
    // takes the second copy if the first is garbled.
    void sendDoubled(const QString &command);
    void startTick();
    void stopTick();
    void setLinkState(LinkState state);
    // Caption "Trying to connect..", the attempt started, the tick running.
    void startAttempt();

    int m_index;
    StationControls m_controls;
    ClockSocket *m_socket;
    QTimer *m_tick;
    StationLog *m_log;
    LogWindow *m_logWindow = nullptr;
    LinkWatch *m_linkWatch = nullptr;
    MinuteClock m_minuteClock;
    QDateTime m_reading;
    LinkState m_link = LinkState::DisConnected;
    Reading m_lastReading;
    bool m_live = false;
    // The error handler is closing the link: its disconnect event leaves the caption alone.
    bool m_inError = false;
    int m_hours = 0;
    int m_humY = 0;
    QCheckBox *m_reconnectBox = nullptr;
    // The hourly display cycle runs while a lost link is being retried.
    bool m_hourOnPage = false;
    Reconnector *m_reconnector = nullptr;
};

} // namespace talvent
