/*
 * Drives ClockSocket against loopback listeners and checks, through the callbacks it raises, when
 * the socket counts as active, which bytes go out and come in, and which error kind, code and text
 * each failure gives. Each test makes a fresh socket and lets prepare attach an Events recorder to
 * its onConnect, onDisconnect, onRead and onError callbacks. prepare also points the socket at the
 * QTcpServer that init opens on a free local port. connectUp must come after prepare: it turns the
 * socket on, waits for the connect event and takes the server's end as m_peer, which the test then
 * reads, writes or closes. A RecordingSink stays installed for the whole run and keeps every error
 * notice, so tests can tell errors shown to the person from those a handler cleared.
 */
#include "core/apperror.h"
#include "core/notices.h"
#include "link/clocksocket.h"
#include "link/tcpchannel.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace talvent;
using Kind = ClockSocket::ErrorKind;

namespace
{

// Notice sink that keeps only error texts, in order, so a test can compare exactly what would have
// been shown; messages and information are dropped.
class RecordingSink : public NoticeSink
{
public:
    QStringList errors;
    void message(const QString &) override {}
    void information(const QString &, const QString &) override {}
    void error(const QString &, const QString &text) override { errors << text; }
};

// Indexes the names by the kind's integer value, so it relies on the enum's values running 0 to 5
// in this order.
QString kindName(Kind kind)
{
    static const char *const names[] = {"Lookup",  "Connect",    "Send",
                                        "Receive", "Disconnect", "General"};
    return QLatin1String(names[static_cast<int>(kind)]);
}

// What a station sees of its socket, in order.
struct Events {
    // Each callback adds one entry, so the log is the exact order of events; an error is written
    // as "error <kind> <code>" with the code as it was passed in, before clearCode can change it.
    QStringList log;
    QList<QByteArray> received;
    // When set, the handler zeroes the code it got by reference; refused checks that this
    // suppresses the notice and emptyHost checks that it suppresses the thrown AppError.
    bool clearCode = false;
    bool deactivateOnError = true; // as the station's error handler does

    void attach(ClockSocket &socket)
    {
        socket.onConnect = [this] { log << QStringLiteral("connect"); };
        socket.onDisconnect = [this] { log << QStringLiteral("disconnect"); };
        // The text is taken inside the read callback, as a station would, so received holds one
        // entry per read event.
        socket.onRead = [this, &socket] {
            log << QStringLiteral("read");
            received << socket.receiveText();
        };
        // The code arrives by reference: it is logged first, then clearCode may zero it, then
        // deactivateOnError turns the socket off from inside its own error callback.
        socket.onError = [this, &socket](Kind kind, int &code) {
            log << QStringLiteral("error %1 %2").arg(kindName(kind)).arg(code);
            if (clearCode)
                code = 0;
            if (deactivateOnError)
                socket.setActive(false);
        };
    }
};

// Listens on a port the system picks, then closes it on return, giving a port that nothing listens
// on just afterwards, so a connect to it is refused.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A listener that takes connections and never reads from them.
class DeafServer : public QTcpServer
{
public:
    // Accepted descriptors are kept open and never read, so the client's sends fill the buffers;
    // on Linux the destructor closes them, since no QTcpSocket wraps them.
    QList<qintptr> descriptors;
    ~DeafServer() override
    {
#ifdef Q_OS_LINUX
        for (const qintptr fd : descriptors)
            ::close(static_cast<int>(fd));
#endif
    }

protected:
    // Not passing the descriptor on means no pending connection is made and nothing ever reads
    // from it.
    void incomingConnection(qintptr descriptor) override
    {
        descriptors << descriptor;
    }
};

} // namespace

class TestClockSocket : public QObject
{
    Q_OBJECT
private:
    RecordingSink m_sink;
    // Recreated in init, so each test gets a new port and no pending connections left over from an
    // earlier test.
    std::unique_ptr<QTcpServer> m_server;
    // Server-side socket of the current connection; it belongs to m_server and goes away when
    // cleanup resets the server.
    QTcpSocket *m_peer = nullptr;

