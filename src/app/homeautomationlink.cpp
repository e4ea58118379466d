/*
 * Connects the two clock stations and their alarm watches to an MQTT link from a library loaded on
 * first need, and passes the broker's requests back to the stations' own controls. api loads the
 * library through m_apiSource, and ensureLink creates the link and wires addresses, online state,
 * logged samples, live readings and alarm events into it. start applies the stored settings once
 * the keyring answers with the password. openDialog and keep let the person change them: they are
 * written, applied to the link at once and the password is sent to the keyring. m_applied numbers
 * the applies so that a late keyring answer cannot override newer settings.
 */
#include "homeautomationlink.h"

#include "clockstation.h"
#include "core/apperror.h"
#include "core/timesource.h"
#include "homeautomationdialog.h"
#include "integration/alarmeventjson.h"
#include "measurements/alarmsettings.h"
#include "measurements/alarmwatch.h"
#include "widgets/vrslider.h"

#include <QPushButton>
#include <cmath>

namespace talvent
{

namespace
{

// Rounds to one decimal place: 21.46 gives 214.6, rounded to 215, so 21.5.
double oneDecimal(double value)
{
    return std::round(value * 10.0) / 10.0;
}

} // namespace

StationPublishing::StationPublishing(const std::array<ClockStation *, 2> &stations,
                                     const std::array<AlarmWatch *, 2> &alarms,
                                     QWidget *dialogParent)
    : QObject(dialogParent), m_stations(stations), m_alarms(alarms), m_dialogParent(dialogParent),
      m_apiSource([] { return &homeAutomationApi(); })
{
    setObjectName(QStringLiteral("StationPublishing"));
}

StationPublishing::~StationPublishing() = default;

HomeAutomationDialog *StationPublishing::dialog() const
{
    return m_dialog;
}

ClockStation *StationPublishing::station(int clock) const
{
    // Clocks are numbered 1 and 2 and map to slots 0 and 1; any other number gives null, which the
    // callers check.
    return clock == 1 || clock == 2 ? m_stations[size_t(clock - 1)] : nullptr;
}

const HomeAutomationApi *StationPublishing::api(QString *error)
{
    // A failed load leaves m_api null, so the next call asks the source again; only a success is
    // kept.
    if (!m_api) {
        try {
            m_api = m_apiSource();
        } catch (const AppError &e) {
            if (error)
                *error = e.message();
        }
    }
    return m_api;
}

bool StationPublishing::ensureLink(QString *error)
{
    if (m_link)
        return true;
    const HomeAutomationApi *library = api(error);
    if (!library)
        return false;
    // The callbacks are set before the stations are wired, so problems and requests from the link
    // reach the stations from the start.
    m_link.reset(library->createLink(this));
    MqttLink *link = m_link.get();
    link->onProblem = [this](const QString &message) {
        // Publishing working again leaves the pages as they are: the next message replaces it.
        if (!message.isEmpty())
            sayEverywhere(message);
    };
    link->onBrightness = [this](int clock, int brightness) { setBrightness(clock, brightness); };
    link->onTimeSync = [this](int clock) { timeSync(clock); };

    // Each station first pushes its current address and online state, then keeps the link current
    // through its signals; clock is the station's own index, not its slot.
    for (ClockStation *s : m_stations) {
        const int clock = s->index();
        link->setClockAddress(clock, s->socket()->host());
        link->setClockOnline(clock, s->isConnected());
        connect(s, &ClockStation::addressChanged, this,
                [link, clock](const QString &address) { link->setClockAddress(clock, address); });
        connect(s, &ClockStation::linkStateChanged, this,
                [link, clock](ClockStation::LinkState state) {
                    link->setClockOnline(clock, state == ClockStation::LinkState::Connected);
                });
        // Logged samples go out with the temperature rounded to one decimal and keep their own
        // instant.
        connect(s, &ClockStation::sampleTaken, this, [link, clock](const LogSample &sample) {
            link->publishSample(clock,
                                {oneDecimal(sample.temperature), sample.humidity, sample.instant});
        });
        connect(s, &ClockStation::liveReading, this, [link, clock](const Reading &reading) {
            QString text = reading.temperatureText;
            double temperature = 0;
            // Live temperatures arrive as display text; one that does not parse as an alarm value
            // is not published at all.
            if (!parseAlarmValue(text, temperature))
                return;
            // Live values are stamped with the time of arrival from timeSource.
            link->publishLive(clock,
                              {oneDecimal(temperature), reading.humidity, timeSource().now()});
        });
    }
    for (AlarmWatch *watch : m_alarms) {
        const int clock = watch->station();
        // Alarm events go out as JSON under the clock the watch names.
        connect(watch, &AlarmWatch::event, this, [link, clock](const AlarmEvent &event) {
            link->publishAlarm(clock, alarmEventJson(event));
        });
    }
    return true;
}

void StationPublishing::start()
{
    // m_started is set before the settings are read, so even when publishing is off or the library
    // fails, later calls do nothing.
    if (m_started)
        return;
    m_started = true;
    const HomeAutomationSettings settings = readHomeAutomationSettings();
    if (!settings.enabled)
        return;
    QString error;
    if (!ensureLink(&error)) {
        sayEverywhere(tr("Home automation: %1").arg(error));
        return;
    }
    // The keyring answers later; until then nothing is published.
    const quint64 applied = ++m_applied;
    // m_api is set here, since ensureLink succeeded through api.
    m_api->passwords.read(
        this, [this, settings, applied](const QString &password, const QString &keyringError) {
            // The answer is dropped when a newer apply has run since, or when no link exists:
            // start takes 1, the person confirms the dialog before the keyring replies, m_applied
            // becomes 2 and this answer is ignored.
            if (applied != m_applied || !m_link)
                return;
            // On a keyring failure m_password keeps whatever this run already has, and the keyring
            // is not asked again in this run.
            if (keyringError.isEmpty())
                m_password = password;
            else
                m_noKeyring = true;
            m_link->apply(settings, m_password);
        });
}

void StationPublishing::openDialog()
{
    // Only one dialog exists at a time: m_dialog is a QPointer, so it turns null when
    // WA_DeleteOnClose deletes the closed dialog, and the next call builds a new one.
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto *dialog = new HomeAutomationDialog(m_dialogParent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setSettings(readHomeAutomationSettings());
    // The run's kept password fills the field first; a keyring answer below may replace it unless
    // the person has typed.
    dialog->offerPassword(m_password);
    dialog->keep = [this](const HomeAutomationSettings &settings, const QString &password) {
        return keep(settings, password);
    };
    m_dialog = dialog;

    QString error;
    // Without the library no keyring can be asked, so the load error becomes the reason shown; a
    // keyring already known to fail is not asked again.
    if (const HomeAutomationApi *library = api(&error); !library) {
        dialog->showNoKeyring(error);
    } else if (m_noKeyring) {
        dialog->showNoKeyring(QString());
    } else {
        library->passwords.read(
            dialog, [this, dialog](const QString &password, const QString &keyringError) {
                if (!keyringError.isEmpty()) {
                    m_noKeyring = true;
                    dialog->showNoKeyring(keyringError);
                    return;
                }
                dialog->offerPassword(password);
            });
    }
    dialog->show();
}

QString StationPublishing::keep(const HomeAutomationSettings &settings, const QString &password)
{
    try {
        // When the settings cannot be written, nothing else changes and the returned text keeps
        // the dialog open.
        writeHomeAutomationSettings(settings);
    } catch (const AppError &e) {
        return e.message();
    }
    // Kept for this run whatever the keyring does, so a later apply has it without asking.
    m_password = password;
    // The keyring write is skipped while the library is not loaded or the keyring is known to
    // fail; its failure is reported on both stations' pages, since the dialog may have closed by
    // then.
    if (m_api && !m_noKeyring)
        m_api->passwords.write(this, password, [this](const QString &keyringError) {
            if (keyringError.isEmpty())
                return;
            m_noKeyring = true;
            sayEverywhere(tr("No keyring is available: the password is kept until Talvent "
                             "closes. (%1)")
                              .arg(keyringError));
        });
    // The link is applied at once with the password kept in memory, without waiting for the
    // keyring's answer.
    apply(settings);
    return QString();
}

void StationPublishing::apply(const HomeAutomationSettings &settings)
{
    // Switched off without a link, nothing of the library is needed.
    if (!settings.enabled && !m_link)
        return;
    QString error;
    if (!ensureLink(&error)) {
        sayEverywhere(tr("Home automation: %1").arg(error));
        return;
    }
    // Raising the counter makes a keyring read from start that is still pending drop its answer,
    // since these settings are newer.
    ++m_applied;
    // A link switched off is kept: it removes its configs from the broker on its own thread.
    m_link->apply(settings, m_password);
}

void StationPublishing::sayEverywhere(const QString &message)
{
    // A link problem is shown on the page of each station.
    for (ClockStation *s : m_stations)
        s->say(message);
}

void StationPublishing::setBrightness(int clock, int brightness)
{
    // As if the person moved the slider: its own handler stores and sends the position.
    if (ClockStation *s = station(clock))
        s->controls().slider->setPosition(brightness);
}

void StationPublishing::timeSync(int clock)
{
    // As if the person pressed "Time set".
    if (ClockStation *s = station(clock))
        s->controls().timeSetButton->click();
}

} // namespace talvent
