// A station's alarm limits against its readings: where a limit counts as crossed and where it
// clears again, how often that is told, and the limits as the settings keep them.

#include "../support/testsupport.h"
#include "measurements/alarmsettings.h"
#include "measurements/alarmwatch.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace talvent;

// Registers both enums with Qt's meta-type system, which QTest::addColumn and QFETCH need before
// they can carry them as data-driven columns in readingAgainstLimit.
Q_DECLARE_METATYPE(talvent::AlarmQuantity)
Q_DECLARE_METATYPE(talvent::AlarmKind)

namespace
{

// A fixed UTC moment, so the event times that the tests compare as milliseconds since the epoch do
// not depend on the machine's time zone.
const QDateTime At = QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);

// Builds limits with only the given quantity and kind switched on at the given value; every other
// member keeps what a default-constructed AlarmLimits holds, which the callers expect to cause no
// crossing.
AlarmLimits oneLimit(AlarmQuantity quantity, AlarmKind kind, double value)
{
    AlarmLimits limits;
    // at() hands back the one limit as a reference, so this assignment sets its on flag and its
    // value in place.
    limits.at(quantity, kind) = {true, value};
    return limits;
}

} // namespace

class TestAlarmWatch : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so every settings file written during the run stays inside
    // this temporary directory.
    QTemporaryDir m_config;

