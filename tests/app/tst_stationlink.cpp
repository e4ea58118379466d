/*
 * Drives a real window against one loopback peer per clock and checks what each station's connect
 * button, meters, tick timer and notice boxes show through a whole link lifecycle. Each case
 * builds a fresh window through WindowCase and uses pick to get one station's button set, so clock
 * 1 and clock 2 run the same steps. The station's socket is pointed at the peer's port before any
 * click. QTRY macros wait on the event loop for socket traffic, and plain QCOMPARE marks changes
 * that must already have happened when the click returns.
 */
#include "../support/windowcase.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "measurements/trendchart.h"
#include "ui_clock.h"

#include <QSignalSpy>
#include <QTest>
#include <sys/socket.h>

using namespace talvent;

namespace
{

// The widgets that belong to one station on the form, so each case can address clock 1 or clock 2
// the same way.
struct StationUnderTest {
    ClockStation *station;
    QPushButton *connect;
    QPushButton *reset;
    QLineEdit *ip;
    QPushButton *saveIp;
};

// Index 1 gives station 1 and its controls, and any other index gives station 2, so callers pass 3
// - index to get the other one.
StationUnderTest pick(TForm10 &form, int index)
{
    auto &u = *form.ui();
    if (index == 1)
        return {form.station(1), u.VrShadowButton1, u.Rst, u.LabeledEdit4, u.VrShadowButton2};
    return {form.station(2), u.VrShadowButton8, u.Rst1, u.LabeledEdit8, u.VrShadowButton7};
}

} // namespace

