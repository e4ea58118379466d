/*
 * Runs the clock simulator at CLOCKSIM_PATH as a child process and talks to it over TCP the way
 * the program does. Sim picks a free port on a loopback address, passes both on the command line,
 * and gathers the child's stdout and stderr as they arrive. Each test waits for "listening" or
 * "refusing" on stderr before connecting, because the child binds the port only after it has
 * started. The checks cover the streamed readings, the line the child prints for each received
 * command, and the flags that make it cycle texts, ramp, flood, refuse or close connections.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace
{

// A free port on the given loopback address.
quint16 freePort(const QHostAddress &address)
{
    // Listening on port 0 lets the system choose a port. It is read back and freed again when
    // probe goes out of scope, so the child can bind it.
    QTcpServer probe;
    probe.listen(address, 0);
    return probe.serverPort();
}

// The simulated clock as a child process, with what it has printed so far.
class Sim
{
public:
    QProcess process;
    QByteArray out;
    QByteArray err;
    QHostAddress address{QStringLiteral("127.0.0.7")};
    quint16 port = 0;

    explicit Sim(QStringList arguments)
    {
        port = freePort(address);
        // The output handlers are connected before start so that nothing printed early is lost.
        // Each read empties the pipe, so everything is appended to out and err.
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
        // The address and port go after the caller's arguments, and port must already be chosen
        // here.
        arguments << QStringLiteral("--address") << address.toString() << QStringLiteral("--port")
                  << QString::number(port);
        process.start(QStringLiteral(CLOCKSIM_PATH), arguments);
    }
    ~Sim()
    {
        // kill followed by a bounded wait keeps the child from outliving the test, even a test
        // that fails halfway.
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

class TestClockSim : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readingsAndCommands()
    {
        Sim sim({QStringLiteral("--interval-ms"), QStringLiteral("50")});
        QTRY_VERIFY(sim.err.contains("listening"));

        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
        QByteArray readings;
        // 14 bytes make two readings. The pattern expects each one as two digits, a point, a
        // digit, a blank and two digits, seven characters with no separator between readings.
        QTRY_VERIFY((readings += program.readAll()).size() >= 14);
        const QRegularExpression shape(QStringLiteral("^(\\d\\d\\.\\d \\d\\d){2}"));
        QVERIFY2(shape.match(QString::fromLatin1(readings)).hasMatch(), readings.constData());

        // Two commands arrive in one write. The child prints one described line per command and
        // closes the connection on the reset. Its stdout may arrive after the disconnect, hence
        // the wait for the reset line before comparing the whole output.
        program.write("714:05:09|8|");
        QTRY_COMPARE(program.state(), QAbstractSocket::UnconnectedState); // closed on the reset
        QTRY_VERIFY(sim.out.contains("reset module\n"));
        QCOMPARE(sim.out, QByteArray("set time 14:05:09\nreset module\n"));
    }

    void commandSplitAcrossWrites()
    {
        Sim sim({});
        QTRY_VERIFY(sim.err.contains("listening"));
        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
        // waitForBytesWritten pushes the first half out before the second is written, so the child
        // must keep an unfinished command until its '|' arrives.
        program.write("714:05:09010");
        QVERIFY(program.waitForBytesWritten(5000));
        program.write("090121**|912*3*5*|");
        QTRY_VERIFY(sim.out.count('\n') >= 2);
        QCOMPARE(sim.out, QByteArray("set time 14:05:09, display cycle every 10 s with date "
                                     "09.01.21\ncalibrate 12/3/5\n"));
    }

    void chosenReadings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("start");
        // The --text values are sent in turn and start over after the last one. --malformed starts
        // with "9.8 45", one character shorter than the usual shape.
        QTest::newRow("texts cycled") << QStringList{"--text", "11.1 11", "--text", "22.2 22"}
                                      << QByteArray("11.1 1122.2 2211.1 11");
        QTest::newRow("hello") << QStringList{"--hello"} << QByteArray("*HELLO*HELLO");
        QTest::newRow("malformed") << QStringList{"--malformed"} << QByteArray("9.8 45");
    }
    void chosenReadings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, start);
        Sim sim(arguments << QStringLiteral("--interval-ms") << QStringLiteral("20"));
        QTRY_VERIFY(sim.err.contains("listening"));
        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
        QByteArray readings;
        QTRY_VERIFY((readings += program.readAll()).size() >= start.size());
        QVERIFY2(readings.startsWith(start), readings.constData());
    }

    // Up to TO and back down to FROM by STEP, over and over, whichever way round they are given.
    void ramp_data()
    {
        QTest::addColumn<QString>("ramp");
        QTest::addColumn<QByteArray>("start");
        // Temperatures go 29.0, 29.5 and 30.0, then back down, each with humidity 48. Values under
        // 10 get a leading zero, as in "09.8".
        QTest::newRow("up first") << QStringLiteral("29,30,0.5")
                                  << QByteArray("29.0 4829.5 4830.0 4829.5 4829.0 4829.5 48");
        QTest::newRow("down first")
            << QStringLiteral("30,29,0.5") << QByteArray("30.0 4829.5 4829.0 4829.5 4830.0 48");
        QTest::newRow("one digit")
            << QStringLiteral("9.8,10,0.2") << QByteArray("09.8 4810.0 4809.8 48");
    }
    void ramp()
    {
        QFETCH(QString, ramp);
        QFETCH(QByteArray, start);
        Sim sim({QStringLiteral("--ramp"), ramp, QStringLiteral("--interval-ms"),
                 QStringLiteral("20")});
        QTRY_VERIFY(sim.err.contains("listening"));
        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
        QByteArray readings;
        QTRY_VERIFY((readings += program.readAll()).size() >= start.size());
        QVERIFY2(readings.startsWith(start), readings.constData());
    }

    void badRampRefused_data()
    {
        QTest::addColumn<QString>("ramp");
        // Each value must make the child exit with code 2 and say "not a ramp" on stderr. The rows
        // cover only two values, a zero step, values that are not numbers, and a value out of
        // range.
        QTest::newRow("two values") << QStringLiteral("25,30");
        QTest::newRow("no step") << QStringLiteral("25,30,0");
        QTest::newRow("not numbers") << QStringLiteral("a,b,c");
        QTest::newRow("out of range") << QStringLiteral("25,120,1");
    }
    void badRampRefused()
    {
        QFETCH(QString, ramp);
        Sim sim({QStringLiteral("--ramp"), ramp});
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitCode(), 2);
        QVERIFY2(sim.err.contains("not a ramp"), sim.err.constData());
    }

    void flood()
    {
        Sim sim({QStringLiteral("--flood")});
        QTRY_VERIFY(sim.err.contains("listening"));
        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
        QByteArray readings;
        // Only the amount is checked: at least 100000 bytes must arrive within the wait.
        QTRY_VERIFY((readings += program.readAll()).size() >= 100000);
    }

    void refusesWhileHoldingThePort()
    {
        Sim sim({QStringLiteral("--refuse")});
        QTRY_VERIFY(sim.err.contains("refusing"));
        QTcpServer other;
        QVERIFY(!other.listen(sim.address, sim.port)); // the port stays taken
        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        // The port stays held, yet a connection attempt must end in ConnectionRefusedError rather
        // than a timeout.
        QVERIFY(!program.waitForConnected(5000));
        QCOMPARE(program.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void closesAfterAWhile()
    {
        // The child drops the first connection on its own and keeps running, so a second connect
        // to the same port must succeed.
        Sim sim({QStringLiteral("--close-after"), QStringLiteral("1")});
        QTRY_VERIFY(sim.err.contains("listening"));
        QTcpSocket program;
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
        QTRY_COMPARE(program.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(sim.process.state(), QProcess::Running); // and still serves the next one
        program.connectToHost(sim.address, sim.port);
        QVERIFY(program.waitForConnected(5000));
    }
};

// QTEST_GUILESS_MAIN provides the application object whose event loop QTRY spins, which delivers
// the process output signals and the socket data.
QTEST_GUILESS_MAIN(TestClockSim)
#include "tst_clocksim.moc"
