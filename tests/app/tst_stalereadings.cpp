/*
 * Checks that a station whose link stays up while its readings stop is shown as stale: its value
 * texts and meter needles take the stale colour, and its message line says since when nothing
 * came. It also checks that a good reading, or any way of ending the link, brings back the normal
 * look and stops the wait. Each case starts through WindowCase at kConnected and builds its own
 * window with makeWindow, which points one station at a loopback address and shortens the stale
 * wait to 300 ms. Readings come from a LoopbackClock in the test or from the clock simulator run
 * as a separate process. Look gathers the four colours so that QCOMPARE checks a whole look at
 * once, and the QTest::toString specialisation prints it when a check fails.
 */
#include "../support/windowcase.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "app/linkwatch.h"
#include "core/regional.h"
#include "ui_clock.h"
#include "widgets/messageline.h"
#include "widgets/vrmeter.h"

#include <QProcess>
#include <QTest>
#include <sys/socket.h>

using namespace talvent;

namespace
{

// Clock times: the connection time given to beginCase, the time readings are taken, and the later
// time at which the stale state is shown.
const QDateTime kConnected(QDate(2021, 1, 9), QTime(14, 5, 9));
const QDateTime kLastReading(QDate(2021, 1, 9), QTime(14, 5, 31));
const QDateTime kLater(QDate(2021, 1, 9), QTime(14, 7, 2));

// The look of a station's readings, to compare before, during and after they are old.
struct Look {
    QColor temperatureText;
    QColor humidityText;
    QColor temperatureNeedle;
    QColor humidityNeedle;

    // Takes the active text colour of both value fields and the colour of both needles.
    static Look of(const StationControls &c)
    {
        return {c.temperatureText->palette().color(QPalette::Active, QPalette::Text),
                c.humidityText->palette().color(QPalette::Active, QPalette::Text),
                c.temperatureMeter->needleColor(), c.humidityMeter->needleColor()};
    }
    // Every part of the look is in LinkWatch's stale colour.
    static Look stale()
    {
        const QColor grey = LinkWatch::staleColor();
        return {grey, grey, grey, grey};
    }
    bool operator==(const Look &o) const
    {
        return temperatureText == o.temperatureText && humidityText == o.humidityText &&
               temperatureNeedle == o.temperatureNeedle && humidityNeedle == o.humidityNeedle;
    }
};

// The long-format time the line was shown, two spaces, then the long-format time of the last
// reading or of connecting.
QString staleLine(const QDateTime &shownAt, const QDateTime &since)
{
    return longTimeText(shownAt.time()) + QStringLiteral("  No reading since ") +
           longTimeText(since.time());
}

// A free port on the given loopback address, for a clock started as another process.
quint16 freePort(const QHostAddress &address)
{
    // Port 0 makes the system pick a free port; the probe closes on return, so the simulator can
    // bind that port.
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

} // namespace

namespace QTest
{
template <> char *toString(const Look &look)
{
    // QTest frees the returned text with delete[], hence the qstrdup copy.
    return qstrdup(qPrintable(QStringLiteral("text %1/%2, needles %3/%4")
                                  .arg(look.temperatureText.name(), look.humidityText.name(),
                                       look.temperatureNeedle.name(), look.humidityNeedle.name())));
}
} // namespace QTest

class TestStaleReadings : public test::WindowCase
{
    Q_OBJECT
private:
    // A window whose station `index` points at the address, with a short wait for readings.
    std::unique_ptr<TForm10> makeWindow(int index, const QString &address, quint16 port)
    {
        // Only the station under test gets the address; the other station is seeded with an empty
        // one.
        test::seedSettings(index == 1 ? address : QString(), index == 2 ? address : QString());
        auto form = std::make_unique<TForm10>();
        ClockStation *station = form->station(index);
        station->socket()->setPort(port);
        // A 300 ms wait keeps the cases short; the simulator is told to fall quiet after 1500 ms.
        station->linkWatch()->setStaleAfterMs(300);
        return form;
    }
    static QPushButton *connectButton(TForm10 &form, int index)
    {
        return index == 1 ? form.ui()->VrShadowButton1 : form.ui()->VrShadowButton8;
    }

    // Connects station 1 to the peer and shows one good reading taken at kLastReading.
    void connectAndRead(TForm10 &form, test::LoopbackClock &peer)
    {
        QTest::mouseClick(connectButton(form, 1), Qt::LeftButton);
        QTRY_COMPARE(connectButton(form, 1)->text(), QStringLiteral("Connected"));
        // The peer must have accepted the connection before it can send.
        QTRY_VERIFY(peer.hasPeer());
        // The clock is set before the reading is sent, so the reading is stamped kLastReading.
        m_clock->set(kLastReading);
        peer.send("23.5 48");
        QTRY_COMPARE(form.station(1)->controls().temperatureText->text(), QStringLiteral("23,5"));
        QVERIFY(!form.station(1)->linkWatch()->isStale());
        // Moving the clock makes the stale line show kLater as the time it appeared and
        // kLastReading as the last reading.
        m_clock->set(kLater);
    }

private Q_SLOTS:
    void initTestCase() { useOwnSettings(); }
    void init() { beginCase(kConnected); }
    void cleanup() { endCase(); }

