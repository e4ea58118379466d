#pragma once

#include "link/reading.h"
#include "measurements/alarmwatch.h"

#include <QColor>
#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLineEdit;
class QSystemTrayIcon;
class QTabWidget;

namespace talvent
{

class AlarmLog;
class ClockStation;

// A station's alarms: its limits from the settings, its live readings watched against them, a
// crossed limit's reading in red with a mark on the station's tab, one notification per
// crossing, and every crossing and clearing kept in the store.
class StationAlarms : public QObject
{
    Q_OBJECT
public:
    StationAlarms(ClockStation *station, QTabWidget *tabs, QWidget *dialogParent);
    ~StationAlarms() override;

    ClockStation *station() const { return m_station; }
    AlarmWatch *watch() const { return m_watch; }
    // "Alarms..." on the station's meters.
    QAction *meterAction() const { return m_action; }
    // Keeps the events in the store at the path from now on; the store is opened with the first.
    void keepEvents(const QString &storePath);
    // The limits as stored, taken again (start-up, a change elsewhere).
    void reloadLimits();

    // Opens the "Alarms" dialog; its limits are stored and watched when it is accepted.
    void openDialog();

    // Runs a dialog; true when it was accepted. Tests answer dialogs here without a person.
    std::function<bool(QDialog *)> runDialog;
    // Tells the system a limit was crossed: a desktop notification where the desktop has a
    // notification area, else a message on the station's page. Tests count them here.
    std::function<void(const QString &title, const QString &text)> notify;

Q_SIGNALS:
    // An event was kept in the store (or failed to be: the station says why).
    void recorded(const talvent::AlarmEvent &event);

private:
    void onReading(const Reading &reading);
    void onEvent(const AlarmEvent &event);
    void showMarks();
    void notifyDesktop(const QString &title, const QString &text);

    ClockStation *m_station;
    QTabWidget *m_tabs;
    QWidget *m_dialogParent;
    AlarmWatch *m_watch;
    QAction *m_action;
    std::unique_ptr<AlarmLog> m_log;
    QSystemTrayIcon *m_tray = nullptr;
    // The fields' own text colours while they are shown red.
};

} // namespace talvent
