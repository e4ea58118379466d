// An alarm event as the JSON the broker gets: names, decimals and the local time with its offset.

#include "integration/alarmeventjson.h"
#include "integration/mqtttexts.h"

#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace talvent;

class TestAlarmEventJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A zone with summer time, so both offsets are seen.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read the new TZ, so the local QDateTimes in the rows take
        // Berlin's offsets.
        tzset();
    }

    void json_data()
    {
        QTest::addColumn<AlarmEvent>("event");
        QTest::addColumn<QByteArray>("json");
        // The instant is given as local time in milliseconds since the epoch; the JSON must show
        // it back as local time with its offset.
        const auto at = [](QDate date, QTime time) {
            return QDateTime(date, time).toMSecsSinceEpoch();
        };
        // January in Berlin is UTC+01:00.
        QTest::newRow("temperature high crossed, winter")
            << AlarmEvent{1,
                          at(QDate(2021, 1, 9), QTime(14, 5, 9)),
                          AlarmQuantity::Temperature,
                          AlarmKind::High,
                          true,
                          30.5,
                          30.0}
            << QByteArray(R"({"quantity":"temperature","kind":"high","crossed":true,)"
                          R"("value":30.5,"limit":30.0,"time":"2021-01-09T14:05:09+01:00"})");
        // July is UTC+02:00. The negative value and limit keep their sign and one decimal.
        QTest::newRow("temperature low cleared below zero, summer")
            << AlarmEvent{2,
                          at(QDate(2021, 7, 1), QTime(3, 0, 0)),
                          AlarmQuantity::Temperature,
                          AlarmKind::Low,
                          false,
                          -1.5,
                          -2.0}
            << QByteArray(R"({"quantity":"temperature","kind":"low","crossed":false,)"
                          R"("value":-1.5,"limit":-2.0,"time":"2021-07-01T03:00:00+02:00"})");
        // Summer time began earlier that day, so 23:59:59 carries +02:00. Humidity is written as
        // whole numbers without decimals.
        QTest::newRow("humidity in whole percent")
            << AlarmEvent{1,
                          at(QDate(2021, 3, 28), QTime(23, 59, 59)),
                          AlarmQuantity::Humidity,
                          AlarmKind::High,
                          true,
                          71,
                          70}
            << QByteArray(R"({"quantity":"humidity","kind":"high","crossed":true,)"
                          R"("value":71,"limit":70,"time":"2021-03-28T23:59:59+02:00"})");
    }
    void json()
    {
        QFETCH(AlarmEvent, event);
        QFETCH(QByteArray, json);
        // The bytes are compared exactly, so key order and number formatting both count.
        QCOMPARE(alarmEventJson(event), json);
    }

    void offsetsWestAndAtUtc()
    {
        // A fixed offset of -5 * 3600 - 1800 = -19800 seconds, which must be written with its
        // minutes as -05:30.
        const QDateTime west(QDate(2021, 1, 9), QTime(8, 5, 9), QTimeZone(-5 * 3600 - 1800));
        QCOMPARE(isoTimeWithOffset(west), QStringLiteral("2021-01-09T08:05:09-05:30"));
        // UTC is written as +00:00, not as Z.
        const QDateTime utc(QDate(2021, 1, 9), QTime(8, 5, 9), Qt::UTC);
        QCOMPARE(isoTimeWithOffset(utc), QStringLiteral("2021-01-09T08:05:09+00:00"));
    }
};

QTEST_GUILESS_MAIN(TestAlarmEventJson)
#include "tst_alarmeventjson.moc"