private Q_SLOTS:
    // Runs before any test function, so no test reads or writes the real configuration.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }

    // One reading against one limit, from a state that was crossed or not before it.
    void readingAgainstLimit_data()
    {
        QTest::addColumn<AlarmQuantity>("quantity");
        QTest::addColumn<AlarmKind>("kind");
        QTest::addColumn<double>("limit");
        QTest::addColumn<bool>("before");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("after");
        const auto T = AlarmQuantity::Temperature;
        const auto H = AlarmQuantity::Humidity;
        const auto hi = AlarmKind::High;
        const auto lo = AlarmKind::Low;
        // A reading equal to a high limit is not a crossing; only a value above it is, as the next
        // row shows with 30.1.
        QTest::newRow("t high: at the limit stays inside")
            << T << hi << 30.0 << false << 30.0 << false;
        QTest::newRow("t high: a tenth above crosses") << T << hi << 30.0 << false << 30.1 << true;
        QTest::newRow("t high: below is inside") << T << hi << 30.0 << false << 12.0 << false;
        QTest::newRow("t high crossed: at the limit stays")
            << T << hi << 30.0 << true << 30.0 << true;
        // Temperature clears only half a degree back from its limit: 29.6 keeps the crossing and
        // 29.5 is the first value that clears it.
        QTest::newRow("t high crossed: 0,4 below stays") << T << hi << 30.0 << true << 29.6 << true;
        QTest::newRow("t high crossed: 0,5 below clears")
            << T << hi << 30.0 << true << 29.5 << false;
        QTest::newRow("t high crossed: far below clears")
            << T << hi << 30.0 << true << 20.0 << false;
        // A limit of 22.3 checks the same steps with a fractional value: 22.4 crosses, and 21.8
        // (22.3 - 0.5) clears while 21.9 stays crossed.
        QTest::newRow("t high 22,3: 22,4 crosses") << T << hi << 22.3 << false << 22.4 << true;
        QTest::newRow("t high 22,3 crossed: 21,8 clears")
            << T << hi << 22.3 << true << 21.8 << false;
        QTest::newRow("t high 22,3 crossed: 21,9 stays") << T << hi << 22.3 << true << 21.9 << true;
        QTest::newRow("t low: at the limit stays inside")
            << T << lo << 15.0 << false << 15.0 << false;
        QTest::newRow("t low: a tenth below crosses") << T << lo << 15.0 << false << 14.9 << true;
        QTest::newRow("t low crossed: 0,4 above stays") << T << lo << 15.0 << true << 15.4 << true;
        QTest::newRow("t low crossed: 0,5 above clears")
            << T << lo << 15.0 << true << 15.5 << false;
        QTest::newRow("h high: at the limit stays inside")
            << H << hi << 70.0 << false << 70.0 << false;
        // Humidity is whole numbers and clears two back from its limit: 69 keeps a high of 70
        // crossed and 68 clears it; a low of 30 clears at 32.
        QTest::newRow("h high: one above crosses") << H << hi << 70.0 << false << 71.0 << true;
        QTest::newRow("h high crossed: 1 below stays") << H << hi << 70.0 << true << 69.0 << true;
        QTest::newRow("h high crossed: 2 below clears") << H << hi << 70.0 << true << 68.0 << false;
        QTest::newRow("h low: at the limit stays inside")
            << H << lo << 30.0 << false << 30.0 << false;
        QTest::newRow("h low: one below crosses") << H << lo << 30.0 << false << 29.0 << true;
        QTest::newRow("h low crossed: 1 above stays") << H << lo << 30.0 << true << 31.0 << true;
        QTest::newRow("h low crossed: 2 above clears") << H << lo << 30.0 << true << 32.0 << false;
    }
    void readingAgainstLimit()
    {
        QFETCH(AlarmQuantity, quantity);
        QFETCH(AlarmKind, kind);
        QFETCH(double, limit);
        QFETCH(bool, before);
        QFETCH(double, value);
        QFETCH(bool, after);
        AlarmWatch watch(1);
        watch.setLimits(oneLimit(quantity, kind, limit), At);
        // The other quantity sits well inside any limit of its own.
        const auto feed = [&](double v) {
            if (quantity == AlarmQuantity::Temperature)
                watch.check(v, 50, At);
            else
                watch.check(20.0, int(v), At);
        };
        // To start crossed, feeds a value 20 beyond the limit, such as 50 for a high of 30 or 10
        // for a humidity low of 30; the check below confirms that state before the reading under
        // test.
        if (before)
            feed(kind == AlarmKind::High ? limit + 20 : limit - 20);
        QCOMPARE(watch.isCrossed(quantity, kind), before);
        feed(value);
        QCOMPARE(watch.isCrossed(quantity, kind), after);
        // The per-quantity query matches the per-kind one here because only this one limit is on.
        QCOMPARE(watch.isCrossed(quantity), after);
        const AlarmKind other = kind == AlarmKind::High ? AlarmKind::Low : AlarmKind::High;
        QVERIFY(!watch.isCrossed(quantity, other));
    }

    // No setLimits call: the watch runs on the limits it starts with, and even extreme readings of
    // 99.9 and -10 degrees or 0 and 100 humidity must not cross or emit.
    void limitOffNeverCrosses()
    {
        AlarmWatch watch(2);
        QSignalSpy events(&watch, &AlarmWatch::event);
        for (double t : {99.9, 0.0, -10.0})
            watch.check(t, 100, At);
        watch.check(20, 0, At);
        QVERIFY(!watch.anyCrossed());
        QCOMPARE(events.size(), 0);
    }

    // Many readings beyond the limit are one crossing; the way back is one clearing.
    void oneEventPerCrossingAndClearing()
    {
        AlarmWatch watch(2);
        QSignalSpy events(&watch, &AlarmWatch::event);
        watch.setLimits(oneLimit(AlarmQuantity::Temperature, AlarmKind::High, 30.0), At);
        // The readings cycle through 30.1, 30.3, 30.5, 30.7 and 30.9, one second apart, all above
        // the limit of 30, yet only the first one emits.
        for (int i = 0; i < 50; ++i)
            watch.check(30.1 + (i % 5) * 0.2, 40, At.addSecs(i));
        QCOMPARE(events.size(), 1);
        // The event's first argument is an AlarmEvent carrying the station, the direction, the
        // time in milliseconds, the reading and the limit; its value and time are those of reading
        // 0.
        auto e = events.at(0).at(0).value<AlarmEvent>();
        QCOMPARE(e.station, 2);
        QVERIFY(e.crossed);
        QCOMPARE(e.atMs, At.toMSecsSinceEpoch());
        QCOMPARE(e.value, 30.1);
        QCOMPARE(e.limit, 30.0);
        // Wavering inside the hysteresis is still the same crossing.
        for (double t : {29.9, 30.4, 29.6, 30.0})
            watch.check(t, 40, At.addSecs(60));
        QCOMPARE(events.size(), 1);
        // 29.5 is exactly half a degree below the limit, which clears and emits the second event
        // stamped with this reading's time.
        watch.check(29.5, 40, At.addSecs(120));
        QCOMPARE(events.size(), 2);
        e = events.at(1).at(0).value<AlarmEvent>();
        QVERIFY(!e.crossed);
        QCOMPARE(e.value, 29.5);
        QCOMPARE(e.atMs, At.addSecs(120).toMSecsSinceEpoch());
        // After a clearing, a new reading above the limit is a new crossing and emits again.
        watch.check(31, 40, At.addSecs(180));
        QCOMPARE(events.size(), 3);
    }

    // A limit switched off while crossed clears at once; one left alone stays crossed.
    void limitChangedWhileCrossed()
    {
        AlarmWatch watch(1);
        AlarmLimits limits;
        limits.temperatureHigh = {true, 25};
        limits.humidityLow = {true, 40};
        watch.setLimits(limits, At);
        // 26 is above the high of 25 and 30 is below the low of 40, so both limits are crossed at
        // once.
        watch.check(26, 30, At);
        QVERIFY(watch.isCrossed(AlarmQuantity::Temperature, AlarmKind::High));
        QVERIFY(watch.isCrossed(AlarmQuantity::Humidity, AlarmKind::Low));
        // The spy starts after both crossings, so it counts only what changing the limits emits.
        QSignalSpy events(&watch, &AlarmWatch::event);
        limits.temperatureHigh.on = false;
        // Only the switched-off limit emits, as a clearing; the unchanged humidity limit stays
        // crossed and emits nothing.
        watch.setLimits(limits, At.addSecs(5));
        QCOMPARE(events.size(), 1);
        const auto e = events.at(0).at(0).value<AlarmEvent>();
        QVERIFY(!e.crossed);
        QCOMPARE(e.quantity, AlarmQuantity::Temperature);
        QVERIFY(!watch.isCrossed(AlarmQuantity::Temperature));
        QVERIFY(watch.isCrossed(AlarmQuantity::Humidity));
    }

    void settingsRoundTrip()
    {
        // Clears whatever earlier tests stored, so the read just below sees no keys at all.
        test::programSettings().clear();
        // Nothing stored: every limit off.
        const AlarmLimits none = readAlarmLimits(1);
        for (auto q : {AlarmQuantity::Temperature, AlarmQuantity::Humidity})
            for (auto k : {AlarmKind::High, AlarmKind::Low})
                QVERIFY(!none.at(q, k).on);

        AlarmLimits limits;
        limits.temperatureHigh = {true, 30.0};
        limits.temperatureLow = {false, 12.5};
        limits.humidityHigh = {true, 80};
        limits.humidityLow = {true, 25};
        // The limits are written under the keys "Alarm <station> <quantity> <kind>" and "... on";
        // a limit that is switched off keeps its stored value, here 12,5.
        writeAlarmLimits(1, limits);
        QSettings s = test::programSettings();
        // Temperatures are stored with a decimal comma and one decimal even when whole, while
        // humidity is stored as a whole number ("25"); the on flags are "yes" and "no".
        QCOMPARE(s.value(QStringLiteral("Alarm 1 temperature high")).toString(),
                 QStringLiteral("30,0"));
        QCOMPARE(s.value(QStringLiteral("Alarm 1 temperature high on")).toString(),
                 QStringLiteral("yes"));
        QCOMPARE(s.value(QStringLiteral("Alarm 1 temperature low")).toString(),
                 QStringLiteral("12,5"));
        QCOMPARE(s.value(QStringLiteral("Alarm 1 temperature low on")).toString(),
                 QStringLiteral("no"));
        QCOMPARE(s.value(QStringLiteral("Alarm 1 humidity low")).toString(), QStringLiteral("25"));
        // Reading back gives limits equal to those written, including the value of the limit that
        // is off.
        QCOMPARE(readAlarmLimits(1), limits);
        // The other station has its own.
        QVERIFY(!readAlarmLimits(2).temperatureHigh.on);
    }

    void storedTextsRead_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("on");
        QTest::addColumn<bool>("expectOn");
        QTest::addColumn<double>("expectValue");
        // Both a comma and a point are read as the decimal separator, and a whole number reads as
        // it is.
        QTest::newRow("comma") << QStringLiteral("27,5") << QStringLiteral("yes") << true << 27.5;
        QTest::newRow("point") << QStringLiteral("27.5") << QStringLiteral("yes") << true << 27.5;
        QTest::newRow("whole") << QStringLiteral("28") << QStringLiteral("yes") << true << 28.0;
        // "no", or no on key at all, gives a limit that is off but still keeps its value.
        QTest::newRow("off") << QStringLiteral("27,5") << QStringLiteral("no") << false << 27.5;
        QTest::newRow("no on value")
            << QStringLiteral("27,5") << QStringLiteral("") << false << 27.5;
        // Text that is no number reads as an off limit with the value 30.0, even though its on key
        // says "yes".
        QTest::newRow("not a number")
            << QStringLiteral("warm") << QStringLiteral("yes") << false << 30.0;
    }
    void storedTextsRead()
    {
        QFETCH(QString, value);
        QFETCH(QString, on);
        QFETCH(bool, expectOn);
        QFETCH(double, expectValue);
        {
            // The inner scope ends this QSettings before readAlarmLimits opens its own, and sync()
            // writes the keys out first.
            QSettings s = test::programSettings();
            s.clear();
            s.setValue(QStringLiteral("Alarm 2 temperature high"), value);
            // An empty on column means the on key is not written at all.
            if (!on.isEmpty())
                s.setValue(QStringLiteral("Alarm 2 temperature high on"), on);
            s.sync();
        }
        const AlarmLimits limits = readAlarmLimits(2);
        QCOMPARE(limits.temperatureHigh.on, expectOn);
        QCOMPARE(limits.temperatureHigh.value, expectValue);
    }
};

// The watch and the settings need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAlarmWatch)
#include "tst_alarmwatch.moc"
