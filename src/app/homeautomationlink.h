#pragma once

#include "integration/homeautomation.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

namespace talvent
{

class AlarmWatch;
class ClockStation;
class HomeAutomationDialog;

// Both stations as the home-automation link publishes them, and what the broker asks of them.
// The MQTT library is loaded only when publishing is on after the window's first frame, or when
// the "Home automation" dialog opens; until then this holds nothing of it.
class StationPublishing : public QObject
{
    Q_OBJECT
public:
    // Gives the loaded library; throws AppError naming why it cannot be loaded.
    using ApiSource = std::function<const HomeAutomationApi *()>;

    StationPublishing(const std::array<ClockStation *, 2> &stations,
                      const std::array<AlarmWatch *, 2> &alarms, QWidget *dialogParent);
    ~StationPublishing() override;

    // Tests hand in a library of their own; the program's is homeAutomationApi().
    void setApiSource(ApiSource source) { m_apiSource = std::move(source); }

    // Starts publishing when the settings say so; once, after the main window's first frame.
    void start();
    bool started() const { return m_started; }

    // The "Home automation" dialog, opened or brought to the front; it stays non-modal.
    void openDialog();
    HomeAutomationDialog *dialog() const;
    MqttLink *link() const { return m_link.get(); }
    // The password for this run of the program, used when the keyring has none to give.
    QString keptPassword() const { return m_password; }

private:
    // Loads the library if need be; null, with the reason in error, when it cannot be loaded.
    const HomeAutomationApi *api(QString *error);
    // Creates the link and connects the stations to it; false when the library is missing.
    bool ensureLink(QString *error);
    void apply(const HomeAutomationSettings &settings);
    QString keep(const HomeAutomationSettings &settings, const QString &password);
    void sayEverywhere(const QString &message);
    void setBrightness(int clock, int brightness);
    void timeSync(int clock);
    ClockStation *station(int clock) const;

    std::array<ClockStation *, 2> m_stations;
    std::array<AlarmWatch *, 2> m_alarms;
    QWidget *m_dialogParent;
    ApiSource m_apiSource;
    const HomeAutomationApi *m_api = nullptr;
    std::unique_ptr<MqttLink> m_link;
    QPointer<HomeAutomationDialog> m_dialog;
    QString m_password;
    // The keyring told it cannot keep the password: it is not asked to again in this run.
    bool m_noKeyring = false;
    bool m_started = false;
    // Each apply counts; a keyring answer for an older one is not applied over a newer one.
    quint64 m_applied = 0;
};

} // namespace talvent
