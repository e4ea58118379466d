/*
 * Drives one clock over its socket. The socket callbacks feed setLinkState, which clears m_live
 * and tells LinkWatch when the link changes. applyText shows each good reading and marks it live.
 * A one-second tick updates the time and date fields, syncs the clock each hour and, at each
 * minute crossing, logs and plots the last live reading or plots a gap. The Reconnector decides
 * whether a lost link is retried, and whether failures go to the page or to boxes. Settings are
 * stored under per-station keys made from m_index.
 */
#include "clockstation.h"

#include "core/apperror.h"
#include "core/handler.h"
#include "core/notices.h"
#include "core/regional.h"
#include "core/timesource.h"
#include "link/clockcommand.h"
#include "link/reading.h"
#include "linkwatch.h"
#include "measurements/logtablemodel.h"
#include "measurements/logwindow.h"
#include "measurements/trendchart.h"
#include "reconnector.h"
#include "settings/settingnames.h"
#include "settings/settingsstore.h"
#include "widgets/digitedit.h"
#include "widgets/vrmeter.h"
#include "widgets/vrslider.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace talvent
{

namespace
{

// Captions of the connect button, one for each link state, returned by connectionState.
const QString kDisConnected = QStringLiteral("DisConnected");
const QString kTrying = QStringLiteral("Trying to connect..");
const QString kConnected = QStringLiteral("Connected");

// Setting a field from the program runs its change handler only when the text really changes.
void setFieldText(QLineEdit *field, const QString &text)
{
    // This guard ends the loop in secondsChange: "3" becomes "5", and the handler runs again. This
    // time the field already reads "5", so nothing is set and nothing runs.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

void showTimeText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    // The field is narrower than a 12-hour time: it shows the start, the hour, not the end.
    field->setCursorPosition(0);
}

// The tick's timer and the log are made here, but the tick runs only once startTick is called by
// an attempt. The socket callbacks are plain members, not signals, so the destructor must clear
// them.
ClockStation::ClockStation(int index, const StationControls &controls, QObject *parent)
    : QObject(parent), m_index(index), m_controls(controls), m_socket(new ClockSocket(this)),
      m_tick(new QTimer(this)), m_log(new StationLog(index, this))
{
    setObjectName(QStringLiteral("ClockStation%1").arg(index));
    m_socket->setObjectName(index == 1 ? QStringLiteral("wifi") : QStringLiteral("wifi1"));
    m_tick->setObjectName(index == 1 ? QStringLiteral("Timer1") : QStringLiteral("Timer2"));
    // One-second interval; the precise timer type asks Qt for millisecond accuracy, so the seconds
    // field and the minute crossings keep pace.
    m_tick->setInterval(1000);
    m_tick->setTimerType(Qt::PreciseTimer);
    m_linkWatch = new LinkWatch(controls.temperatureMeter, controls.humidityMeter,
                                controls.temperatureText, controls.humidityText, this);

    m_socket->onConnect = [this] { onConnect(); };
    m_socket->onDisconnect = [this] { onDisconnect(); };
    m_socket->onRead = [this] { onRead(); };
    m_socket->onError = [this](ClockSocket::ErrorKind kind, int &code) { onError(kind, code); };

    // With no page the box stays null: reconnectClick then reads reconnect as off, and
    // restoreReconnect sets only the reconnector.
    m_reconnectBox =
        m_controls.page
            ? m_controls.page->findChild<QCheckBox *>(QStringLiteral("Reconnect%1").arg(index))
            : nullptr;
    m_reconnector = new Reconnector(this);
    connect(m_reconnector, &Reconnector::message, this, &ClockStation::say);
    // A due attempt is acted on only while the link is still DisConnected; in Trying or Connected
    // it is dropped.
    connect(m_reconnector, &Reconnector::attemptDue, this, [this] {
        runHandler([this] {
            if (m_link == LinkState::DisConnected)
                startAttempt();
        });
    });
}

ClockStation::~ClockStation()
{
    // Connections are dropped with the window, without their handlers running.
    m_socket->onConnect = nullptr;
    m_socket->onDisconnect = nullptr;
    m_socket->onRead = nullptr;
    m_socket->onError = nullptr;
}

QString ClockStation::ipSetting() const
{
    return settingnames::ipAddress(m_index);
}

QString ClockStation::sliderSetting() const
{
    return settingnames::slider(m_index);
}

QString ClockStation::secondsSetting() const
{
    return settingnames::seconds(m_index);
}

QString ClockStation::presetSetting() const
{
    return settingnames::preset(m_index);
}

QString ClockStation::reconnectSetting() const
{
    return settingnames::reconnect(m_index);
}

QString ClockStation::connectionState() const
{
    switch (m_link) {
    case LinkState::Connected:
        return kConnected;
    case LinkState::Trying:
        return kTrying;
    case LinkState::DisConnected:
        break;
    }
    // Reached for DisConnected and for any value outside the three cases.
    return kDisConnected;
}

void ClockStation::setLinkState(LinkState state)
{
    const bool changed = state != m_link;
    m_link = state;
    // A reading from before a change of the link says nothing about the link now.
    if (changed) {
        m_live = false;
        if (state == LinkState::Connected)
            m_linkWatch->linkUp();
        else
            m_linkWatch->linkDown();
    }
    // The caption is refreshed on every call; LinkWatch and linkStateChanged are told only when
    // the state really changes.
    m_controls.connectButton->setText(connectionState());
    if (changed)
        Q_EMIT linkStateChanged(state);
}

void ClockStation::send(const QString &command)
{
    m_socket->sendText(toWire(command));
}

void ClockStation::sendDoubled(const QString &command)
{
    send(command);
    send(command);
}

void ClockStation::startTick()
{
    // The minute clock restarts only when the tick was stopped. A running tick keeps its minute
    // count; start just restarts the one-second interval.
    if (!m_tick->isActive())
        m_minuteClock.reset();
    m_tick->start();
}

void ClockStation::stopTick()
{
    m_tick->stop();
}

// ---- connection ---------------------------------------------------------------------------

void ClockStation::connectToggle()
{
    // While a retry waits the caption reads "DisConnected": a press then ends the retries.
    if (m_reconnector->stopOnPress())
        return;
    // In Trying neither branch runs, so a press during a pending attempt is ignored.
    if (m_link == LinkState::Connected) {
        m_reconnector->personDisconnects();
        m_socket->setActive(false);
        setLinkState(LinkState::DisConnected);
        stopTick();
        m_controls.temperatureMeter->setPosition(0);
        m_controls.humidityMeter->setPosition(0);
        m_controls.temperatureChart->clear();
        m_controls.humidityChart->clear();
        m_controls.temperatureText->setText(QStringLiteral("0,0"));
        m_controls.humidityText->setText(QStringLiteral("0"));
    } else if (m_link == LinkState::DisConnected) {
        // The reconnector hears of the press before the attempt starts.
        m_reconnector->personConnects();
        startAttempt();
    }
}

void ClockStation::startAttempt()
{
    // The tick starts with the attempt, so the time fields run and minutes without a reading are
    // plotted as gaps.
    setLinkState(LinkState::Trying);
    m_socket->setActive(true);
    startTick();
}

void ClockStation::onConnect()
{
    setLinkState(LinkState::Connected);
    // The clock gets the slider's brightness as soon as the link is up.
    sendDoubled(ClockCommand::setBrightness(m_controls.slider->position()));
    m_controls.resetButton->setEnabled(true);
    m_reconnector->connected();
}

void ClockStation::onDisconnect()
{
    m_controls.resetButton->setEnabled(false);
    // A clock that closed the link shows as such; one press reconnects.
    if (!m_inError) {
        setLinkState(LinkState::DisConnected);
        m_reconnector->lost(QStringLiteral("The clock closed the link."));
    }
}

void ClockStation::onError(ClockSocket::ErrorKind kind, int &code)
{
    // These two codes become 0 first, so they never get error text appended and never reach a box
    // as a code.
    if (code == 10060 || code == 10061)
        code = 0;
    // Failures the station retries by itself go to its page, not to boxes left to dismiss.
    const bool onPage = m_reconnector->handlesFailures();
    QString reason = QStringLiteral("Failed to join network !");
    // Example: on the page with code 7, reason becomes "Failed to join network ! " plus the error
    // text, and code becomes 0. With boxes in use, code is left as it came.
    if (onPage && code != 0) {
        reason += u' ' + errorBoxText(ClockSocket::errorText(kind, code));
        code = 0;
    }
    // Closing the failed link raises the disconnect event at once; the caption changes only
    // after the box, in that order.
    m_inError = true;
    m_socket->setActive(false);
    m_inError = false;
    if (!onPage)
        notices().information(QStringLiteral("Information"), reason);
    setLinkState(LinkState::DisConnected);
    // With boxes in use the reconnector gets an empty message, since the box already told the
    // person.
    m_reconnector->lost(onPage ? reason : QString());
}

void ClockStation::onRead()
{
    applyText(fromWire(m_socket->receiveText(256)));
}

void ClockStation::applyText(const QString &text)
{
    m_controls.rawField->setText(text);
    // The parser reads the field's text after it is set, not the raw text, so it sees exactly what
    // the field shows.
    const Reading reading = parseReading(m_controls.rawField->text());
    // An ignored reading changes only the raw field: no signal is sent and m_live is unchanged.
    if (reading.ignored)
        return;
    if (!reading.valid) {
        // A bad reading is refused whole and reported without a modal box, so a clock that
        // keeps sending them cannot pile boxes up; the display keeps the last good reading.
        Q_EMIT readingRejected(reading.error);
        return;
    }
    m_controls.temperatureText->setText(reading.temperatureText);
    m_controls.humidityText->setText(reading.humidityText);
    m_controls.temperatureMeter->setPosition(reading.temperature);
    m_controls.humidityMeter->setPosition(reading.humidity);
    // This is the reading minuteSample logs at the next minute crossing.
    m_lastReading = reading;
    m_linkWatch->goodReading();
    // Only a reading over a live link makes the minute a measured one.
    m_live = isConnected();
    // An empty error after every good reading lets listeners clear a rejection they are showing.
    Q_EMIT readingRejected(QString());
    if (m_live)
        Q_EMIT liveReading(reading);
}

void ClockStation::resetModule()
{
    sendDoubled(ClockCommand::resetModule());
    // A live link is then dropped. From DisConnected this would start an attempt instead, and in
    // Trying it does nothing.
    connectToggle();
}

void ClockStation::saveIpAddress()
{
    WriteSetting(SettingsKey, ipSetting(), m_controls.ipField->text());
    // Listeners get the host as the socket now holds it, not the raw field text.
    m_socket->setHost(m_controls.ipField->text());
    Q_EMIT addressChanged(m_socket->host());
}

void ClockStation::restoreIpAddress(const QString &address)
{
    // Unlike saveIpAddress, this does not write the setting back.
    m_controls.ipField->setText(address);
    m_socket->setHost(m_controls.ipField->text());
    Q_EMIT addressChanged(m_socket->host());
}

void ClockStation::reconnectClick()
{
    const bool on = m_reconnectBox && m_reconnectBox->isChecked();
    m_reconnector->setEnabled(on);
    WriteSetting(SettingsKey, reconnectSetting(),
                 on ? QStringLiteral("yes") : QStringLiteral("no"));
}

void ClockStation::restoreReconnect()
{
    QString stored;
    ReadSetting(SettingsKey, reconnectSetting(), stored);
    const bool on = stored == QStringLiteral("yes");
    if (m_reconnectBox) {
        // Taken from the store, not given to it again.
        const QSignalBlocker blocker(m_reconnectBox);
        m_reconnectBox->setChecked(on);
    }
    m_reconnector->setEnabled(on);
}

// ---- clock control ------------------------------------------------------------------------

void ClockStation::timeSet()
{
    // The time sent is the instant of the last tick, the same one the time field shows.
    sendDoubled(ClockCommand::setTime(clockTimeField(m_reading.time())));
}

void ClockStation::clockAndDate()
{
    const QString interval = m_controls.secondsField->text();
    // The cycle is sent switched on only when the box is ticked and the link is up.
    if (m_controls.clockAndDate->isChecked() && isConnected()) {
        const QString date = clockDateText(m_reading.date());
        sendDoubled(ClockCommand::setTimeAndDateCycle(clockTimeField(m_reading.time()), interval,
                                                      date, true));
        return;
    }
    if (!isConnected()) {
        // Unticking runs this handler again, nested, before this run's notice.
        m_controls.clockAndDate->setChecked(false);
        if (m_hourOnPage)
            say(QStringLiteral("Not connected"));
        else
            notices().message(QStringLiteral("Not connected"));
    }
    // The off cycle is sent whether or not the link is up.
    const QString date = clockDateText(m_reading.date());
    sendDoubled(
        ClockCommand::setTimeAndDateCycle(clockTimeField(m_reading.time()), interval, date, false));
}

void ClockStation::secondsChange()
{
    const QString text = m_controls.secondsField->text();
    const int seconds = toInteger(text);
    // "3" or "5" turns into "5" and is not stored; "8" is stored as typed.
    if (seconds <= 5) {
        setFieldText(m_controls.secondsField, QStringLiteral("5"));
        return;
    }
    WriteSetting(SettingsKey, secondsSetting(), text);
}

void ClockStation::sliderChange()
{
    const int position = m_controls.slider->position();
    WriteSetting(SettingsKey, sliderSetting(), QString::number(position));
    // Both paths store the position. Position 49 is sent as preset 5; any other position is sent
    // as raw brightness.
    if (position == 49)
        send(ClockCommand::presetBrightness(5));
    else
        send(ClockCommand::setBrightness(position));
}

int ClockStation::presetIndex() const
{
    // Buttons are taken in child order. The first checked one at index i becomes preset i+1, so
    // the third gives preset 3. No checked button, or an index past 4, sends nothing.
    const auto items = m_controls.presets->findChildren<QRadioButton *>();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i)->isChecked())
            return i;
    return -1;
}

