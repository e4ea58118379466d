// A clock that vanishes without closing its connection, cut off by a firewall rule inside a
// network namespace of the test's own: the machine's own network and firewall stay untouched.

#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "app/linkwatch.h"
#include "ui_clock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace talvent;

namespace
{

// Set only in the copy of this test that runs inside its own network namespace: without it the
// test starts that copy, with it the test does the actual work.
const char *const kInNamespace = "TALVENT_TEST_OWN_NETNS";

// Looks on PATH first, then in the sbin and bin directories, since an ordinary user's PATH may
// lack tools such as ip and nft; empty when the tool is found nowhere.
QString tool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

// Runs a tool to its end: empty when it did its job, else what went wrong.
QString run(const QString &name, const QStringList &arguments, const QByteArray &input = {})
{
    const QString program = tool(name);
    if (program.isEmpty())
        return name + QStringLiteral(" is not installed");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return name + QStringLiteral(" does not start: ") + process.errorString();
    // The input is written and the write channel closed, so a tool that reads its standard input
    // to the end, like nft -f -, sees where it ends.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000))
        return name + QStringLiteral(" does not finish");
    // A crash or a non-zero exit code gives the tool's merged output, trimmed, as the reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return name + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    return QString();
}

// A process's /proc/<pid>/ns/net link points at its network namespace, so two processes share a
// namespace only when their targets are equal.
QString networkNamespace(const QString &pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/ns/net").arg(pid)).symLinkTarget();
}

} // namespace

class TestDeadLink : public QObject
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

    // Both stations on one clock whose packets are then dropped: station 1 with an idle link,
    // station 2 with a command the clock never acknowledges. Each turns grey, then reports the
    // failed connection as any broken link, within 30 s of the cut.
    void vanishedClockIsReported()
    {
        // The first run only starts the copy in a namespace of its own and takes over its outcome.
        if (!qEnvironmentVariableIsSet(kInNamespace)) {
            inOwnNamespace();
            return;
        }
        // Never touch the firewall of the namespace the test was started in.
        QVERIFY2(networkNamespace(QStringLiteral("self")) != networkNamespace(QStringLiteral("1")),
                 "not in a network namespace of its own");
        // A fresh network namespace has only a loopback device, and it is down until brought up.
        const QString lo = run(QStringLiteral("ip"), {"link", "set", "lo", "up"});
        if (!lo.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no loopback in the namespace: ") + lo));

        const QHostAddress address(QHostAddress::LocalHost);
        // The kernel picks a free port for the probe, which closes at the end of the block so the
        // simulated clock can bind that same port.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(address, 0));
            port = probe.serverPort();
        }
        QProcess sim;
        QByteArray simNotes;
        connect(&sim, &QProcess::readyReadStandardError,
                [&] { simNotes += sim.readAllStandardError(); });
        sim.start(QStringLiteral(CLOCKSIM_PATH),
                  {QStringLiteral("--address"), address.toString(), QStringLiteral("--port"),
                   QString::number(port), QStringLiteral("--interval-ms"), QStringLiteral("200")});
        // The simulated clock prints "listening" on its standard error once it is bound.
        QTRY_VERIFY(simNotes.contains("listening"));

        test::RecordingNotices boxes;
        test::SteppedClock clock(QDateTime(QDate(2021, 1, 9), QTime(14, 5, 9)));
        test::seedSettings(address.toString(), address.toString());
        TForm10 form;
        QPushButton *const buttons[] = {form.ui()->VrShadowButton1, form.ui()->VrShadowButton8};
        QElapsedTimer sinceCut;
        // -1 means not seen yet; times are milliseconds since the cut.
        qint64 staleAt[2] = {-1, -1};
        qint64 reportedAt[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            ClockStation *station = form.station(i + 1);
            station->socket()->setPort(port);
            // A stale signal before the cut is ignored, since sinceCut is invalid until it is
            // started.
            connect(station->linkWatch(), &LinkWatch::staleChanged, this, [&, i](bool stale) {
                if (stale && sinceCut.isValid())
                    staleAt[i] = sinceCut.elapsed();
            });
            connect(station, &ClockStation::linkStateChanged, this,
                    [&, i](ClockStation::LinkState state) {
                        if (state == ClockStation::LinkState::DisConnected)
                            reportedAt[i] = sinceCut.elapsed();
                    });
            QTest::mouseClick(buttons[i], Qt::LeftButton);
        }
        for (int i = 0; i < 2; ++i) {
            // Each station shows it is connected and has put a reading in its raw field, so both
            // links carried data before the cut.
            QTRY_COMPARE(buttons[i]->text(), QStringLiteral("Connected"));
            QTRY_VERIFY(!form.station(i + 1)->controls().rawField->text().isEmpty());
        }

        // The rule drops every outgoing TCP packet from the clock's port, so the station gets no
        // data or acknowledgement back while neither end closes its connection.
        const QString cut = run(QStringLiteral("nft"), {"-f", "-"},
                                QStringLiteral("table inet talvent_test_cut {\n"
                                               "  chain out {\n"
                                               "    type filter hook output priority 0;\n"
                                               "    tcp sport %1 drop\n"
                                               "  }\n"
                                               "}\n")
                                    .arg(port)
                                    .toLatin1());
        if (!cut.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot drop packets in the namespace: ") + cut));
        // The time is taken from the moment the rule is in place; station 2 then sends a command
        // that is never acknowledged, while station 1 stays idle.
        sinceCut.start();
        form.station(2)->timeSet();

        QTRY_VERIFY_WITH_TIMEOUT(reportedAt[0] >= 0 && reportedAt[1] >= 0, 30000);
        qInfo("cut link reported after %lld ms (idle) and %lld ms (command waiting); readings "
              "grey after %lld and %lld ms",
              reportedAt[0], reportedAt[1], staleAt[0], staleAt[1]);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(buttons[i]->text(), QStringLiteral("DisConnected"));
            QVERIFY2(reportedAt[i] <= 30000, "reported too late");
            QVERIFY2(staleAt[i] >= 0 && staleAt[i] < reportedAt[i],
                     "the readings did not turn grey before the link was given up");
            // Once the link is given up, its watch is no longer stale.
            QVERIFY(!form.station(i + 1)->linkWatch()->isStale());
        }
        QCOMPARE(boxes.informations,
                 QStringList(2, QStringLiteral("Information: Failed to join network !")));
        // The socket layer's own box, as for any established connection that fails.
        QCOMPARE(boxes.errors, QStringList(2, QStringLiteral("Asynchronous socket error 10053.")));
        sim.kill();
        sim.waitForFinished(5000);
    }