    // Attaches the recorder before any setting so no event is missed; tests that need another port
    // call setPort afterwards.
    void prepare(ClockSocket &socket, Events &events,
                 const QString &host = QStringLiteral("127.0.0.1"))
    {
        events.attach(socket);
        socket.setHost(host);
        socket.setPort(m_server->serverPort());
    }

    // Brings the socket up and takes the clock's end of the connection.
    void connectUp(ClockSocket &socket, Events &events)
    {
        socket.setActive(true);
        // QTRY macros keep running the event loop until the condition holds or they time out, and
        // that is what lets the asynchronous connect finish.
        QTRY_VERIFY(socket.active());
        QCOMPARE(events.log.last(), QStringLiteral("connect"));
        // The connect event can come before the server has queued the accepted connection, hence a
        // second wait.
        QTRY_VERIFY(m_server->hasPendingConnections());
        m_peer = m_server->nextPendingConnection();
    }

private Q_SLOTS:
    // The sink is global, so it is installed once for the run and removed before this object goes
    // away.
    void initTestCase() { setNoticeSink(&m_sink); }
    void cleanupTestCase() { setNoticeSink(nullptr); }
    void init()
    {
        m_sink.errors.clear();
        m_peer = nullptr;
        m_server = std::make_unique<QTcpServer>();
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    }
    void cleanup() { m_server.reset(); }

    // An unconfigured socket uses port 2000 and a 20000 ms connect timeout, is inactive, receives
    // nothing, and a send writes nothing and returns 0.
    void defaults()
    {
        ClockSocket socket;
        QCOMPARE(socket.port(), quint16(2000));
        QCOMPARE(socket.connectTimeoutMs(), 20000);
        QVERIFY(!socket.active());
        QVERIFY(socket.receiveText().isEmpty());
        QCOMPARE(socket.sendText("714:05:09|"), 0);
    }

    // setActive(true) only starts an attempt and active becomes true on the connect event. A
    // second setActive(true) while connected raises nothing, and setActive(false) raises
    // disconnect and closes the peer's end. A repeated false does nothing.
    void activeFollowsConnectionEvents()
    {
        ClockSocket socket;
        Events events;
        prepare(socket, events);

        socket.setActive(true);
        QVERIFY(!socket.active()); // only the connect event sets it
        QVERIFY(events.log.isEmpty());
        QCOMPARE(socket.sendText("x"), 0);
        socket.setActive(false); // an attempt under way cannot be cancelled
        QVERIFY(events.log.isEmpty());

        QTRY_COMPARE(events.log, QStringList{"connect"});
        QVERIFY(socket.active());
        QTRY_VERIFY(m_server->hasPendingConnections());
        QTcpSocket *peer = m_server->nextPendingConnection();

        socket.setActive(true);
        QCOMPARE(events.log, QStringList{"connect"});

        socket.setActive(false);
        QCOMPARE(events.log, (QStringList{"connect", "disconnect"})); // raised before returning
        QVERIFY(!socket.active());
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);

