/*
 * Ties one station's live readings to an alarm watch: each parsed reading is checked against the
 * limits, and the watch's events come back through onEvent, which stores them, notifies on
 * crossings and re-emits them. showMarks is the one place that paints the red fields and the tab
 * mark. It runs after every change of limits, readings, events or link state, and shows nothing
 * while the station is not connected. The dialog runner and the notifier are replaceable function
 * members.
 */
#include "stationalarms.h"

#include "alarmsdialog.h"
#include "clockstation.h"
#include "core/apperror.h"
#include "core/timesource.h"
#include "icons.h"
#include "measurements/alarmsettings.h"
#include "store/alarmlog.h"
#include "widgets/fieldlook.h"
#include "widgets/vrmeter.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTabWidget>

namespace talvent
{

namespace
{

// A red disc with a white "!", shown on the tab of a station with a crossed limit.
QIcon alarmMark()
{
    // A 32 by 32 transparent picture; the disc is inset one pixel so the antialiased edge is not
    // clipped.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 7), QPointF(16, 19));
    p.drawPoint(QPointF(16, 25));
    p.end();
    return QIcon(picture);
}

} // namespace

// Parented to the station, so it goes when the station does.
StationAlarms::StationAlarms(ClockStation *station, QTabWidget *tabs, QWidget *dialogParent)
    : QObject(station), m_station(station), m_tabs(tabs), m_dialogParent(dialogParent),
      m_watch(new AlarmWatch(station->index(), this))
{
    setObjectName(QStringLiteral("StationAlarms%1").arg(station->index()));
    // Defaults for the replaceable hooks; openDialog and onEvent call them without a check, so
    // they must never be left empty.
    runDialog = [](QDialog *dialog) { return dialog->exec() == QDialog::Accepted; };
    notify = [this](const QString &title, const QString &text) { notifyDesktop(title, text); };

    m_action = new QAction(tr("Alarms..."), this);
    m_action->setObjectName(QStringLiteral("MeterAlarms%1").arg(station->index()));
    connect(m_action, &QAction::triggered, this, &StationAlarms::openDialog);
    // The same action goes on both meters, and ActionsContextMenu makes a right-click list it.
    for (VrMeter *meter :
         {station->controls().temperatureMeter, station->controls().humidityMeter}) {
        meter->addAction(m_action);
        meter->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    connect(station, &ClockStation::liveReading, this, &StationAlarms::onReading);
    // Without a link nothing shown is live: the marks go, the crossings stay until a reading
    // clears them, so a reconnect that finds the same crossing is not told again.
    connect(station, &ClockStation::linkStateChanged, this, [this] { showMarks(); });
    connect(m_watch, &AlarmWatch::event, this, &StationAlarms::onEvent);
    reloadLimits();
}

StationAlarms::~StationAlarms() = default;

void StationAlarms::keepEvents(const QString &storePath)
{
    // Opened with the first event, not at start-up: most runs never cross a limit.
    m_log = std::make_unique<AlarmLog>(storePath);
}

void StationAlarms::reloadLimits()
{
    m_watch->setLimits(readAlarmLimits(m_station->index()), timeSource().now());
    showMarks();
}

void StationAlarms::openDialog()
{
    AlarmsDialog dialog(m_station->index(), m_watch->limits(), m_dialogParent);
    if (!runDialog(&dialog))
        return;
    // The limits are watched even when storing them fails, so they hold for this run though not
    // after a restart.
    const AlarmLimits limits = dialog.limits();
    try {
        writeAlarmLimits(m_station->index(), limits);
    } catch (const AppError &e) {
        m_station->say(tr("The alarm limits could not be stored: %1").arg(e.message()));
    }
    m_watch->setLimits(limits, timeSource().now());
    showMarks();
}

void StationAlarms::onReading(const Reading &reading)
{
    QString text = reading.temperatureText;
    double temperature = 0;
    // A reading whose temperature text does not parse is skipped whole, humidity included.
    if (!parseAlarmValue(text, temperature))
        return;
    m_watch->check(temperature, reading.humidity, timeSource().now());
    showMarks();
}

void StationAlarms::onEvent(const AlarmEvent &event)
{
    showMarks();
    // With no store set nothing is kept; a store that will not open skips the record, and one that
    // opens here goes on to record this event.
    if (m_log && !m_log->isOpen() && !m_log->open())
        m_station->say(tr("Alarms cannot be kept in the log store: %1").arg(m_log->lastError()));
    else if (m_log && !m_log->record(event))
        m_station->say(
            tr("An alarm could not be kept in the log store: %1").arg(m_log->lastError()));
    // Only crossings are notified; clearings are stored and signalled but not announced.
    if (event.crossed) {
        const QString title = tr("Clock %1: alarm").arg(event.station);
        notify(title, tr("Clock %1: %2, now %3")
                          .arg(event.station)
                          .arg(event.describe(), alarmValueText(event.quantity, event.value)));
    }
    // Emitted whether or not the store kept the event.
    Q_EMIT recorded(event);
}

void StationAlarms::showMarks()
{
    const StationControls &c = m_station->controls();
    const bool live = m_station->isConnected();
    setFieldState(c.temperatureText, FieldState::Alarm,
                  live && m_watch->isCrossed(AlarmQuantity::Temperature));
    setFieldState(c.humidityText, FieldState::Alarm,
                  live && m_watch->isCrossed(AlarmQuantity::Humidity));
    const bool mark = live && m_watch->anyCrossed();
    const int tab = m_tabs->indexOf(c.page);
    // The icon is replaced only when the mark differs from whether the tab has an icon, so
    // repeated readings do not redraw it; a page not among the tabs gives -1 and is left alone.
    if (tab >= 0 && mark != !m_tabs->tabIcon(tab).isNull())
        m_tabs->setTabIcon(tab, mark ? alarmMark() : QIcon());
}

void StationAlarms::notifyDesktop(const QString &title, const QString &text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_station->say(text);
        return;
    }
    // The tray icon is created once, on the first notification, and reused after that.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(programIcon(), this);
        m_tray->setToolTip(QStringLiteral("Talvent"));
    }
    m_tray->show();
    m_tray->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
}

} // namespace talvent