    // The simulated clock stops sending while the link stays up: the readings on display turn
    // grey and the page says since when nothing came; disconnecting brings the look back.
    void greyedWhenTheClockFallsQuiet_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("note");
        QTest::addColumn<bool>("readsCommands");
        QTest::newRow("clock 1, silent")
            << 1 << "--silent-after-ms" << QByteArray("going silent") << true;
        QTest::newRow("clock 2, vanished")
            << 2 << "--vanish-after-ms" << QByteArray("vanishing") << false;
    }
    void greyedWhenTheClockFallsQuiet()
    {
        QFETCH(int, index);
        QFETCH(QString, mode);
        QFETCH(QByteArray, note);
        QFETCH(bool, readsCommands);
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(index));
        const quint16 port = freePort(address);
        QProcess sim;
        QByteArray simNotes;
        // The simulator's stderr carries its notes and its stdout the commands it receives; both
        // are collected as they arrive.
        connect(&sim, &QProcess::readyReadStandardError,
                [&] { simNotes += sim.readAllStandardError(); });
        QByteArray simCommands;
        connect(&sim, &QProcess::readyReadStandardOutput,
                [&] { simCommands += sim.readAllStandardOutput(); });
        // The simulator sends "21.5 40" every 50 ms and applies the row's mode after 1500 ms.
        sim.start(QStringLiteral(CLOCKSIM_PATH),
                  {QStringLiteral("--address"), address.toString(), QStringLiteral("--port"),
                   QString::number(port), QStringLiteral("--interval-ms"), QStringLiteral("50"),
                   QStringLiteral("--text"), QStringLiteral("21.5 40"), mode,
                   QStringLiteral("1500")});
        // The window is built only once the simulator is listening, so the connect click can
        // succeed.
        QTRY_VERIFY(simNotes.contains("listening"));

        auto form = makeWindow(index, address.toString(), port);
        ClockStation *station = form->station(index);
        const StationControls &c = station->controls();
        const Look normal = Look::of(c);
        QTest::mouseClick(connectButton(*form, index), Qt::LeftButton);
        QTRY_COMPARE(c.temperatureText->text(), QStringLiteral("21,5"));
        // Readings go on coming from now on; they are taken at this time.
        m_clock->set(kLastReading);
        // Waits for the simulator to report its mode; the readings up to then carry kLastReading.
        QTRY_VERIFY(simNotes.contains(note));
        QTRY_VERIFY(station->linkWatch()->isStale());
        // The values stay on display and only their colours change; the clock was not moved, so
        // both times in the line are kLastReading.
        QCOMPARE(Look::of(c), Look::stale());
        QCOMPARE(c.temperatureText->text(), QStringLiteral("21,5"));
        QCOMPARE(c.humidityText->text(), QStringLiteral("40"));
        QCOMPARE(form->messageLine(index)->message(), staleLine(kLastReading, kLastReading));
        QCOMPARE(connectButton(*form, index)->text(), QStringLiteral("Connected"));
        QVERIFY(m_boxes->informations.isEmpty());
        QVERIFY(m_boxes->errors.isEmpty());
        if (readsCommands) {
            // A silent clock still takes commands; a command is no reading.
            const qsizetype printed = simCommands.size();
            // timeSet sends a command that the simulator prints, and receiving it must not end the
            // stale state.
            station->timeSet();
            QTRY_VERIFY(simCommands.size() > printed);
            QVERIFY(station->linkWatch()->isStale());
        }
        // The other station is not touched.
        QCOMPARE(Look::of(form->station(3 - index)->controls()), normal);

