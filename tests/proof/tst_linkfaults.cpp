// One station's link fails in each way a network can fail it, while the other station stays
// connected to a clock that keeps sending readings: the failing station ends in its state with
// its message, and the other one sees none of it.

#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace talvent;

namespace
{

enum class Fault { ClockKilled, Refused, Unreachable, Unresolvable };

// A free port on the given loopback address, for a clock started as another process.
quint16 freePort(const QHostAddress &address)
{
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

// The simulated clock as a child process, with what it printed.
class SimulatedClock
{
public:
    QProcess process;
    QByteArray out;
    QByteArray err;
    quint16 port = 0;

    explicit SimulatedClock(const QHostAddress &address)
    {
        port = freePort(address);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        process.start(QStringLiteral(CLOCKSIM_PATH),
                      {QStringLiteral("--address"), address.toString(), QStringLiteral("--port"),
                       QString::number(port), QStringLiteral("--interval-ms"),
                       QStringLiteral("100")});
    }
    ~SimulatedClock()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

// A listener whose one-place queue is taken, so the kernel drops every further handshake and
// an attempt hangs until it times out: an unreachable clock, on a loopback address.
class FullListener
{
public:
    explicit FullListener(const char *address)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t length = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), length) != 0 ||
            ::listen(m_fd, 0) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length))
            return;
        port = ntohs(a.sin_port);
        m_filler.connectToHost(QHostAddress(QString::fromLatin1(address)), port);
        full = m_filler.waitForConnected(5000);
    }
    ~FullListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    quint16 port = 0;
    bool full = false;

private:
    int m_fd = -1;
    QTcpSocket m_filler;
};

// What the other station shows, watched every few milliseconds while the fault happens.
class Watch : public QObject
{
public:
    explicit Watch(ClockStation *station) : m_station(station)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(5);
    }
    QStringList deviations;

