/*
 * Tests the automatic reconnection of the window's two clock stations against loopback peers: a
 * port nobody listens on from closedPort, a simulated clock run as a child process (Sim), and the
 * test-support LoopbackClock listener. Each case builds the window and points one station's socket
 * at the chosen port. It often shortens the reconnector's second to a few milliseconds so the 2 to
 * 60 s waits pass quickly, then ticks the Reconnect box and presses the connect button. Results
 * are read from signal spies on stationMessage and retryScheduled, from a CaptionLog timing each
 * link state, from the button caption and from the boxes the fixture records in m_boxes. The QTRY
 * macros spin the event loop while they poll, so socket, process and timer signals are delivered
 * during the wait.
 */
#include "../support/windowcase.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "app/reconnector.h"
#include "ui_clock.h"
#include "widgets/messageline.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <sys/socket.h>

#include <memory>

using namespace talvent;

namespace
{

// Connect button captions the cases wait for; kDisConnected is also what the button shows after a
// failed attempt or a deliberate disconnect.
const QString kTrying = QStringLiteral("Trying to connect..");
const QString kConnected = QStringLiteral("Connected");
const QString kDisConnected = QStringLiteral("DisConnected");

// A port on the address that nothing listens on: connections to it are refused.
quint16 closedPort(const QString &address)
{
    // Port 0 lets the system pick a free port. The probe closes when it goes out of scope on
    // return, so the port is left with no listener. If listen fails, serverPort gives 0.
    QTcpServer probe;
    probe.listen(QHostAddress(address), 0);
    return probe.serverPort();
}

// One station's objects and widgets gathered into one value, so a case reaches them all through
// pick.
struct Station {
    ClockStation *station;
    QPushButton *connect;
    QCheckBox *reconnect;
    MessageLine *line;
};

Station pick(TForm10 &form, int index)
{
    ClockStation *s = form.station(index);
    // The index is 1 or 2; callers use 3 - index to reach the other station.
    return {s, s->controls().connectButton, s->reconnectBox(), form.messageLine(index)};
}

// The simulated clock as a child process, with what it has printed so far.
class Sim
{
public:
    QProcess process;
    QByteArray out;
    QByteArray err;
    quint16 port = 0;

    // A free, closed port is chosen before the simulator starts, so the simulator can be told to
    // listen on a port known to be unused. Both output channels are wired before start, so no
    // early output is lost.
    Sim(const QString &address, QStringList arguments)
    {
        port = closedPort(address);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        // Address and port are appended after the caller's own arguments.
        arguments << QStringLiteral("--address") << address << QStringLiteral("--port")
                  << QString::number(port);
        // CLOCKSIM_PATH comes from the build. Start does not block, so cases wait for "listening
        // on" in err before connecting.
        process.start(QStringLiteral(CLOCKSIM_PATH), arguments);
    }
    // Kills the simulator and waits up to 5 s, so the process does not outlive the case.
    ~Sim()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    // The brightness commands among the commands it printed, one a line.
    int brightnessCommands() const
    {
        // Counts over everything read so far. A line still arriving is counted once its
        // "brightness " prefix has come in.
        int n = 0;
        for (const QByteArray &line : out.split('\n'))
            n += line.startsWith("brightness ") ? 1 : 0;
        return n;
    }
};

// Every caption the connect button takes, with when it took it.
struct CaptionLog {
    // Started in the constructor, so each entry's time is in milliseconds since the log was made.
    QElapsedTimer clock;
    QList<QPair<ClockStation::LinkState, qint64>> entries;
    explicit CaptionLog(ClockStation *station)
    {
        clock.start();
        // The station is the context object, so the connection ends when the station is destroyed.
        QObject::connect(station, &ClockStation::linkStateChanged, station,
                         [this](ClockStation::LinkState state) {
                             entries.append({state, clock.elapsed()});
                         });
    }
    // Each Trying entry is one connection attempt, whether it came from a button press or from a
    // retry.
    int attempts() const
    {
        int n = 0;
        for (const auto &e : entries)
            n += e.first == ClockStation::LinkState::Trying ? 1 : 0;
        return n;
    }
};

} // namespace