        socket.setActive(false);
        QCOMPARE(events.log.size(), 2);
        QVERIFY(m_sink.errors.isEmpty());
    }

    // Covers both a numeric address and a name that needs a lookup.
    void reachableHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("dotted address") << "127.0.0.1";
        QTest::newRow("host name") << "localhost";
    }
    void reachableHosts()
    {
        QFETCH(QString, host);
        ClockSocket socket;
        Events events;
        prepare(socket, events, host);
        connectUp(socket, events);
        QCOMPARE(events.log, QStringList{"connect"});
        QVERIFY(m_sink.errors.isEmpty());
    }

    // sendText returns the number of bytes written, 10 for this ten-character text, and two sends
    // arrive joined in order with nothing added between them.
    void sendTextWritesExactBytes()
    {
        ClockSocket socket;
        Events events;
        prepare(socket, events);
        connectUp(socket, events);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(socket.sendText("714:05:09|"), 10);
        QCOMPARE(socket.sendText("714:05:09|"), 10);
        QByteArray got;
        // Reads are added up until all 20 bytes are in, since TCP may deliver them in several
        // pieces.
        QTRY_VERIFY((got += m_peer->readAll()).size() >= 20);
        QCOMPARE(got, QByteArray("714:05:09|714:05:09|"));
    }

    // The module reset goes out and the connection closes at once after it.
    void textsSentBeforeClosingArrive()
    {
        ClockSocket socket;
        Events events;
        prepare(socket, events);
        connectUp(socket, events);
        if (QTest::currentTestFailed())
            return;

        // The peer's end is read only after it has seen the close, so "8|8|" shows that both texts
        // went out before the disconnect; the send after deactivation writes 0.
        socket.sendText("8|");
        socket.sendText("8|");
        socket.setActive(false);
        QCOMPARE(socket.sendText("8|"), 0);
        QByteArray got;
        QTRY_COMPARE(m_peer->state(), QAbstractSocket::UnconnectedState);
        got += m_peer->readAll();
        QCOMPARE(got, QByteArray("8|8|"));
    }

    // A read event gives the first 256 bytes of what is waiting and drops the remaining 44, so the
    // next read yields only the new text.
    void receiveTextKeepsFirstBytesAndDrainsTheRest()
    {
        ClockSocket socket;
        Events events;
        prepare(socket, events);
        connectUp(socket, events);
        if (QTest::currentTestFailed())
            return;

        m_peer->write(QByteArray(256, 'a') + QByteArray(44, 'b'));
        QTRY_COMPARE(events.received.size(), 1);
        QCOMPARE(events.received.at(0), QByteArray(256, 'a'));

        m_peer->write("23.5 48");
        QTRY_COMPARE(events.received.size(), 2);
        QCOMPARE(events.received.at(1), QByteArray("23.5 48")); // no "b" left behind
    }

    // An orderly close by the peer gives read, then disconnect, with no error event, no notice and
    // an empty lastErrorText; the socket is inactive and refuses sends until it is turned on
    // again.
    void clockClosingIsNoError()
    {
        ClockSocket socket;
        Events events;
        prepare(socket, events);
        connectUp(socket, events);
        if (QTest::currentTestFailed())
            return;

        m_peer->write("23.5 48");
        m_peer->disconnectFromHost();
        QTRY_COMPARE(events.log, (QStringList{"connect", "read", "disconnect"}));
        QCOMPARE(events.received, QList<QByteArray>{"23.5 48"});
        QVERIFY(!socket.active());
        QVERIFY(m_sink.errors.isEmpty());
        QVERIFY(socket.lastErrorText().isEmpty());
        QCOMPARE(socket.sendText("714:05:09|"), 0);

        // One press reconnects.
        socket.setActive(true);
        // Four entries: connect, read, disconnect and the new connect.
        QTRY_COMPARE(events.log.size(), 4);
        QCOMPARE(events.log.last(), QStringLiteral("connect"));
    }

    void clockResetting_data()
    {
        QTest::addColumn<bool>("deactivateOnError");
        QTest::newRow("handler closes the socket") << true;
        QTest::newRow("handler leaves it") << false;
    }
    // An abortive close must give a Disconnect error with code 10054, then disconnect, whether the
    // handler turns the socket off itself or not; the notice ends with a period that lastErrorText
    // lacks.
    void clockResetting()
    {
#ifndef Q_OS_LINUX
        QSKIP("telling a reset from a close needs the Linux connection state");
#else
        QFETCH(bool, deactivateOnError);
        ClockSocket socket;
        Events events;
        events.deactivateOnError = deactivateOnError;
        prepare(socket, events);
        connectUp(socket, events);
        if (QTest::currentTestFailed())
            return;

        // SO_LINGER on with a zero timeout makes close send a reset instead of an orderly
        // shutdown.
        const linger abortive{1, 0};
        QCOMPARE(::setsockopt(static_cast<int>(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                              &abortive, sizeof abortive),
                 0);
        m_peer->abort();
        QTRY_COMPARE(events.log, (QStringList{"connect", "error Disconnect 10054", "disconnect"}));
        QVERIFY(!socket.active());
        QCOMPARE(m_sink.errors, QStringList{"Asynchronous socket error 10054."});
        QCOMPARE(socket.lastErrorText(), QStringLiteral("Asynchronous socket error 10054"));
#endif
    }

    void refused_data()
    {
        QTest::addColumn<bool>("clearCode");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("code cleared") << true << QStringList();
        QTest::newRow("code kept") << false << QStringList{"Asynchronous socket error 10061."};
    }
    // A connect to a port with no listener gives a Connect error with code 10061 through the event
    // loop, not inside setActive; when the handler zeroes the code no notice is shown, and the
    // socket is left inactive.
    void refused()
    {
        QFETCH(bool, clearCode);
        QFETCH(QStringList, shown);
        const quint16 port = freePort();
        ClockSocket socket;
        Events events;
        events.clearCode = clearCode;
        prepare(socket, events);
        socket.setPort(port);

        socket.setActive(true);
        QVERIFY(events.log.isEmpty());
        QTRY_COMPARE(events.log, QStringList{"error Connect 10061"});
        QCOMPARE(m_sink.errors, shown);
        QVERIFY(!socket.active());

        // The failed attempt leaves nothing behind: the next one connects.
        QTcpServer clock;
        // Listening on the same port now lets the retry succeed.
        QVERIFY(clock.listen(QHostAddress::LocalHost, port));
        socket.setActive(true);
        QTRY_COMPARE(events.log.size(), 2);
        QCOMPARE(events.log.last(), QStringLiteral("connect"));
    }

    // With a 300 ms connect timeout the hung attempt ends in a Connect error with code 10060; the
    // elapsed time must be at least 250 ms to allow for timer slack.
    void attemptTimesOut()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a listener whose queue is full");
#else
        // A listener with a full queue drops further handshakes, so attempts hang.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Backlog 0: the filler's connection takes the only slot, so the clock socket's handshake
        // is never completed and its own timeout has to end it.
        QCOMPARE(::listen(listener, 0), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        // bind used port 0, so the port the kernel chose is read back with getsockname.
        const quint16 port = ntohs(address.sin_port);
        QTcpSocket filler;
        filler.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(filler.waitForConnected(5000));

        ClockSocket socket;
        Events events;
        prepare(socket, events);
        socket.setPort(port);
        socket.setConnectTimeoutMs(300);
        QElapsedTimer elapsed;
        elapsed.start();
        socket.setActive(true);
        QTRY_COMPARE(events.log, QStringList{"error Connect 10060"});
        QVERIFY(elapsed.elapsed() >= 250);
        QCOMPARE(m_sink.errors, QStringList{"Asynchronous socket error 10060."});
        QVERIFY(!socket.active());
        ::close(listener);
#endif
    }

    // Each row gives the state before setHost, the new host, the AppError text expected (empty for
    // none) and the host afterwards. Only a connected socket refuses another host; a change in
    // letter case alone is accepted but keeps the old spelling.
    void hostChange_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("newHost");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("hostAfter");
        const QString refused = QStringLiteral("Can't change value while socket is active");
        QTest::newRow("inactive") << "inactive"
                                  << "127.0.0.2"
                                  << ""
                                  << "127.0.0.2";
        QTest::newRow("attempt under way") << "attempting"
                                           << "127.0.0.2"
                                           << ""
                                           << "127.0.0.2";
        QTest::newRow("active, same host") << "active"
                                           << "localhost"
                                           << ""
                                           << "localhost";
        QTest::newRow("active, other case") << "active"
                                            << "LocalHost"
                                            << ""
                                            << "localhost";
        QTest::newRow("active, other host") << "active"
                                            << "127.0.0.2" << refused << "localhost";
        QTest::newRow("closed by the clock") << "closed"
                                             << "127.0.0.2"
                                             << ""
                                             << "127.0.0.2";
    }
    void hostChange()
    {
        QFETCH(QString, state);
        QFETCH(QString, newHost);
        QFETCH(QString, error);
        QFETCH(QString, hostAfter);
        ClockSocket socket;
        Events events;
        prepare(socket, events, QStringLiteral("localhost"));
        // setActive(true) returns before the connect, so setHost runs while the attempt is still
        // under way.
        if (state == u"attempting") {
            socket.setActive(true);
        } else if (state != u"inactive") {
            connectUp(socket, events);
            if (QTest::currentTestFailed())
                return;
            if (state == u"closed") {
                m_peer->disconnectFromHost();
                QTRY_VERIFY(!socket.active());
            }
        }

        QString thrown;
        try {
            socket.setHost(newHost);
        } catch (const AppError &e) {
            thrown = e.message();
        }
        QCOMPARE(thrown, error);
        QCOMPARE(socket.host(), hostAfter);
        if (state == u"attempting") // the attempt keeps the address it started with
            QTRY_COMPARE(events.log, QStringList{"connect"});
    }

    void emptyHost_data()
    {
        QTest::addColumn<bool>("clearCode");
        QTest::addColumn<QString>("thrown");
        QTest::newRow("code kept") << false << "No address specified";
        QTest::newRow("code cleared") << true << "";
    }
    // An empty host fails inside setActive: the handler sees Connect 1110 during the call, and
    // unless it zeroes the code setActive throws "No address specified"; no notice is raised
    // either way.
    void emptyHost()
    {
        QFETCH(bool, clearCode);
        QFETCH(QString, thrown);
        ClockSocket socket;
        Events events;
        events.clearCode = clearCode;
        prepare(socket, events, QString());

        QString caught;
        try {
            socket.setActive(true);
        } catch (const AppError &e) {
            caught = e.message();
        }
        QCOMPARE(events.log, QStringList{"error Connect 1110"}); // inside the call
        QCOMPARE(caught, thrown);
        QVERIFY(!socket.active());
        QVERIFY(m_sink.errors.isEmpty()); // the caller's guard shows it

        // A real host afterwards connects, so the failed call left nothing behind.
        socket.setHost(QStringLiteral("127.0.0.1"));
        socket.setActive(true);
        QTRY_COMPARE(events.log.size(), 2);
        QCOMPARE(events.log.last(), QStringLiteral("connect"));
    }

    // A name under the reserved .invalid domain cannot resolve; the Lookup error with code 11001
    // comes only after setActive has returned.
    void lookupFails()
    {
        ClockSocket socket;
        Events events;
        prepare(socket, events, QStringLiteral("no-such-clock.invalid"));
        socket.setActive(true);
        QVERIFY(events.log.isEmpty());
        QTRY_COMPARE(events.log, QStringList{"error Lookup 11001"});
        QCOMPARE(m_sink.errors,
                 QStringList{"Windows socket error: No such host is known (11001), on API "
                             "'ASync Lookup'"});
        QVERIFY(!socket.active());
    }

    void addressRejectedOutright_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("broadcast") << "255.255.255.255";
        QTest::newRow("multicast") << "224.0.0.1";
        // The first-run address: on Linux a connect to it would reach this machine.
        QTest::newRow("unspecified") << "0.0.0.0";
        QTest::newRow("unspecified IPv6") << "::";
    }
    // Broadcast, multicast and unspecified addresses each end in a Connect error with code 10049
    // and the matching notice, raised after setActive returns, leaving the socket inactive.
    void addressRejectedOutright()
    {
        QFETCH(QString, host);
        ClockSocket socket;
        Events events;
        prepare(socket, events, host);
        socket.setActive(true);
        QVERIFY(events.log.isEmpty());
        QTRY_COMPARE(events.log, QStringList{"error Connect 10049"});
        QCOMPARE(m_sink.errors,
                 QStringList{"Windows socket error: The requested address is not valid in its "
                             "context (10049), on API 'connect'"});
        QVERIFY(!socket.active());
    }

    // Against a peer that never reads, each 1024-byte send must return within a second and the
    // bytes the socket holds must stay within the bound; once it is full sendText returns 0
    // instead of queueing. The loop stops after 50 refused sends or 100000 tries, and the
    // connection stays active with no error.
    void peerThatNeverReadsBoundsWhatIsHeld()
    {
        DeafServer clock;
        QVERIFY(clock.listen(QHostAddress::LocalHost, 0));
        ClockSocket socket;
        Events events;
        events.attach(socket);
        socket.setHost(QStringLiteral("127.0.0.1"));
        socket.setPort(clock.serverPort());
        socket.setActive(true);
        QTRY_VERIFY(socket.active());

        const QByteArray text(1024, 'x');
        // The check allows one text beyond MaxPendingBytes, so a text accepted while just below
        // the limit can take the total past it.
        const qint64 bound = ClockSocket::MaxPendingBytes + text.size();
        int dropped = 0;
        for (int i = 0; i < 100000 && dropped < 50; ++i) {
            QElapsedTimer call;
            call.start();
            if (socket.sendText(text) == 0)
                ++dropped;
            QVERIFY(call.elapsed() < 1000);
            QVERIFY(socket.bytesPending() <= bound);
            // Running the event loop between sends lets the socket pass bytes to the kernel, so
            // refusals come from the peer not reading and not from a stalled loop.
            QCoreApplication::processEvents();
        }
        QCOMPARE(dropped, 50);
        QVERIFY(socket.active());
        QVERIFY(m_sink.errors.isEmpty());
    }

    // Destroying a connected socket closes the connection without raising disconnect or any other
    // callback.
    void destroyedSocketRaisesNothing()
    {
        auto socket = std::make_unique<ClockSocket>();
        Events events;
        prepare(*socket, events);
        connectUp(*socket, events);
        if (QTest::currentTestFailed())
            return;
        socket.reset();
        QCOMPARE(events.log, QStringList{"connect"});
        QTRY_COMPARE(m_peer->state(), QAbstractSocket::UnconnectedState);
    }

    // The network side is a library loaded on the first attempt; one that cannot be loaded
    // gives its reason instead of entry points.
    void networkLibraryLoads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loads");
        // The module path defined at compile time, expected to load and give both entry points.
        QTest::newRow("built one") << QStringLiteral(TALVENT_NETWORK_MODULE) << true;
        QTest::newRow("missing file")
            << QStringLiteral("/nonexistent/libtalvent_network.so") << false;
    }
    // loadNetworkApi gives either the entry points or a failure text, never both, and a failure
    // text names the file it tried.
    void networkLibraryLoads()
    {
        QFETCH(QString, file);
        QFETCH(bool, loads);
        QString failure;
        const NetworkApi *api = loadNetworkApi(file, &failure);
        QCOMPARE(api != nullptr, loads);
        QCOMPARE(failure.isEmpty(), loads);
        if (api) {
            QVERIFY(api->lookUp);
            QVERIFY(api->createChannel);
        } else {
            QVERIFY2(failure.contains(QStringLiteral("/nonexistent/libtalvent_network.so")),
                     qPrintable(failure));
        }
    }
};

// No GUI application object is made; the socket needs only an event loop.
QTEST_GUILESS_MAIN(TestClockSocket)
#include "tst_clocksocket.moc"
