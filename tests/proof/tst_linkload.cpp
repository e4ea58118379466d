// Clocks that misbehave under load: one floods readings as fast as the connection takes them,
// one accepts the connection and never reads. The station keeps ticking once a second, holds
// no more than its caps and shows the latest reading once the flood ends.

#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "link/clocksocket.h"
#include "widgets/vrmeter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace talvent;

namespace
{

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Bytes the kernel holds for a socket: unread (FIONREAD) or sent and not yet taken (SIOCOUTQ).
int kernelQueue(qintptr fd, unsigned long request)
{
    int n = -1;
    return ::ioctl(int(fd), request, &n) == 0 ? n : -1;
}

// The flooding clock's side, living in a thread of its own like a separate device.
class Flooder : public QObject
{
public:
    void listen(const QHostAddress &address)
    {
        m_server = new QTcpServer(this);
        m_server->listen(address, 0);
        port = m_server->serverPort();
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server->nextPendingConnection();
            connect(m_peer, &QTcpSocket::bytesWritten, this, [this] { topUp(); });
            topUp();
        });
    }
    void stop() { flooding = false; }
    // Everything written has been taken by the station's end.
    bool drained() const
    {
        return m_peer && m_peer->bytesToWrite() == 0 &&
               kernelQueue(m_peer->socketDescriptor(), SIOCOUTQ) == 0;
    }
    void send(const QByteArray &text)
    {
        m_peer->write(text);
        m_peer->flush();
    }

    quint16 port = 0;
    std::atomic<bool> flooding{true};
    std::atomic<qint64> written{0};

private:
    void topUp()
    {
        while (flooding && m_peer->state() == QAbstractSocket::ConnectedState &&
               m_peer->bytesToWrite() < 64 * 1024) {
            m_peer->write("23.5 48");
            written += 7;
        }
    }
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_peer = nullptr;
};

class FloodClock
{
public:
    explicit FloodClock(const QHostAddress &address)
    {
        m_thread.start();
        m_flooder->moveToThread(&m_thread);
        call([&] { m_flooder->listen(address); });
    }
    ~FloodClock()
    {
        // Deleted in its own thread before that thread stops: a deleteLater queued behind the
        // quit could be dropped, leaking the server and its connection.
        call([this] { delete m_flooder; });
        m_thread.quit();
        m_thread.wait();
    }
    template <typename F> void call(F f)
    {
        QMetaObject::invokeMethod(m_flooder, f, Qt::BlockingQueuedConnection);
    }
    bool drained()
    {
        bool done = false;
        call([&] { done = m_flooder->drained(); });
        return done;
    }
    Flooder *flooder() const { return m_flooder; }

private:
    QThread m_thread;
    Flooder *m_flooder = new Flooder;
};

// A clock whose connection the kernel accepts and nobody ever reads, with a small window.
class DeafClock
{
public:
    DeafClock()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.42", &a.sin_addr);
        socklen_t length = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), length) == 0 && ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~DeafClock() { ::close(m_fd); }
    quint16 port = 0;

private:
    int m_fd = -1;
};

QTcpSocket *connection(ClockStation *station)
{
    return station->socket()->findChild<QTcpSocket *>();
}

} // namespace

