// The whole way, window to broker and back: the program's own home-automation library against a
// real mosquitto, the stations against loopback clocks.

#include "../support/mosquittobroker.h"
#include "../support/windowcase.h"
#include "app/clockstation.h"
#include "app/homeautomationlink.h"
#include "ui_clock.h"
#include "widgets/messageline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

using namespace talvent;

class TestHomeAutomationBroker : public test::WindowCase
{
    Q_OBJECT
private:
    // Serves as XDG_DATA_HOME for the run, so whatever the program keeps under the user's data
    // folder goes to a throwaway place.
    QTemporaryDir m_data;
    std::unique_ptr<test::MosquittoBroker> m_broker;
    std::unique_ptr<test::MqttWatcher> m_watcher;
    std::unique_ptr<TForm10> m_form;
    std::unique_ptr<test::LoopbackClock> m_peer1;
    std::unique_ptr<test::LoopbackClock> m_peer2;

    // Switches publishing and broker control on for the local broker on the given port; the values
    // are stored as text and synced so the window's own settings reads see them.
    void storePublishing(quint16 port)
    {
        QSettings s = test::programSettings();
        s.setValue(QStringLiteral("MQTT enabled"), "yes");
        s.setValue(QStringLiteral("MQTT host"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("MQTT port"), QString::number(port));
        s.setValue(QStringLiteral("MQTT control"), "yes");
        s.sync();
    }
    // The window made (which seeds the settings), then publishing stored, then the first show.
    void showWindow(quint16 port)
    {
        m_form = makeWindow(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
        storePublishing(port);
        // The stations are pointed at the loopback clocks' ports before the first show, so a later
        // connect reaches these peers.
        m_form->station(1)->socket()->setPort(m_peer1->port());
        m_form->station(2)->socket()->setPort(m_peer2->port());
        m_form->show();
        // Waits until publishing has started, so a case can at once expect the broker traffic that
        // follows.
        QTRY_VERIFY(m_form->publishing()->started());
    }
    // What the first loopback clock has from station 1's socket; the checks read it after clearing
    // the clock's received bytes.
    QByteArray arrived() { return m_peer1->arrivedFrom(m_form->station(1)->socket()); }
    void publish(const QString &topic, const QByteArray &payload)
    {
        // Sends one message through the mosquitto_pub tool with the broker's own port arguments;
        // the payload is passed as text, so it must be valid UTF-8.
        QStringList arguments = m_broker->portArguments();
        arguments << QStringLiteral("-t") << topic << QStringLiteral("-m")
                  << QString::fromUtf8(payload);
        test::runTool(QStringLiteral("mosquitto_pub"), arguments);
    }

private Q_SLOTS:
    void initTestCase()
    {
        useOwnSettings();
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        // No keyring here: the password is kept for the run, which is all this broker needs.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    void init()
    {
        beginCase();
        // A fresh broker per case, so nothing the broker held from an earlier case shows up.
        m_broker = std::make_unique<test::MosquittoBroker>();
        QVERIFY(m_broker->start());
        m_watcher = std::make_unique<test::MqttWatcher>(
            *m_broker, QStringList{QStringLiteral("talvent/#"), QStringLiteral("homeassistant/#")});
        // Waiting for the subscription first means nothing the window publishes at its first show
        // is missed.
        QVERIFY(m_watcher->waitSubscribed());
        m_peer1 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.1"));
        m_peer2 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.2"));
    }
    void cleanup()
    {
        // The window goes first, while its broker still runs, and the watcher before the broker it
        // listens to.
        m_form.reset();
        m_watcher.reset();
        m_broker.reset();
        m_peer1.reset();
        m_peer2.reset();
        QVERIFY2(boxesShown().isEmpty(), qPrintable(boxesShown()));
        endCase();
    }

    // Switched on in the settings: after the first frame both clocks appear, a connected clock's
    // readings arrive, and the broker's commands move the slider as a hand would.
    void publishesAndObeys()
    {
        showWindow(m_broker->port());
        // The discovery config for clock 1's temperature must declare a temperature sensor and
        // name the clock's address.
        const auto config = m_watcher->waitForTopic(
            QStringLiteral("homeassistant/sensor/talvent_clock1_temperature/config"));
        QVERIFY2(config.payload.contains("\"device_class\":\"temperature\""),
                 config.payload.constData());
        QVERIFY(config.payload.contains("127.0.0.1"));
        // Clock 2 is announced too, though it never connects in this case.
        QVERIFY(!m_watcher
                     ->waitForTopic(
                         QStringLiteral("homeassistant/number/talvent_clock2_brightness/config"))
                     .payload.isEmpty());
        QVERIFY(
            !m_watcher->waitForPayload(QStringLiteral("talvent/status"), "online").topic.isEmpty());
        QVERIFY(!m_watcher->waitForPayload(QStringLiteral("talvent/clock1/availability"), "offline")
                     .topic.isEmpty());

        // The same button connects here and disconnects at the end of the case.
        QPushButton *connect = m_form->station(1)->controls().connectButton;
        connect->click();
        QTRY_VERIFY(m_form->station(1)->isConnected());
        QVERIFY(!m_watcher->waitForPayload(QStringLiteral("talvent/clock1/availability"), "online")
                     .topic.isEmpty());

        // A temperature and humidity reading; the state message carries both and a time in ISO
        // form equal to the case clock's now.
        m_form->station(1)->applyText(QStringLiteral("23.4 45"));
        const auto state = m_watcher->waitForTopic(QStringLiteral("talvent/clock1/state"));
        const QJsonObject json = QJsonDocument::fromJson(state.payload).object();
        QCOMPARE(json.value(QStringLiteral("temperature")).toDouble(), 23.4);
        QCOMPARE(json.value(QStringLiteral("humidity")).toInt(), 45);
        QCOMPARE(QDateTime::fromString(json.value(QStringLiteral("time")).toString(), Qt::ISODate),
                 m_clock->now());

        // The traffic that follows connecting is let arrive and then dropped, so the bytes checked
        // next come only from the commands.
        QTRY_VERIFY(m_peer1->received.size() >= 26);
        m_peer1->received.clear();
        publish(QStringLiteral("talvent/clock1/set/brightness"), "55");
        QTRY_COMPARE(m_form->ui()->VrSlider1->position(), 55);
        QVERIFY(!arrived().isEmpty());
        // 150 is refused: after it and the time command, arrived() gives only the time command's
        // bytes, and the slider stays at 55.
        publish(QStringLiteral("talvent/clock1/set/brightness"), "150");
        publish(QStringLiteral("talvent/clock1/set/time"), "PRESS");
        // The broker hands the command on in its own time; the bad brightness went before it.
        QTRY_VERIFY(m_peer1->received.endsWith("714:05:09|714:05:09|"));
        QCOMPARE(arrived(), QByteArray("714:05:09|714:05:09|"));
        QCOMPARE(m_form->ui()->VrSlider1->position(), 55);

        connect->click();
        QVERIFY(!m_watcher->waitForPayload(QStringLiteral("talvent/clock1/availability"), "offline")
                     .topic.isEmpty());
    }

    // A broker that is not there: the stations' pages say so, no box, and the window goes on.
    void brokerAwaySaidOnThePages()
    {
        // The port is kept before the broker goes, so the window is pointed at a port where
        // nothing listens.
        const quint16 port = m_broker->port();
        m_watcher.reset();
        m_broker.reset();
        showWindow(port);
        // Each station's page must mention home automation within ten seconds, and cleanup then
        // checks that no box came instead.
        for (int i = 1; i <= 2; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(
                m_form->messageLine(i)->message().contains(QStringLiteral("Home automation")),
                10000);
        QVERIFY2(m_form->messageLine(1)->message().contains(QString::number(port)),
                 qPrintable(m_form->messageLine(1)->message()));
    }
};

QTEST_MAIN(TestHomeAutomationBroker)
#include "tst_homeautomationbroker.moc"
