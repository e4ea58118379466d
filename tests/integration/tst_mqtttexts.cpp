// What goes to the MQTT broker: topics, the state JSON, the discovery configs and the reading
// of commands, checked without a broker.

#include "integration/mqtttexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace talvent;

namespace
{

QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString() << json;
    return doc.object();
}

} // namespace

class TestMqttTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topics()
    {
        // Blanks at both ends and trailing slashes are stripped, so " home/talvent// " comes back
        // as "home/talvent" and "/status" can be appended without producing an empty level.
        QCOMPARE(normalBaseTopic(QStringLiteral(" home/talvent// ")), u"home/talvent");
        QVERIFY(validBaseTopic(QStringLiteral("talvent")));
        // An empty base is rejected, and so is any base holding the MQTT wildcards # or +, because
        // a topic to publish on may not contain wildcards.
        QVERIFY(!validBaseTopic(QString()));
        QVERIFY(!validBaseTopic(QStringLiteral("talvent/#")));
        QVERIFY(!validBaseTopic(QStringLiteral("a/+/b")));
        QCOMPARE(statusTopic(QStringLiteral("talvent")), u"talvent/status");
        QCOMPARE(clockTopic(QStringLiteral("talvent"), 2, QStringLiteral("availability")),
                 u"talvent/clock2/availability");
        // The discovery topic takes no base. The "homeassistant" prefix stays fixed whatever base
        // the clocks use, and the component (sensor, number or button) follows from the entity.
        // TimeSync appears as "time" in the object id.
        QCOMPARE(discoveryTopic(1, Entity::Temperature),
                 u"homeassistant/sensor/talvent_clock1_temperature/config");
        QCOMPARE(discoveryTopic(2, Entity::Humidity),
                 u"homeassistant/sensor/talvent_clock2_humidity/config");
        QCOMPARE(discoveryTopic(1, Entity::Brightness),
                 u"homeassistant/number/talvent_clock1_brightness/config");
        QCOMPARE(discoveryTopic(2, Entity::TimeSync),
                 u"homeassistant/button/talvent_clock2_time/config");
    }

    void stateJsonCarriesTheReadingAndItsOffset_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("written");
        // Each row pairs a reading time at a fixed offset with the text expected in the JSON. The
        // 250 ms are there to show that the written time drops milliseconds.
        const QDate day(2026, 12, 13);
        const QTime at(7, 15, 30, 250);
        QTest::newRow("east") << QDateTime(day, at, QTimeZone(3600))
                              << QStringLiteral("2026-12-13T07:15:30+01:00");
        // -(3 * 3600 + 1800) is -12600 seconds, which must be written as "-03:30" so that a
        // half-hour offset keeps its minutes.
        QTest::newRow("west, half hour") << QDateTime(day, at, QTimeZone(-(3 * 3600 + 1800)))
                                         << QStringLiteral("2026-12-13T07:15:30-03:30");
        // UTC is expected as "+00:00" and not as "Z".
        QTest::newRow("utc") << QDateTime(day, at, QTimeZone::utc())
                             << QStringLiteral("2026-12-13T07:15:30+00:00");
    }
    void stateJsonCarriesTheReadingAndItsOffset()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, written);
        // 23.46 comes out as 23.5, so the temperature is written rounded to one decimal place,
        // while the humidity stays a whole number.
        const QJsonObject state = parse(stateJson({23.46, 48, time}));
        QCOMPARE(state.value(QStringLiteral("temperature")).toDouble(), 23.5);
        QCOMPARE(state.value(QStringLiteral("humidity")).toInt(), 48);
        QCOMPARE(state.value(QStringLiteral("time")).toString(), written);
        // Reading the text back gives the same instant less the 250 ms, with the offset kept, so
        // the milliseconds are the only thing lost.
        QCOMPARE(QDateTime::fromString(written, Qt::ISODate), time.addMSecs(-250));
    }

    void localTimeIsWrittenWithItsOffset()
    {
        // Uses the machine's real local time, so the offset checked is whatever the test machine's
        // zone gives at this moment. Whole seconds since the epoch are compared because
        // milliseconds are not written.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime read = QDateTime::fromString(isoTimeWithOffset(now), Qt::ISODate);
        QCOMPARE(read.offsetFromUtc(), now.offsetFromUtc());
        QCOMPARE(read.toSecsSinceEpoch(), now.toSecsSinceEpoch());
    }

    void sensorConfigs_data()
    {
        // Entity goes into the table as int so the column holds a plain type, and is turned back
        // with Entity(entity). The field is the key of the reading in the state JSON and also the
        // last part of the unique id.
        QTest::addColumn<int>("entity");
        QTest::addColumn<QString>("deviceClass");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("field");
        QTest::newRow("temperature")
            << int(Entity::Temperature) << "temperature" << QStringLiteral("°C") << "temperature";
        QTest::newRow("humidity") << int(Entity::Humidity) << "humidity"
                                  << "%"
                                  << "humidity";
    }
    void sensorConfigs()
    {
        QFETCH(int, entity);
        QFETCH(QString, deviceClass);
        QFETCH(QString, unit);
        QFETCH(QString, field);
        // Base "home/t" and clock 2 show that the state topic follows the base given here, while
        // the unique id keeps the fixed "talvent_clock2_" prefix.
        const QJsonObject config = parse(discoveryConfig(
            QStringLiteral("home/t"), 2, Entity(entity), QStringLiteral("192.168.1.20")));
        QCOMPARE(config.value(QStringLiteral("device_class")).toString(), deviceClass);
        QCOMPARE(config.value(QStringLiteral("unit_of_measurement")).toString(), unit);
        QCOMPARE(config.value(QStringLiteral("state_class")).toString(), u"measurement");
        QCOMPARE(config.value(QStringLiteral("state_topic")).toString(), u"home/t/clock2/state");
        QCOMPARE(config.value(QStringLiteral("value_template")).toString(),
                 QStringLiteral("{{ value_json.%1 }}").arg(field));
        QCOMPARE(config.value(QStringLiteral("unique_id")).toString(),
                 QStringLiteral("talvent_clock2_%1").arg(field));
        checkAvailabilityAndDevice(config, QStringLiteral("home/t"), 2, u"192.168.1.20");
    }

    void controlConfigs()
    {
        const QJsonObject number =
            parse(discoveryConfig(QStringLiteral("talvent"), 1, Entity::Brightness, {}));
        QCOMPARE(number.value(QStringLiteral("command_topic")).toString(),
                 u"talvent/clock1/set/brightness");
        // The range 49 to 99 in steps of 1 matches the range brightnessPayloads expects
        // brightnessFromPayload to accept.
        QCOMPARE(number.value(QStringLiteral("min")).toInt(), 49);
        QCOMPARE(number.value(QStringLiteral("max")).toInt(), 99);
        QCOMPARE(number.value(QStringLiteral("step")).toInt(), 1);
        QCOMPARE(number.value(QStringLiteral("unique_id")).toString(),
                 u"talvent_clock1_brightness");
        // The empty address {} must leave the device without connections, which the helper checks.
        checkAvailabilityAndDevice(number, QStringLiteral("talvent"), 1, {});

        const QJsonObject button =
            parse(discoveryConfig(QStringLiteral("talvent"), 2, Entity::TimeSync, {}));
        QCOMPARE(button.value(QStringLiteral("command_topic")).toString(),
                 u"talvent/clock2/set/time");
        // Only that the press payload is not empty is checked, not its text.
        QVERIFY(!button.value(QStringLiteral("payload_press")).toString().isEmpty());
        QCOMPARE(button.value(QStringLiteral("unique_id")).toString(), u"talvent_clock2_time");
        checkAvailabilityAndDevice(button, QStringLiteral("talvent"), 2, {});
    }

    void controlTopics_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("clock");
        QTest::addColumn<int>("kind");
        QTest::newRow("brightness 1")
            << "talvent/clock1/set/brightness" << 1 << int(ControlKind::Brightness);
        QTest::newRow("time 2") << "talvent/clock2/set/time" << 2 << int(ControlKind::TimeSync);
        // Rows that name no control expect clock 0 together with ControlKind::None. This covers a
        // clock other than 1 or 2, another base, an extra level after the command, and a topic
        // that is not a command, such as the state topic.
        QTest::newRow("no clock 3") << "talvent/clock3/set/time" << 0 << int(ControlKind::None);
        QTest::newRow("other base") << "other/clock1/set/time" << 0 << int(ControlKind::None);
        QTest::newRow("deeper") << "talvent/clock1/set/time/x" << 0 << int(ControlKind::None);
        QTest::newRow("state") << "talvent/clock1/state" << 0 << int(ControlKind::None);
    }
    void controlTopics()
    {
        QFETCH(QString, topic);
        QFETCH(int, clock);
        QFETCH(int, kind);
        const ControlTopic found = controlTopic(QStringLiteral("talvent"), topic);
        QCOMPARE(found.clock, clock);
        QCOMPARE(int(found.kind), kind);
    }

    void brightnessPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("brightness"); // -1: ignored
        QTest::newRow("lowest") << QByteArray("49") << 49;
        QTest::newRow("highest") << QByteArray("99") << 99;
        QTest::newRow("middle") << QByteArray("75") << 75;
        // Typed at a prompt, e.g. mosquitto_pub -l: blanks and the line end are not the value.
        QTest::newRow("blanks and newline") << QByteArray(" 60\n") << 60;
        // Only whole decimal numbers from 49 to 99 are accepted, after blanks are trimmed. 48 and
        // 100 fall just outside. A sign, a fraction (even 60.5, which lies in range), text, empty
        // input or two numbers are all ignored.
        QTest::newRow("below") << QByteArray("48") << -1;
        QTest::newRow("above") << QByteArray("100") << -1;
        QTest::newRow("text") << QByteArray("abc") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("fraction") << QByteArray("7.5") << -1;
        QTest::newRow("fraction in range") << QByteArray("60.5") << -1;
        QTest::newRow("signed") << QByteArray("+60") << -1;
        QTest::newRow("two numbers") << QByteArray("60 70") << -1;
    }
    void brightnessPayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, brightness);
        const std::optional<int> read = brightnessFromPayload(payload);
        // value_or(-1) turns an empty optional, meaning the payload was ignored, into the -1 the
        // rows use, so one int column covers both outcomes.
        QCOMPARE(read.value_or(-1), brightness);
    }

    void liveReadingsAtMostEveryTenSeconds()
    {
        const QDateTime t0(QDate(2026, 12, 13), QTime(7, 0), QTimeZone(3600));
        // The first argument is when a reading last went out and the second is now. An empty
        // QDateTime means none has gone out yet, so a reading is due at once. After t0 a reading
        // is due again at 10 s but not at 9 s.
        QVERIFY(liveIsDue({}, t0));
        QVERIFY(!liveIsDue(t0, t0));
        QVERIFY(!liveIsDue(t0, t0.addSecs(9)));
        QVERIFY(liveIsDue(t0, t0.addSecs(10)));
        // The computer's clock set back: the reading goes out rather than waiting.
        QVERIFY(liveIsDue(t0, t0.addSecs(-60)));
    }