void ClockStation::presetClick()
{
    const int index = presetIndex();
    if (index >= 0 && index <= 4)
        send(ClockCommand::presetBrightness(index + 1));
}

void ClockStation::sendCalibration(const QString &x, const QString &y, const QString &z)
{
    sendDoubled(ClockCommand::calibrate(x, y, z));
}

// ---- measurements -------------------------------------------------------------------------

void ClockStation::stationTick()
{
    const QDateTime now = timeSource().now();
    // m_reading keeps this instant for timeSet and clockAndDate.
    m_reading = now;
    showTimeText(m_controls.timeField, longTimeText(now.time()));
    m_controls.dateField->setText(shortDateText(now.date()));
    const MinuteClock::Crossing crossing = m_minuteClock.step(now);
    if (crossing.hour) {
        sendDoubled(ClockCommand::setTime(clockTimeField(now.time())));
        // While the link is being brought back, the hour's complaint goes to the page: a night
        // of retries leaves no box to dismiss.
        const QScopedValueRollback<bool> onPage(m_hourOnPage, m_reconnector->handlesFailures());
        clockAndDate();
    }
    if (crossing.minute) {
        // A minute is measured only if the link is up and a good reading came since the last
        // minute or link change. Both paths clear m_live, so one reading fills one minute at most.
        if (isConnected() && m_live)
            minuteSample(now);
        else
            skipMinute();
    }
    // m_hours counts plotted minutes, points or gaps alike. When it reaches the temperature
    // chart's span, for example 60, both charts are emptied and the count restarts at 0.
    if (double(m_hours) == m_controls.temperatureChart->span()) {
        m_controls.temperatureChart->clear();
        m_controls.humidityChart->clear();
        m_hours = 0;
    }
}