        QTest::mouseClick(connectButton(*form, index), Qt::LeftButton);
        QCOMPARE(connectButton(*form, index)->text(), QStringLiteral("DisConnected"));
        QVERIFY(!station->linkWatch()->isStale());
        QVERIFY(!station->linkWatch()->timer()->isActive());
        QCOMPARE(Look::of(c), normal);
        QCOMPARE(form->messageLine(index)->message(), QString());
        // The simulator is killed after the checks and waited for, so it does not outlive the
        // case.
        sim.kill();
        sim.waitForFinished(5000);
    }

    // A clock that never sends after the link comes up: the time given is the connection's.
    void greyedWhenNothingCameSinceConnecting()
    {
        test::LoopbackClock peer;
        auto form = makeWindow(1, QStringLiteral("127.0.0.1"), peer.port());
        ClockStation *station = form->station(1);
        QTest::mouseClick(connectButton(*form, 1), Qt::LeftButton);
        QTRY_COMPARE(connectButton(*form, 1)->text(), QStringLiteral("Connected"));
        // Nothing is ever sent, so the line names kConnected, the connection time set by init.
        m_clock->set(kLater);
        QTRY_VERIFY(station->linkWatch()->isStale());
        QCOMPARE(Look::of(station->controls()), Look::stale());
        QCOMPARE(form->messageLine(1)->message(), staleLine(kLater, kConnected));
    }

    // The next good reading brings the normal look back and takes the message away while the
    // page still shows it; a refused reading counts for nothing.
    void restoredByTheNextGoodReading_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("lineAfter");
        QTest::newRow("message still shown") << QString() << QString();
        // A message said after the stale one survives the good reading; only the stale message is
        // taken away.
        QTest::newRow("another message since")
            << "say" << longTimeText(kLater.time()) + QStringLiteral("  Time set");
        QTest::newRow("a refused reading since") << "refused" << QString();
    }
    void restoredByTheNextGoodReading()
    {
        QFETCH(QString, between);
        QFETCH(QString, lineAfter);
        test::LoopbackClock peer;
        auto form = makeWindow(1, QStringLiteral("127.0.0.1"), peer.port());
        ClockStation *station = form->station(1);
        const StationControls &c = station->controls();
        const Look normal = Look::of(c);
        connectAndRead(*form, peer);
        QTRY_VERIFY(station->linkWatch()->isStale());
        QCOMPARE(Look::of(c), Look::stale());
        QCOMPARE(form->messageLine(1)->message(), staleLine(kLater, kLastReading));

        if (between == QStringLiteral("say")) {
            station->say(QStringLiteral("Time set"));
        } else if (between == QStringLiteral("refused")) {
            // The station refuses this reading: it shows in the raw field but leaves the look
            // stale.
            peer.send("9.8 45");
            QTRY_COMPARE(c.rawField->text(), QStringLiteral("9.8 45"));
            QVERIFY(station->linkWatch()->isStale());
            QCOMPARE(Look::of(c), Look::stale());
        }

        peer.send("24.0 50");
        QTRY_COMPARE(c.temperatureText->text(), QStringLiteral("24,0"));
        QVERIFY(!station->linkWatch()->isStale());
        QCOMPARE(Look::of(c), normal);
        QCOMPARE(form->messageLine(1)->message(), lineAfter);
        // The wait starts again from this reading.
        QVERIFY(station->linkWatch()->timer()->isActive());
        // When staleness returns, the line names kLater, the good reading's time, because the
        // clock still stands there.
        QTRY_VERIFY(station->linkWatch()->isStale());
        QCOMPARE(form->messageLine(1)->message(), staleLine(kLater, kLater));
    }

    // However the link ends, the look comes back and nothing waits for readings any more.
    void restoredWhenTheLinkEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("connect button") << "button" << QStringList();
        QTest::newRow("clock closes") << "close" << QStringList();
        // Only the connection reset raises an information box.
        QTest::newRow("connection fails")
            << "reset" << QStringList{QStringLiteral("Information: Failed to join network !")};
    }
    void restoredWhenTheLinkEnds()
    {
        QFETCH(QString, end);
        QFETCH(QStringList, boxes);
        test::LoopbackClock peer;
        auto form = makeWindow(1, QStringLiteral("127.0.0.1"), peer.port());
        ClockStation *station = form->station(1);
        const StationControls &c = station->controls();
        const Look normal = Look::of(c);
        connectAndRead(*form, peer);
        QTRY_VERIFY(station->linkWatch()->isStale());

        if (end == QStringLiteral("button")) {
            QTest::mouseClick(connectButton(*form, 1), Qt::LeftButton);
        } else if (end == QStringLiteral("close")) {
            peer.closePeer();
        } else {
            // The clock resets the link (RST), which arrives as an error.
            const linger reset{1, 0};
            // SO_LINGER on with a zero timeout makes the following abort send a reset instead of a
            // normal close.
            QCOMPARE(::setsockopt(int(peer.peer()->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                                  &reset, sizeof reset),
                     0);
            peer.peer()->abort();
        }
        // Every way of ending the link reaches the disconnected state with no stale wait left
        // running.
        QTRY_COMPARE(connectButton(*form, 1)->text(), QStringLiteral("DisConnected"));
        QVERIFY(!station->linkWatch()->isStale());
        QVERIFY(!station->linkWatch()->timer()->isActive());
        QCOMPARE(Look::of(c), normal);
        QCOMPARE(form->messageLine(1)->message(), QString());
        QCOMPARE(m_boxes->informations, boxes);
    }
};

QTEST_MAIN(TestStaleReadings)
#include "tst_stalereadings.moc"