private:
    // Checks the parts every discovery config shares. There must be two availability topics, the
    // bridge status first and the clock's own second, with mode "all", so Home Assistant treats
    // the entity as available only while both topics say so. The device block groups a clock's
    // entities under one "talvent_clockN" identifier and name.
    static void checkAvailabilityAndDevice(const QJsonObject &config, const QString &base,
                                           int clock, QStringView address)
    {
        const QJsonArray availability = config.value(QStringLiteral("availability")).toArray();
        QCOMPARE(availability.size(), 2);
        QCOMPARE(availability.at(0).toObject().value(QStringLiteral("topic")).toString(),
                 base + QStringLiteral("/status"));
        QCOMPARE(availability.at(1).toObject().value(QStringLiteral("topic")).toString(),
                 QStringLiteral("%1/clock%2/availability").arg(base).arg(clock));
        QCOMPARE(config.value(QStringLiteral("availability_mode")).toString(), u"all");
        QVERIFY(!config.value(QStringLiteral("name")).toString().isEmpty());

        const QJsonObject device = config.value(QStringLiteral("device")).toObject();
        QCOMPARE(device.value(QStringLiteral("identifiers")).toArray().first().toString(),
                 QStringLiteral("talvent_clock%1").arg(clock));
        QCOMPARE(device.value(QStringLiteral("name")).toString(),
                 QStringLiteral("Talvent clock %1").arg(clock));
        QVERIFY(!device.value(QStringLiteral("manufacturer")).toString().isEmpty());
        QVERIFY(!device.value(QStringLiteral("model")).toString().isEmpty());
        const QJsonArray connections = device.value(QStringLiteral("connections")).toArray();
        // With no address the device has no connections. With one, the single connection is a pair
        // whose second element is the address.
        if (address.isEmpty()) {
            QVERIFY(connections.isEmpty());
        } else {
            QCOMPARE(connections.size(), 1);
            QCOMPARE(connections.first().toArray().at(1).toString(), address);
        }
    }
};

QTEST_GUILESS_MAIN(TestMqttTexts)
#include "tst_mqtttexts.moc"