private:
    // Runs this test again in a network namespace of its own and takes over its outcome.
    void inOwnNamespace()
    {
        const QString unshare = tool(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is not installed: no network namespace for the test");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The copy sees the marker and runs the test body instead of starting yet another copy.
        environment.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // unshare --net starts the same binary in a new network namespace, and only this test
        // function runs there.
        child.start(unshare, {QStringLiteral("--net"), QStringLiteral("--"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("vanishedClockIsReported")});
        QVERIFY(child.waitForStarted(10000));
        // Leaves room for the 30 s wait for the report plus the start-up and connection waits.
        QVERIFY2(child.waitForFinished(80000), "the test in its namespace did not finish");
        const QString out = QString::fromLocal8Bit(child.readAll());
        // Output that begins with "unshare:" is unshare's own error, before the test ran at all.
        if (out.startsWith(QStringLiteral("unshare:")))
            QSKIP(qPrintable(QStringLiteral("no network namespace for the test: ") +
                             out.section(u'\n', 0, 0)));
        // A skip in the copy appears as "SKIP   : <test> <reason>"; the parent skips with the same
        // reason.
        const QRegularExpressionMatch skipped =
            QRegularExpression(QStringLiteral("SKIP +: \\S+ (.*)")).match(out);
        if (skipped.hasMatch())
            QSKIP(qPrintable(skipped.captured(1)));
        // Information and failure lines from the copy are repeated here, without the leading text
        // up to the function's "() ".
        for (const QString &line : out.split(u'\n'))
            if (line.startsWith(QStringLiteral("QINFO")) || line.startsWith(QStringLiteral("FAIL")))
                qInfo().noquote() << line.section(QStringLiteral("() "), 1);
        // The copy's whole output becomes the message when it did not exit normally with code 0.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out));
    }
};

QTEST_MAIN(TestDeadLink)
#include "tst_deadlink.moc"
