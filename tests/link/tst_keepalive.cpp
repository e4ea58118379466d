/*
 * Checks that enableKeepAlive sets TCP keepalive probing on a descriptor and that ClockSocket
 * applies its default probing to each connection it makes. The values are read back with
 * getsockopt using Linux options such as TCP_KEEPIDLE and TCP_USER_TIMEOUT, and the clock socket's
 * descriptor is found by scanning this process's open descriptors.
 */
#include "link/clocksocket.h"
#include "link/keepalive.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace talvent;

namespace
{

// -1 stands for a failed getsockopt, so a test comparing values fails rather than reading garbage.
int intOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, level, name, &value, &length) != 0)
        return -1;
    return value;
}

// The probing a socket descriptor carries: on, idle, interval, probes, user timeout.
QList<int> probing(int fd)
{
    return {intOption(fd, SOL_SOCKET, SO_KEEPALIVE), intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE),
            intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), intOption(fd, IPPROTO_TCP, TCP_KEEPCNT),
            intOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT)};
}

// This process's descriptor of the TCP connection whose local port is given, or -1.
int descriptorWithLocalPort(quint16 port)
{
    // ClockSocket does not expose its descriptor, so every open descriptor is tried: files fail
    // getsockname, and SO_ACCEPTCONN being 0 rules out listening sockets that share the port.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
            intOption(fd, SOL_SOCKET, SO_ACCEPTCONN) == 0)
            return fd;
    }
    return -1;
}

} // namespace

class TestKeepAlive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingsOnAConnection_data()
    {
        QTest::addColumn<int>("idle");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("probes");
        QTest::newRow("the clock's") << 10 << 5 << 3;
        QTest::newRow("other times") << 2 << 1 << 7;
    }
    void settingsOnAConnection()
    {
        QFETCH(int, idle);
        QFETCH(int, interval);
        QFETCH(int, probes);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        const int fd = int(client.socketDescriptor());
        QCOMPARE(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 0);

        // TCP_USER_TIMEOUT is expected in milliseconds as idle plus interval times probes; for 10,
        // 5 and 3 that is (10 + 5 × 3) × 1000 = 25000.
        const KeepAlive keepAlive{idle, interval, probes};
        QVERIFY(enableKeepAlive(fd, keepAlive));
        // A dead link is given up when the last probe goes unanswered, and no later.
        QCOMPARE(probing(fd),
                 (QList<int>{1, idle, interval, probes, (idle + interval * probes) * 1000}));
    }

    // -1 is no descriptor, so nothing is set and false comes back.
    void noDescriptor() { QVERIFY(!enableKeepAlive(-1)); }

    // The clock socket probes every connection it makes with the clock's settings.
    void clockSocketProbes()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        ClockSocket socket;
        socket.setHost(QStringLiteral("127.0.0.1"));
        socket.setPort(server.serverPort());
        bool connected = false;
        socket.onConnect = [&] { connected = true; };
        socket.setActive(true);
        QTRY_VERIFY(connected);
        QTRY_VERIFY(server.hasPendingConnections());
        const QTcpSocket *peer = server.nextPendingConnection();
        const int fd = descriptorWithLocalPort(peer->peerPort());
        QVERIFY(fd >= 0);
        // The defaults are 10 s idle, 5 s between probes and 3 probes, so deadAfterSeconds is 10 +
        // 5 × 3 = 25.
        QCOMPARE(probing(fd), (QList<int>{1, 10, 5, 3, 25000}));
        QCOMPARE(KeepAlive().deadAfterSeconds(), 25);
    }
};

// QTEST_MAIN builds the application object the socket's event loop needs.
QTEST_MAIN(TestKeepAlive)
#include "tst_keepalive.moc"