// Each case and each data row runs between beginCase and endCase. m_boxes and m_clock come from
// WindowCase.
class TestReconnect : public test::WindowCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useOwnSettings(); }
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void waits_data()
    {
        // One row per retry number. The wait doubles from 2 s to 32 s, then holds at 60 s from
        // retry 5 through 7.
        QTest::addColumn<int>("retry");
        QTest::addColumn<int>("seconds");
        const int waits[] = {2, 4, 8, 16, 32, 60, 60, 60};
        for (int i = 0; i < int(std::size(waits)); ++i)
            QTest::addRow("retry %d", i) << i << waits[i];
    }
    void waits()
    {
        QFETCH(int, retry);
        QFETCH(int, seconds);
        QCOMPARE(Reconnector::waitSeconds(retry), seconds);
    }

    void checkBoxOnTheNetworkPanel_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("clock 1") << 1;
        QTest::newRow("clock 2") << 2;
    }
    void checkBoxOnTheNetworkPanel()
    {
        QFETCH(int, index);
        auto form = makeWindow(QString(), QString());
        auto &u = *form->ui();
        // The box is found by its object name, Reconnect1 or Reconnect2, and must be the same
        // widget the station reports.
        QCheckBox *box = form->findChild<QCheckBox *>(QStringLiteral("Reconnect%1").arg(index));
        QVERIFY(box);
        QCOMPARE(pick(*form, index).reconnect, box);
        QCOMPARE(box->text(), QStringLiteral("Reconnect"));
        QCOMPARE(box->toolTip(), QStringLiteral("Reconnect by itself when the link is lost"));
        QVERIFY(!box->isChecked());
        // Clock 1's box sits on AdvPanel4 and clock 2's on AdvPanel3.
        QWidget *panel = index == 1 ? static_cast<QWidget *>(u.AdvPanel4) : u.AdvPanel3;
        QVERIFY(panel->isAncestorOf(box));
        // Inside its box, clear of every other control there, in the panel's small captions.
        QWidget *parent = box->parentWidget();
        // The box geometry is in parent coordinates, the same as parent->rect(), so containment
        // means the box is not clipped.
        QVERIFY(parent->rect().contains(box->geometry()));
        // Only direct siblings are checked for overlap. A failing sibling's object name is
        // printed.
        for (QWidget *other : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != box)
                QVERIFY2(!other->geometry().intersects(box->geometry()),
                         qPrintable(other->objectName()));
        QLabel *caption = index == 1 ? u.LabeledEdit4Label : u.LabeledEdit8Label;
        // Font size and text colour are compared with a labelled edit's caption on the same panel.
        QCOMPARE(box->font().pixelSize(), caption->font().pixelSize());
        QCOMPARE(box->palette().color(box->foregroundRole()),
                 caption->palette().color(caption->foregroundRole()));
        // The whole caption shows.
        QVERIFY(box->sizeHint().width() <= box->width());
        // Height gets two pixels of slack; width gets none.
        QVERIFY(box->sizeHint().height() <= box->height() + 2);
    }

    void settingStoredAndRestored_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("clock 1") << 1 << QStringLiteral("Reconnect 1");
        QTest::newRow("clock 2") << 2 << QStringLiteral("Reconnect 2");
    }
    void settingStoredAndRestored()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        {
            // Missing reads as off, and start-up writes nothing.
            auto form = makeWindow(QString(), QString());
            Station st = pick(*form, index);
            QVERIFY(!st.reconnect->isChecked());
            QVERIFY(!st.station->reconnector()->isEnabled());
            // Showing the window alone must not create the key, so a missing key reads as off.
            QVERIFY(!test::programSettings().contains(name));
            st.reconnect->click();
            // One click writes "yes" at once and enables the reconnector.
            QCOMPARE(test::programSettings().value(name).toString(), QStringLiteral("yes"));
            QVERIFY(st.station->reconnector()->isEnabled());
            // The other station's setting is its own.
            QVERIFY(!test::programSettings().contains(index == 1 ? QStringLiteral("Reconnect 2")
                                                                 : QStringLiteral("Reconnect 1")));
        }
        {
            // Built directly rather than through makeWindow, so it reads the settings the first
            // window left behind.
            auto form = std::make_unique<TForm10>();
            Station st = pick(*form, index);
            QVERIFY(st.reconnect->isChecked());
            QVERIFY(st.station->reconnector()->isEnabled());
            // The other station was never ticked, so its box stays off.
            QVERIFY(!pick(*form, 3 - index).reconnect->isChecked());
            st.reconnect->click();
            QCOMPARE(test::programSettings().value(name).toString(), QStringLiteral("no"));
            QVERIFY(!st.station->reconnector()->isEnabled());
        }
        {
            // The second window wrote "no", so a third window starts unticked.
            auto form = std::make_unique<TForm10>();
            QVERIFY(!pick(*form, index).reconnect->isChecked());
        }
        QVERIFY(m_boxes->errors.isEmpty());
    }

    // The clock goes away and comes back: the station finds it again by itself.
    void reconnectsAfterTheClockRestarts_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("clock 1") << 1;
        QTest::newRow("clock 2") << 2;
    }
    void reconnectsAfterTheClockRestarts()
    {
        QFETCH(int, index);
        // Each row uses its own loopback address, so the two rows cannot clash.
        const QString address = QStringLiteral("127.0.61.%1").arg(index);
        // Away for 5 s from 1.5 s on; with a second at 200 ms the retries come 0.4, 1.2, 2.8
        // and 6.0 s after the drop, the last one after the clock is back.
        Sim sim(address, {QStringLiteral("--restart-after-ms"), QStringLiteral("1500"),
                          QStringLiteral("--down-ms"), QStringLiteral("5000"),
                          QStringLiteral("--interval-ms"), QStringLiteral("100")});
        // The simulator starts without blocking, so the case waits until it listens before
        // connecting.
        QTRY_VERIFY(sim.err.contains("listening on"));
        auto form = makeWindow(address, address);
        Station st = pick(*form, index);
        // The station is pointed at the simulator's port before the first press.
        st.station->socket()->setPort(sim.port);
        // The reconnector's second lasts 200 ms here.
        st.station->reconnector()->setMillisecondsPerSecond(200);
        QSignalSpy said(st.station, &ClockStation::stationMessage);
        CaptionLog captions(st.station);
        // The box is ticked before the press, so the drop triggers retries instead of a box.
        st.reconnect->click();

        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), kConnected);
        // Two brightness commands mark the first connection as fully set up.
        QTRY_COMPARE(sim.brightnessCommands(), 2);
        // The drop and restart happen in real time in the simulator, hence the 10 s timeouts.
        QTRY_VERIFY_WITH_TIMEOUT(sim.err.contains("going away"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sim.err.contains("listening again"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(st.connect->text(), kConnected, 10000);
        // Each connection sends the brightness twice.
        QTRY_COMPARE(sim.brightnessCommands(), 4);

        QStringList texts;
        for (const QList<QVariant> &m : said)
            texts << m.first().toString();
        // The first message, sent at the drop, announces the 2 s wait. The retry at 0.4 s finds
        // the clock still away and gives the "Trying again in 4 s" line checked next.
        QVERIFY2(texts.value(0).endsWith(QStringLiteral("Trying again in 2 s")),
                 qPrintable(texts.join(u'\n')));
        QVERIFY2(texts.contains(QStringLiteral("Failed to join network ! Trying again in 4 s")),
                 qPrintable(texts.join(u'\n')));
        // The last message is the announcement of the recovered link.
        QCOMPARE(texts.last(), QStringLiteral("Connected again"));
        // At least three attempts: the press, plus the retries that failed and the one that
        // worked.
        QVERIFY(captions.attempts() >= 3);
        QCOMPARE(m_boxes->informations, QStringList());
        QCOMPARE(m_boxes->errors, QStringList());
        // The tick timer runs again after reconnection.
        QVERIFY(st.station->tickTimer()->isActive());
    }

    // An error on a working link, then a drop: each is followed by a reconnection, each
    // reconnection sends the brightness twice, and a success starts the waits over.
    void errorAndDropOnTheLink()
    {
        // A listener on its own loopback address, recording what the station sends in received.
        test::LoopbackClock peer(QStringLiteral("127.0.61.3"));
        QVERIFY(peer.listening());
        auto form = makeWindow(peer.address(), QString());
        Station st = pick(*form, 1);
        st.station->socket()->setPort(peer.port());
        // A 20 ms second keeps the 2 s waits to 40 ms.
        st.station->reconnector()->setMillisecondsPerSecond(20);
        QSignalSpy scheduled(st.station->reconnector(), &Reconnector::retryScheduled);
        QSignalSpy said(st.station, &ClockStation::stationMessage);
        st.reconnect->click();
        // The bytes one connection sends for its two brightness commands, each ending with '|'.
        const QByteArray brightness("6101********|6101********|");

        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_COMPARE(st.connect->text(), kConnected);
        QTRY_COMPARE(peer.received, brightness);
        // Waiting for the accepted peer ensures peer() exists before its descriptor is used.
        QTRY_VERIFY(peer.hasPeer());

        // The clock resets the link (RST): an error, shown on the page only.
        const linger reset{1, 0};
        // Linger on with zero time makes the following close send a reset instead of an orderly
        // shutdown, so the station sees a socket error.
        QCOMPARE(::setsockopt(int(peer.peer()->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                              sizeof reset),
                 0);
        peer.peer()->abort();
        // Exactly one retry is scheduled for the error.
        QTRY_COMPARE(scheduled.size(), 1);
        // Either of two error numbers is accepted in the page text.
        const QRegularExpression failed(
            QStringLiteral("^Failed to join network ! Asynchronous socket error 1005[34]\\. Trying "
                           "again in 2 s$"));
        QVERIFY2(failed.match(said.value(0).value(0).toString()).hasMatch(),
                 qPrintable(said.value(0).value(0).toString()));
        QTRY_COMPARE(st.connect->text(), kConnected);
        // The reconnection sent the brightness bytes a second time.
        QTRY_COMPARE(peer.received, brightness + brightness);
        QTRY_VERIFY(peer.hasPeer());

        // The clock closes the link: the waits start over at 2 s.
        peer.closePeer();
        // The orderly close schedules the second retry.
        QTRY_COMPARE(scheduled.size(), 2);
        QVERIFY(said.contains({QStringLiteral("The clock closed the link. Trying again in 2 s")}));
        QTRY_COMPARE(st.connect->text(), kConnected);
        QTRY_COMPARE(peer.received, brightness + brightness + brightness);
        // Both waits are 2 s: the successful reconnection between them reset the wait sequence.
        QCOMPARE(scheduled.at(0).first().toInt(), 2);
        QCOMPARE(scheduled.at(1).first().toInt(), 2);
        QCOMPARE(m_boxes->informations, QStringList());
        QCOMPARE(m_boxes->errors, QStringList());

        // Disconnecting by the button is the person's wish: nothing comes back.
        QTest::mouseClick(st.connect, Qt::LeftButton);
        // The caption changes as soon as the button is pressed, with no event loop in between.
        QCOMPARE(st.connect->text(), kDisConnected);
        QVERIFY(!st.station->reconnector()->isWaiting());
        // No retry is scheduled after a deliberate disconnect.
        QCOMPARE(scheduled.size(), 2);
    }

    // A clock that stays away: attempts after 2, 4, 8, 16, 32, 60 and 60 s (here a second lasts
    // 150 ms), each within 10 %.
    void waitsBetweenAttempts()
    {
        const QString address = QStringLiteral("127.0.61.4");
        auto form = makeWindow(address, QString());
        Station st = pick(*form, 1);
        // The port is closed, so every attempt is refused quickly.
        st.station->socket()->setPort(closedPort(address));
        const int msPerSecond = 150;
        st.station->reconnector()->setMillisecondsPerSecond(msPerSecond);
        QSignalSpy scheduled(st.station->reconnector(), &Reconnector::retryScheduled);
        CaptionLog captions(st.station);
        st.reconnect->click();
        QTest::mouseClick(st.connect, Qt::LeftButton);
        // Eight attempts are the press plus seven retries. The waits total 182 s, about 27.3 s at
        // 150 ms, well inside the 60 s timeout.
        QTRY_VERIFY_WITH_TIMEOUT(captions.attempts() >= 8, 60000);
        // The page tells what failed and when the next try comes; no box waits for anyone.
        QVERIFY2(st.line->message().endsWith(
                     QStringLiteral("Failed to join network ! Trying again in 60 s")),
                 qPrintable(st.line->message()));
        // Unticking during the last 60 s wait cancels it.
        st.reconnect->click(); // off: no ninth attempt
        QVERIFY(st.line->message().endsWith(QStringLiteral("Reconnection stopped")));

        const QList<int> expected{2, 4, 8, 16, 32, 60, 60};
        QList<int> asked;
        // Only the first seven scheduled waits are compared.
        for (const QList<QVariant> &s : scheduled.mid(0, 7))
            asked << s.first().toInt();
        QCOMPARE(asked, expected);
        // From each failure to the next attempt.
        QList<qint64> measured;
        // Each gap runs from a DisConnected entry to the Trying entry right after it, which is the
        // retry wait as the captions show it.
        for (qsizetype i = 1; i < captions.entries.size(); ++i)
            if (captions.entries.at(i).first == ClockStation::LinkState::Trying &&
                captions.entries.at(i - 1).first == ClockStation::LinkState::DisConnected)
                measured << captions.entries.at(i).second - captions.entries.at(i - 1).second;
        QCOMPARE(measured.size(), 7);
        for (int i = 0; i < 7; ++i) {
            // The allowed gap is 10 % of the expected wait. The 2 s wait is 300 ms ± 30 ms; a 60 s
            // wait is 9000 ms ± 900 ms.
            const double want = expected.at(i) * msPerSecond;
            QVERIFY2(qAbs(measured.at(i) - want) <= want * 0.1,
                     qPrintable(QStringLiteral("wait %1: %2 ms for %3 ms")
                                    .arg(i)
                                    .arg(measured.at(i))
                                    .arg(want)));
        }
        QCOMPARE(m_boxes->informations, QStringList());
        QCOMPARE(m_boxes->errors, QStringList());
    }

    // While a retry waits: the button press, or unticking the box, ends the retries.
    void stoppingTheRetries_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("connect button") << true;
        QTest::newRow("check box") << false;
    }
    void stoppingTheRetries()
    {
        QFETCH(bool, byButton);
        const QString address = QStringLiteral("127.0.61.5");
        auto form = makeWindow(address, QString());
        Station st = pick(*form, 1);
        // The case keeps the reconnector's normal second, so the first retry does not come while
        // the case runs and the attempt count stays 1.
        st.station->socket()->setPort(closedPort(address));
        CaptionLog captions(st.station);
        st.reconnect->click();
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_VERIFY(st.station->reconnector()->isWaiting());
        QCOMPARE(st.connect->text(), kDisConnected);
        QCOMPARE(captions.attempts(), 1);

        // Both ways of stopping are tried on a retry that is still pending.
        if (byButton)
            QTest::mouseClick(st.connect, Qt::LeftButton);
        else
            st.reconnect->click();
        QVERIFY(!st.station->reconnector()->isWaiting());
        QCOMPARE(st.connect->text(), kDisConnected);
        QCOMPARE(captions.attempts(), 1);
        QVERIFY(st.line->message().endsWith(QStringLiteral("Reconnection stopped")));
        // The button stops retries but leaves the box ticked and the setting "yes"; unticking
        // writes "no".
        QCOMPARE(st.reconnect->isChecked(), byButton);
        QCOMPARE(test::programSettings().value(QStringLiteral("Reconnect 1")).toString(),
                 byButton ? QStringLiteral("yes") : QStringLiteral("no"));

        // The next press is an attempt of the person's again.
        QTest::mouseClick(st.connect, Qt::LeftButton);
        // The press switches the caption to Trying at once, before the refusal arrives.
        QCOMPARE(st.connect->text(), kTrying);
        QCOMPARE(captions.attempts(), 2);
        QTRY_COMPARE(st.connect->text(), kDisConnected);
        // Unticked, its failure shows the box as it always did.
        QCOMPARE(m_boxes->informations.size(), byButton ? 0 : 1);
        QCOMPARE(st.station->reconnector()->isWaiting(), byButton);
    }

    // The hourly time and display cycle while retries go on: "Not connected" on the page, once
    // for the hour and once more for the "Clock and Date" box it unticks, never in a box.
    void hourWhileRetrying_data()
    {
        QTest::addColumn<bool>("clockAndDate");
        QTest::addColumn<int>("said");
        QTest::newRow("clock and date ticked") << true << 2;
        QTest::newRow("clock and date unticked") << false << 1;
    }
    void hourWhileRetrying()
    {
        QFETCH(bool, clockAndDate);
        QFETCH(int, said);
        const QString address = QStringLiteral("127.0.61.7");
        auto form = makeWindow(address, QString());
        Station st = pick(*form, 1);
        st.station->socket()->setPort(closedPort(address));
        st.reconnect->click();
        {
            // The signal blocker changes CheckBox1 without running its handlers.
            const QSignalBlocker blocker(form->ui()->CheckBox1);
            form->ui()->CheckBox1->setChecked(clockAndDate);
        }
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_VERIFY(st.station->reconnector()->isWaiting());
        QSignalSpy page(st.station, &ClockStation::stationMessage);
        // Moving the fake clock from 14:59:59 to 15:00:00 with a timer tick between makes the
        // second Timer1Timer call cross the hour.
        m_clock->set(QDateTime(QDate(2021, 1, 9), QTime(14, 59, 59)));
        form->Timer1Timer();
        m_clock->set(QDateTime(QDate(2021, 1, 9), QTime(15, 0, 0)));
        form->Timer1Timer();
        // With the box ticked, the page gets two "Not connected" lines: one for the hour and one
        // for unticking the box. Unticked, only the hour's line.
        QCOMPARE(page.size(), said);
        for (const QList<QVariant> &m : page)
            QCOMPARE(m.first().toString(), QStringLiteral("Not connected"));
        // In both rows the box ends unticked.
        QVERIFY(!form->ui()->CheckBox1->isChecked());
        QCOMPARE(m_boxes->messages, QStringList());
        QCOMPARE(m_boxes->informations, QStringList());
        QVERIFY(st.station->reconnector()->isWaiting());

        // Retries stopped: the hour complains in a box again, as it always did.
        QTest::mouseClick(st.connect, Qt::LeftButton);
        m_clock->set(QDateTime(QDate(2021, 1, 9), QTime(16, 0, 0)));
        form->Timer1Timer();
        QCOMPARE(m_boxes->messages, QStringList{QStringLiteral("Not connected")});
    }

    // What a failed attempt shows in boxes when the box is unticked, the page says when ticked,
    // word for word, and the retries that follow show no box either.
    void failureTextsOnThePage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refusedPort");
        // Three ways to fail: a refused port, an empty address, and the unspecified address.
        QTest::newRow("refused") << QStringLiteral("127.0.61.6") << true;
        QTest::newRow("no address") << QString() << false;
        QTest::newRow("unspecified address") << QStringLiteral("0.0.0.0") << false;
    }
    void failureTextsOnThePage()
    {
        QFETCH(QString, address);
        QFETCH(bool, refusedPort);
        auto form = makeWindow(address, QString());
        Station st = pick(*form, 1);
        // The empty and unspecified addresses are used without a port change.
        if (refusedPort)
            st.station->socket()->setPort(closedPort(address));

        QTest::mouseClick(st.connect, Qt::LeftButton);
        // The first attempt has the box unticked, so it fails into an information box.
        QTRY_COMPARE(m_boxes->informations.size(), 1);
        QTRY_COMPARE(st.connect->text(), kDisConnected);
        QCOMPARE(m_boxes->informations.first(),
                 QStringLiteral("Information: Failed to join network !"));
        // The expected page text is the information text followed by each error box's text, in
        // order.
        QString expected = QStringLiteral("Failed to join network !");
        for (const QString &error : std::as_const(m_boxes->errors))
            expected += u' ' + error;
        // A refused port gives no error box; the two address rows give one each.
        QCOMPARE(m_boxes->errors.size(), refusedPort ? 0 : 1);
        QVERIFY(!st.station->reconnector()->isWaiting());
        // Boxes from the unticked attempt are cleared, so later checks see only the retry phase.
        m_boxes->clear();

        // A 10 ms second makes the 2, 4 and 8 s waits 20, 40 and 80 ms.
        st.station->reconnector()->setMillisecondsPerSecond(10);
        QSignalSpy scheduled(st.station->reconnector(), &Reconnector::retryScheduled);
        QSignalSpy said(st.station, &ClockStation::stationMessage);
        st.reconnect->click();
        QTest::mouseClick(st.connect, Qt::LeftButton);
        QTRY_VERIFY(scheduled.size() >= 3);
        // Unticking stops the retries once at least three have been scheduled.
        st.reconnect->click();
        QStringList texts;
        for (const QList<QVariant> &m : said)
            texts << m.first().toString();
        const QString again = QStringLiteral(" Trying again in %1 s");
        // The first three page texts repeat the box wording, with the growing wait appended.
        QCOMPARE(texts.mid(0, 3), (QStringList{expected + again.arg(2), expected + again.arg(4),
                                               expected + again.arg(8)}));
        // The page line starts with this time text followed by two spaces.
        QVERIFY2(st.line->message().startsWith(QStringLiteral("14:05:09  ")),
                 qPrintable(st.line->message()));
        QCOMPARE(m_boxes->informations, QStringList());
        QCOMPARE(m_boxes->errors, QStringList());
    }
};

// QTEST_MAIN builds the application and runs every private slot as a case. The moc include is
// needed because the Q_OBJECT class lives in this file.
QTEST_MAIN(TestReconnect)
#include "tst_reconnect.moc"