private:
    void look()
    {
        const auto &c = m_station->controls();
        if (m_station->connectionState() != QStringLiteral("Connected"))
            deviations << QStringLiteral("state ") + m_station->connectionState();
        if (!m_station->tickTimer()->isActive())
            deviations << QStringLiteral("tick stopped");
        if (!c.resetButton->isEnabled())
            deviations << QStringLiteral("reset disabled");
        if (!m_station->socket()->active())
            deviations << QStringLiteral("socket inactive");
    }
    ClockStation *m_station;
    QTimer m_timer;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestLinkFaults : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }

    void faultTouchesOnlyItsStation_data()
    {
        QTest::addColumn<int>("faulty");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("informations");
        QTest::addColumn<QStringList>("errors");
        const QStringList failed{QStringLiteral("Information: Failed to join network !")};
        // A clock that goes away closes its end: shown as disconnected, without a box.
        QTest::newRow("clock killed mid-connection")
            << 1 << Fault::ClockKilled << QStringList() << QStringList();
        QTest::newRow("refused") << 2 << Fault::Refused << failed << QStringList();
        // The attempt's time-out is cleared like a refusal: the notice only.
        QTest::newRow("unreachable (full listener, attempt times out)")
            << 1 << Fault::Unreachable << failed << QStringList();
        QTest::newRow("unresolvable name")
            << 2 << Fault::Unresolvable << failed
            << QStringList{QStringLiteral(
                   "Windows socket error: No such host is known (11001), on API 'ASync Lookup'")};
    }
    void faultTouchesOnlyItsStation()
    {
        QFETCH(int, faulty);
        QFETCH(Fault, fault);
        QFETCH(QStringList, informations);
        QFETCH(QStringList, errors);
        const int good = 3 - faulty;
        test::RecordingNotices boxes;
        // A fixed time of day: no hourly command goes to either clock during the test.
        test::SteppedClock clock(QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9)));

        test::LoopbackClock goodClock(QStringLiteral("127.0.0.31"));
        QVERIFY(goodClock.listening());
        const QHostAddress faultyAddress(QStringLiteral("127.0.0.32"));
        std::unique_ptr<SimulatedClock> sim;
        std::unique_ptr<FullListener> full;
        QString faultyHost = faultyAddress.toString();
        quint16 faultyPort = 0;
        switch (fault) {
        case Fault::ClockKilled:
            sim = std::make_unique<SimulatedClock>(faultyAddress);
            QTRY_VERIFY(sim->err.contains("listening"));
            faultyPort = sim->port;
            break;
        case Fault::Refused:
            faultyPort = freePort(faultyAddress);
            break;
        case Fault::Unreachable:
            full = std::make_unique<FullListener>("127.0.0.32");
            QVERIFY(full->full);
            faultyPort = full->port;
            break;
        case Fault::Unresolvable:
            faultyHost = QStringLiteral("no-such-clock.invalid");
            break;
        }

        test::seedSettings(faulty == 1 ? faultyHost : goodClock.address(),
                           faulty == 2 ? faultyHost : goodClock.address());
        TForm10 form;
        ClockStation *bad = form.station(faulty);
        ClockStation *ok = form.station(good);
        ok->socket()->setPort(goodClock.port());
        bad->socket()->setPort(faultyPort);
        bad->socket()->setConnectTimeoutMs(1500);

        ok->connectToggle();
        QTRY_COMPARE(ok->connectionState(), QStringLiteral("Connected"));
        goodClock.send("23.5 48");
        QTRY_COMPARE(ok->controls().temperatureText->text(), QStringLiteral("23,5"));

        Watch watch(ok);
        bad->connectToggle();
        if (fault == Fault::ClockKilled) {
            QTRY_COMPARE(bad->connectionState(), QStringLiteral("Connected"));
            // Both brightness commands were read, so the clock dies with nothing unread.
            QTRY_COMPARE(sim->out.count('\n'), 2);
            sim->process.kill();
            QVERIFY(sim->process.waitForFinished(5000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(bad->connectionState(), QStringLiteral("DisConnected"), 10000);
        QTRY_COMPARE(boxes.informations, informations);
        QTRY_COMPARE(boxes.errors, errors);
        QVERIFY(!bad->controls().resetButton->isEnabled());
        QVERIFY(!bad->socket()->active());
        QVERIFY(bad->tickTimer()->isActive()); // a failed link leaves the tick running

        // The other station was connected, ticking and reading throughout, and still reads.
        goodClock.send("24.6 51");
        QTRY_COMPARE(ok->controls().temperatureText->text(), QStringLiteral("24,6"));
        QCOMPARE(ok->controls().humidityText->text(), QStringLiteral("51"));
        QVERIFY2(watch.deviations.isEmpty(), qPrintable(watch.deviations.join(u", ")));
        QCOMPARE(ok->connectionState(), QStringLiteral("Connected"));

        // One press reconnects the failed station once its clock is back.
        test::LoopbackClock back(QStringLiteral("127.0.0.33"));
        bad->restoreIpAddress(back.address());
        bad->socket()->setPort(back.port());
        bad->connectToggle();
        QTRY_COMPARE(bad->connectionState(), QStringLiteral("Connected"));
        QTRY_VERIFY(back.hasPeer());
        QCOMPARE(boxes.informations, informations);
        QCOMPARE(boxes.errors, errors);
    }
};

namespace
{

// The threads this process runs now.
int runningThreads()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return int(std::distance(begin(tasks), end(tasks)));
}

} // namespace

int main(int argc, char *argv[])
{
    const int threadsAtStart = runningThreads();
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TestLinkFaults test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    // Qt's host lookup thread is stopped with the application but frees its thread data only as
    // it exits; the leak check at exit must not catch it on the way out.
    for (int i = 0; i < 5000 && runningThreads() > threadsAtStart; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
}

#include "tst_linkfaults.moc"