class TestStationLink : public test::WindowCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useOwnSettings(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void connectReadAndDisconnect_data()
    {
        // The expected bytes differ only with the slider position given in the row name, and the
        // peer must receive them right after connecting.
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("brightness");
        QTest::newRow("clock 1, slider at 49") << 1 << QByteArray("6101********|6101********|");
        QTest::newRow("clock 2, slider at 50") << 2 << QByteArray("6100********|6100********|");
    }
    void connectReadAndDisconnect()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, brightness);
        const QString address = QStringLiteral("127.0.0.%1").arg(index);
        test::LoopbackClock peer(address);
        QVERIFY(peer.listening());
        auto form = makeWindow(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
        StationUnderTest st = pick(*form, index);
        // 3 - index swaps 1 and 2, which gives the station that must stay untouched.
        StationUnderTest other = pick(*form, 3 - index);
        st.station->socket()->setPort(peer.port());
        const auto &c = st.station->controls();

        QTest::mouseClick(st.connect, Qt::LeftButton);
        QCOMPARE(st.connect->text(), QStringLiteral("Trying to connect.."));
        // The tick timer starts on the first press, before the link is up.
        QVERIFY(st.station->tickTimer()->isActive());
        // A press while trying does nothing.
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QCOMPARE(st.connect->text(), QStringLiteral("Trying to connect.."));
        QTRY_COMPARE(st.connect->text(), QStringLiteral("Connected"));
        QTRY_COMPARE(peer.received, brightness);
        QVERIFY(st.reset->isEnabled());

        peer.send("23.5 48");
        // The reading arrives with a point and is shown with a comma, and the meter takes 23 for
        // 23.5.
        QTRY_COMPARE(c.temperatureText->text(), QStringLiteral("23,5"));
        QCOMPARE(c.humidityText->text(), QStringLiteral("48"));
        QCOMPARE(c.rawField->text(), QStringLiteral("23.5 48"));
        QCOMPARE(c.temperatureMeter->position(), 23);
        QCOMPARE(c.humidityMeter->position(), 48);

        // Out of the meter's range: the meter shows the end, the text what came.
        peer.send("55.0 61");
        QTRY_COMPARE(c.temperatureText->text(), QStringLiteral("55,0"));
        QCOMPARE(c.temperatureMeter->position(), 50);

        // A bad reading is refused whole, without a modal box.
        QSignalSpy rejected(st.station, &ClockStation::readingRejected);
        peer.send("9.8 45");
        // The raw field shows every line that arrives, including rejected ones, so waiting on it
        // proves the bad line was handled.
        QTRY_COMPARE(c.rawField->text(), QStringLiteral("9.8 45"));
        QCOMPARE(c.temperatureText->text(), QStringLiteral("55,0"));
        QCOMPARE(c.humidityText->text(), QStringLiteral("61"));
        QCOMPARE(c.temperatureMeter->position(), 50);
        QVERIFY(!rejected.isEmpty());
        // The rejection reports '9.' as the text that failed integer conversion, and only the
        // signal carries it, with no error box.
        QCOMPARE(rejected.last().first().toString(),
                 QStringLiteral("'9.' is not a valid integer value"));
        QVERIFY(m_boxes->errors.isEmpty());

        // A line that starts with a non-digit leaves the shown values as they were.
        peer.send("*HEL 12");
        QTRY_COMPARE(c.rawField->text(), QStringLiteral("*HEL 12"));
        QCOMPARE(c.temperatureText->text(), QStringLiteral("55,0"));

        // The other station saw none of it.
        QCOMPARE(other.connect->text(), QStringLiteral("DisConnected"));
        QCOMPARE(other.station->controls().temperatureText->text(), QStringLiteral("0,0"));
        QVERIFY(!other.station->tickTimer()->isActive());

        QTest::mouseClick(st.connect, Qt::LeftButton);
        // Disconnecting takes effect before the click returns and resets both texts and both
        // meters to zero.
        QCOMPARE(st.connect->text(), QStringLiteral("DisConnected"));
        QVERIFY(!st.reset->isEnabled());
        QVERIFY(!st.station->tickTimer()->isActive());
        QCOMPARE(c.temperatureText->text(), QStringLiteral("0,0"));
        QCOMPARE(c.humidityText->text(), QStringLiteral("0"));
        QCOMPARE(c.temperatureMeter->position(), 0);
        QCOMPARE(c.humidityMeter->position(), 0);
        // The peer sees the close only after the event loop runs, so this waits.
        QTRY_VERIFY(!peer.hasPeer());
        QVERIFY(m_boxes->informations.isEmpty());
    }

    void refusedAttempt()
    {
        // The peer is read for its port while it exists and is destroyed at the end of the block,
        // leaving a port the station is then sent to.
        quint16 closedPort = 0;
        {
            test::LoopbackClock gone;
            closedPort = gone.port();
        }
        auto form = makeWindow(QStringLiteral("127.0.0.1"), QString());
        StationUnderTest st = pick(*form, 1);
        st.station->socket()->setPort(closedPort);
        QTest::mouseClick(st.connect, Qt::LeftButton);
        // A refused attempt shows one information box and no error box.
        QTRY_COMPARE(m_boxes->informations,
                     QStringList{QStringLiteral("Information: Failed to join network !")});
        QCOMPARE(st.connect->text(), QStringLiteral("DisConnected"));
        QVERIFY(m_boxes->errors.isEmpty());
        // The tick keeps running after a failed attempt.
        QVERIFY(st.station->tickTimer()->isActive());
        QVERIFY(!st.reset->isEnabled());
    }

    void emptyAddress()
    {
        // With no address, both boxes appear before the click returns, and unlike a refused
        // attempt the tick timer never starts.
        auto form = makeWindow(QString(), QString());
        StationUnderTest st = pick(*form, 2);
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QCOMPARE(m_boxes->informations,
                 QStringList{QStringLiteral("Information: Failed to join network !")});
        QCOMPARE(m_boxes->errors, QStringList{QStringLiteral("No address specified.")});
        QCOMPARE(st.connect->text(), QStringLiteral("DisConnected"));
        QVERIFY(!st.station->tickTimer()->isActive());
    }

    void unresolvableName()
    {
        // Names under the reserved .invalid domain never resolve, so the lookup always fails.
        auto form = makeWindow(QStringLiteral("no-such-clock.invalid"), QString());
        StationUnderTest st = pick(*form, 1);
        QTest::mouseClick(st.connect, Qt::LeftButton);
        // The failure comes from an asynchronous lookup, which can be slow, so the wait is
        // extended to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes->errors.isEmpty(), 15000);
        QVERIFY2(m_boxes->errors.first().startsWith(QStringLiteral("Windows socket error: ")),
                 qPrintable(m_boxes->errors.first()));
        QVERIFY(m_boxes->errors.first().contains(QStringLiteral("on API 'ASync Lookup'")));
        // The information box comes with the lookup error, one of each.
        QCOMPARE(m_boxes->informations.size(), 1);
        QCOMPARE(st.connect->text(), QStringLiteral("DisConnected"));
    }

    void clockClosesTheConnection()
    {
        test::LoopbackClock peer;
        auto form = makeWindow(QStringLiteral("127.0.0.1"), QString());
        StationUnderTest st = pick(*form, 1);
        st.station->socket()->setPort(peer.port());
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), QStringLiteral("Connected"));
        QTRY_VERIFY(peer.hasPeer());
        // A normal close from the peer ends the link without any box, while the tick timer keeps
        // running.
        peer.closePeer();
        QTRY_COMPARE(st.connect->text(), QStringLiteral("DisConnected"));
        QVERIFY(!st.reset->isEnabled());
        QVERIFY(st.station->tickTimer()->isActive());
        QVERIFY(m_boxes->errors.isEmpty());
        // One press reconnects.
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), QStringLiteral("Connected"));
    }

    // An established connection that fails: the box comes first, then the caption changes.
    void failedConnectionChangesTheCaptionAfterTheBox()
    {
        test::LoopbackClock peer;
        auto form = makeWindow(QStringLiteral("127.0.0.1"), QString());
        StationUnderTest st = pick(*form, 1);
        st.station->socket()->setPort(peer.port());
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), QStringLiteral("Connected"));
        QTRY_VERIFY(peer.hasPeer());
        QStringList captionsDuringBoxes;
        // Records the caption at the moment each box is shown, so the first entry tells which came
        // first.
        m_boxes->onBox = [&](const QString &) { captionsDuringBoxes << st.connect->text(); };
        // The clock resets the link (RST), which arrives as an error, not as a close.
        const linger reset{1, 0};
        // SO_LINGER on with a zero timeout makes the following close send a reset instead of a
        // normal shutdown.
        QCOMPARE(::setsockopt(int(peer.peer()->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                              sizeof reset),
                 0);
        peer.peer()->abort();
        QTRY_COMPARE(m_boxes->informations,
                     QStringList{QStringLiteral("Information: Failed to join network !")});
        // value(0) gives an empty string if no box was seen, so this also fails when the box never
        // came.
        QCOMPARE(captionsDuringBoxes.value(0), QStringLiteral("Connected"));
        QTRY_COMPARE(st.connect->text(), QStringLiteral("DisConnected"));
        QVERIFY(!st.reset->isEnabled());
    }

    void resetModule()
    {
        test::LoopbackClock peer;
        auto form = makeWindow(QStringLiteral("127.0.0.1"), QString());
        StationUnderTest st = pick(*form, 1);
        st.station->socket()->setPort(peer.port());
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), QStringLiteral("Connected"));
        // 26 bytes is the length of the strings sent on connect in the data rows, so waiting for
        // it means the connect traffic is complete.
        QTRY_COMPARE(peer.received.size(), 26);
        // Cleared so the next comparison sees only what the reset sends.
        peer.received.clear();
        QTest::mouseClick(st.reset, Qt::LeftButton);
        // Reset drops the caption at once, before the peer has even received the bytes.
        QCOMPARE(st.connect->text(), QStringLiteral("DisConnected"));
        QTRY_COMPARE(peer.received, QByteArray("8|8|"));
        QVERIFY(!st.station->tickTimer()->isActive());
        QVERIFY(!st.reset->isEnabled());
    }

    void saveIpAddress()
    {
        test::LoopbackClock peer;
        auto form = makeWindow(QStringLiteral("127.0.0.1"), QString());
        StationUnderTest st = pick(*form, 1);
        st.station->socket()->setPort(peer.port());

        // While disconnected: stored and given to the socket without a word.
        st.ip->setText(QStringLiteral("127.0.0.9"));
        QTest::mouseClick(st.saveIp, Qt::LeftButton);
        QCOMPARE(test::programSettings().value(QStringLiteral("Dravik IP")).toString(),
                 QStringLiteral("127.0.0.9"));
        // While disconnected, the new address goes both to the stored setting and to the socket.
        QCOMPARE(st.station->socket()->host(), QStringLiteral("127.0.0.9"));
        // Put back so the following connect reaches the peer on 127.0.0.1.
        st.ip->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(st.saveIp, Qt::LeftButton);
        QVERIFY(m_boxes->errors.isEmpty());

        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), QStringLiteral("Connected"));
        // Another address while active: stored, refused by the socket, connection kept.
        st.ip->setText(QStringLiteral("127.0.0.7"));
        QTest::mouseClick(st.saveIp, Qt::LeftButton);
        // While the link is up, saving still writes the setting, but the socket refuses the new
        // host with an error box.
        QCOMPARE(m_boxes->errors,
                 QStringList{QStringLiteral("Can't change value while socket is active.")});
        QCOMPARE(test::programSettings().value(QStringLiteral("Dravik IP")).toString(),
                 QStringLiteral("127.0.0.7"));
        QCOMPARE(st.station->socket()->host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(st.connect->text(), QStringLiteral("Connected"));
        QVERIFY(peer.hasPeer());
    }
};

QTEST_MAIN(TestStationLink)
#include "tst_stationlink.moc"