class TestLinkLoad : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    std::unique_ptr<test::RecordingNotices> m_boxes;
    std::unique_ptr<test::SteppedClock> m_clock;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }
    void init()
    {
        m_boxes = std::make_unique<test::RecordingNotices>();
        // A fixed time of day: no hourly command competes with the load.
        m_clock =
            std::make_unique<test::SteppedClock>(QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9)));
    }
    void cleanup()
    {
        m_clock.reset();
        m_boxes.reset();
    }

    void floodingClock()
    {
        FloodClock clock(QHostAddress(QStringLiteral("127.0.0.41")));
        test::seedSettings(QStringLiteral("127.0.0.41"), QStringLiteral("127.0.0.2"));
        TForm10 form;
        ClockStation *station = form.station(1);
        const auto &c = station->controls();
        station->socket()->setPort(clock.flooder()->port);

        QElapsedTimer since;
        since.start();
        QList<qint64> ticks;
        connect(station->tickTimer(), &QTimer::timeout, this, [&] { ticks << since.elapsed(); });
        station->connectToggle();
        QTRY_COMPARE(station->connectionState(), QStringLiteral("Connected"));
        QTcpSocket *link = connection(station);
        QVERIFY(link);
        int reads = 0;
        connect(link, &QTcpSocket::readyRead, this, [&] { ++reads; });
        QTRY_COMPARE(c.temperatureText->text(), QStringLiteral("23,5"));

        // Memory after the first second of the flood, when every buffer has been made.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 1, 3000);
        const qint64 before = residentBytes();
        const qint64 writtenBefore = clock.flooder()->written;
        const int ticksBefore = int(ticks.size());
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= ticksBefore + 4, 8000);
        const qint64 after = residentBytes();
        const qint64 flooded = clock.flooder()->written - writtenBefore;

        qint64 longest = 0;
        for (qsizetype i = ticksBefore; i < ticks.size(); ++i)
            longest = std::max(longest, ticks.at(i) - ticks.at(i - 1));
        const qint64 span = ticks.last() - ticks.at(ticksBefore - 1);
        qInfo("flood: %.1f MB in %.1f s through %d reads; ticks %lld ms apart at most; "
              "resident memory %+.2f MB",
              double(flooded) / 1e6, double(span) / 1e3, reads, longest,
              double(after - before) / 1e6);
        QVERIFY2(flooded > 1'000'000, "the clock did not flood");
        QVERIFY(reads > 100);
        QVERIFY2(longest <= 1500, "the tick was held up by the flood");
        QVERIFY(span >= 3500 && span <= 5500);
        // Under AddressSanitizer freed memory waits in its quarantine: resident size says nothing.
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(after - before <= 8 * 1024 * 1024, "memory grew under the flood");
#endif

        // The flood stops; once the station has taken everything, the latest reading shows.
        clock.call([&] { clock.flooder()->stop(); });
        QTRY_VERIFY_WITH_TIMEOUT(clock.drained(), 10000);
        QTRY_VERIFY(link->bytesAvailable() == 0 &&
                    kernelQueue(link->socketDescriptor(), FIONREAD) == 0);
        clock.call([&] { clock.flooder()->send("31.7 66"); });
        QTRY_COMPARE(c.temperatureText->text(), QStringLiteral("31,7"));
        QCOMPARE(c.humidityText->text(), QStringLiteral("66"));
        QCOMPARE(c.temperatureMeter->position(), 31);
        QCOMPARE(c.humidityMeter->position(), 66);
        QCOMPARE(station->connectionState(), QStringLiteral("Connected"));
        QVERIFY(m_boxes->errors.isEmpty());
        QVERIFY(m_boxes->informations.isEmpty());
    }

    void clockThatNeverReads()
    {
        DeafClock clock;
        QVERIFY(clock.port != 0);
        test::seedSettings(QStringLiteral("127.0.0.42"), QStringLiteral("127.0.0.2"));
        TForm10 form;
        ClockStation *station = form.station(1);
        station->socket()->setPort(clock.port);
        station->connectToggle();
        QTRY_COMPARE(station->connectionState(), QStringLiteral("Connected"));
        QTcpSocket *link = connection(station);
        QVERIFY(link);
        link->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);

        // "Time set" pressed again and again: two commands each, none of them ever taken.
        QElapsedTimer run;
        run.start();
        qint64 most = 0;
        int presses = 0;
        int ticks = 0;
        connect(station->tickTimer(), &QTimer::timeout, this, [&] { ++ticks; });
        while (presses < 100000 && run.elapsed() < 15000 &&
               (most < ClockSocket::MaxPendingBytes - 64 || presses % 1000 != 0)) {
            QElapsedTimer press;
            press.start();
            form.TimeSetClick();
            ++presses;
            QVERIFY2(press.elapsed() < 100, "a send blocked");
            const qint64 pending = station->socket()->bytesPending();
            QVERIFY2(pending <= ClockSocket::MaxPendingBytes,
                     qPrintable(QStringLiteral("%1 bytes held").arg(pending)));
            most = std::max(most, pending);
            if (presses % 50 == 0)
                QCoreApplication::processEvents();
        }
        qInfo("never-reading clock: %d presses in %lld ms, at most %lld bytes held", presses,
              run.elapsed(), most);
        QVERIFY2(most >= ClockSocket::MaxPendingBytes - 64, "the cap was never reached");
        // The station stays live: its tick goes on and it still closes on request.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, 3000);
        QCOMPARE(station->connectionState(), QStringLiteral("Connected"));
        station->connectToggle();
        QCOMPARE(station->connectionState(), QStringLiteral("DisConnected"));
        QVERIFY(m_boxes->errors.isEmpty());
    }
};

QTEST_MAIN(TestLinkLoad)
#include "tst_linkload.moc"
