// A whole day of ticks, once a second on a stepped clock in Berlin, on the two days the clocks
// change: one log row for every minute that really passed (the repeated autumn hour twice, the
// skipped spring hour not at all) and the hourly time sync once for every hour crossed, as the
// clock at the other end of the link receives it.

#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"

#include <QApplication>
#include <QTest>

#include <ctime>

using namespace talvent;

namespace
{

// Every command the clock received, without its "|".
QList<QByteArray> commands(const QByteArray &received)
{
    QList<QByteArray> list = received.split('|');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

bool isSetTime(const QByteArray &command)
{
    return command.size() == 9 && command.startsWith('7') && command.at(3) == ':' &&
           command.at(6) == ':';
}

} // namespace

class TestDaylightSaving : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // The process runs in Berlin: winter UTC+1, summer UTC+2.
        QCOMPARE(QDateTime(QDate(2021, 1, 9), QTime(12, 0)).offsetFromUtc(), 3600);
        QCOMPARE(QDateTime(QDate(2021, 7, 9), QTime(12, 0)).offsetFromUtc(), 7200);
    }

    void oneRowPerMinuteAndOneSyncPerHour_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("twoOClockRows");
        QTest::newRow("spring forward: 02:00 to 03:00 skipped") << QDate(2021, 3, 28) << 23 << 0;
        QTest::newRow("fall back: 02:00 to 03:00 twice") << QDate(2021, 10, 31) << 25 << 120;
    }
    void oneRowPerMinuteAndOneSyncPerHour()
    {
        QFETCH(QDate, day);
        QFETCH(int, hours);
        QFETCH(int, twoOClockRows);
        test::RecordingNotices boxes;
        const QDateTime start(day, QTime(0, 0, 30));
        const QDateTime end(day.addDays(1), QTime(0, 0, 30));
        QCOMPARE(start.secsTo(end), qint64(hours) * 3600);
        test::SteppedClock clock(start);

        test::LoopbackClock peer(QStringLiteral("127.0.0.51"));
        QVERIFY(peer.listening());
        test::seedSettings(peer.address(), QStringLiteral("127.0.0.2"));
        TForm10 form;
        ClockStation *station = form.station(1);
        station->socket()->setPort(peer.port());
        station->connectToggle();
        QTRY_COMPARE(station->connectionState(), QStringLiteral("Connected"));
        QTRY_COMPARE(commands(peer.received).size(), 2); // the brightness, twice
        peer.received.clear();

        // Every second of the day, as the station's timer would tick it.
        const qint64 first = start.toSecsSinceEpoch();
        const qint64 last = end.toSecsSinceEpoch();
        for (qint64 s = first; s <= last; ++s) {
            clock.set(QDateTime::fromSecsSinceEpoch(s));
            // The clock sends a reading every second.
            station->applyText(QStringLiteral("21.5 45"));
            form.Timer1Timer();
            if (s % 600 == 0)
                QCoreApplication::processEvents();
        }

        // The rows: each minute boundary that passed, with its own local date and time.
        QStringList expected;
        QStringList expectedSyncs;
        for (qint64 m = first - first % 60 + 60; m <= last; m += 60) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(m);
            expected << local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            if (m % 3600 == 0)
                expectedSyncs << QStringLiteral("7") + local.toString(QStringLiteral("HH:mm:ss"));
        }
        QCOMPARE(expected.size(), hours * 60);
        const LogTable &table = station->table();
        QStringList logged;
        for (int r = 1; r < table.rowCount(); ++r) {
            if (!table.cell(0, r).isEmpty())
                logged << table.cell(0, r) + u' ' + table.cell(1, r);
        }
        QCOMPARE(logged, expected);
        QCOMPARE(table.rowCount(), hours * 60 + 2);
        QCOMPARE(station->rowCursor(), hours * 60 + 1);
        QCOMPARE(logged.filter(QStringLiteral(" 02:")).size(), twoOClockRows);

        // The hourly sync: SetTime twice, then the display cycle twice, for every hour crossed.
        QCOMPARE(expectedSyncs.size(), hours);
        QStringList syncs;
        int cycles = 0;
        QTRY_COMPARE(commands(peer.received).size(), hours * 4);
        for (const QByteArray &command : commands(peer.received)) {
            if (isSetTime(command))
                syncs << QString::fromLatin1(command);
            else if (command.endsWith("**"))
                ++cycles;
        }
        QStringList doubled;
        for (const QString &sync : expectedSyncs)
            doubled << sync << sync;
        QCOMPARE(syncs, doubled);
        QCOMPARE(cycles, hours * 2);
        QVERIFY(boxes.errors.isEmpty());
        QVERIFY(boxes.messages.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QApplication app(argc, argv);
    TestDaylightSaving test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_daylightsaving.moc"