void ClockStation::minuteSample(const QDateTime &reading)
{
    ++m_hours;
    m_humY = m_lastReading.humidity;
    LogSample sample;
    sample.instant = reading;
    sample.temperatureText = m_lastReading.temperatureText;
    // The temperature text always carries a decimal comma, whatever the user's separator.
    sample.temperature = toFloat(sample.temperatureText, u',');
    sample.humidity = m_humY;
    m_controls.temperatureChart->addPoint(m_hours, sample.temperature, QColor(255, 0, 0));
    m_controls.humidityChart->addPoint(m_hours, m_humY, QColor(0, 128, 0));
    sample.timeText = longTimeText(reading.time());
    // Every '/' in the short date becomes '.' in the logged date text.
    sample.dateText = shortDateText(reading.date()).replace(u'/', u'.');
    m_live = false;
    m_log->append(sample);
    Q_EMIT sampleTaken(sample);
}

void ClockStation::skipMinute()
{
    ++m_hours;
    m_live = false;
    m_controls.temperatureChart->addGap(m_hours);
    m_controls.humidityChart->addGap(m_hours);
}

void ClockStation::clearTemperatureChart()
{
    m_controls.temperatureChart->clear();
}

void ClockStation::clearHumidityChart()
{
    m_controls.humidityChart->clear();
}

void ClockStation::setTemperatureSpan(int span)
{
    // A new span also changes when stationTick empties both charts, since it compares m_hours
    // against this chart's span.
    m_controls.temperatureChart->setSpan(span);
}

void ClockStation::setHumiditySpan(int span)
{
    m_controls.humidityChart->setSpan(span);
}

} // namespace talvent
