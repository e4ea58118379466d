// The demo: the built program starts two simulated clocks and a throw-away settings and data
// folder, leaves the user's own folders alone, and leaves neither a clock nor the folder behind
// however it ends (closed, or stopped by a signal).

#include "app/demo.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <utility>

using namespace talvent;

namespace
{

// Gone, or ended and waiting only to be reaped by whoever adopted it.
bool processGone(qint64 pid)
{
    // Signal 0 sends nothing and only probes the process. ESRCH means no process with this id
    // exists at all. Success or any other error falls through to /proc, because an ended child
    // that nobody has reaped still answers kill.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // If /proc has no stat entry for the id, the process is treated as gone too.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in stat sits in parentheses and may itself contain spaces or ')', so the state
    // letter is taken just after the last ')' and one space. For example, "812 (clock) Z 1 ..."
    // yields "Z", a zombie that has ended but waits to be reaped.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// Returns the argument list of a running process, program name first, or an empty list once /proc
// no longer has it.
QStringList commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // cmdline separates arguments with NUL bytes and also ends with one.
    // "clock\0--address\0127.0.0.1\0" therefore splits into four words, the last of them empty,
    // and that word is dropped below.
    QStringList words = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
    if (!words.isEmpty() && words.constLast().isEmpty())
        words.removeLast();
    return words;
}

// Hidden and system entries count as well, so a single dot-file written into the folder makes it
// non-empty.
bool isEmptyDir(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot);
}

} // namespace

// Runs the built program as a child, with its settings, data and temporary folders under one
// temporary root. It then checks what the child leaves behind. clockArguments instead calls
// Demo::clockArguments directly, without a child.
class TestDemo : public QObject
{
    Q_OBJECT
private:
    // Lives for the whole run. init empties its three subfolders before each test, so a test sees
    // nothing from the one before.
    QTemporaryDir m_root;
    QString m_config, m_data, m_temp;
    // One process object reused by every test. cleanup kills it if a failed check left it running.
    QProcess m_program;
    // Standard error gathered so far. readDemoLine and the wait for "listening" both append to it,
    // so a line that arrives in pieces is still found, and failure messages print all of it.
    QString m_err;

    void startProgram(const QStringList &arguments)
    {
        m_err.clear();
        // Starts from the real environment so the child can still find its libraries. The XDG
        // folders and TMPDIR then point only at the empty test folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data);
        // The demo's folder goes here, so what it leaves behind is seen.
        env.insert(QStringLiteral("TMPDIR"), m_temp);
        // Lets the child open its window without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Cleared so values set in the shell that runs the tests cannot change the clocks'
        // arguments, which clockArguments tests.
        env.remove(QStringLiteral("TALVENT_DEMO_SILENT"));
        env.remove(QStringLiteral("TALVENT_DEMO_VANISH"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::SeparateChannels);
        // The program path comes from the TALVENT_PROGRAM macro, given at build time.
        m_program.start(QStringLiteral(TALVENT_PROGRAM), arguments);
        // Gives up after 10 s if the child has not started.
        QVERIFY(m_program.waitForStarted(10000));
    }

    // The demo's own line: the clocks' process ids and its folder.
    bool readDemoLine(QList<qint64> *clocks, QString *folder)
    {
        // Compiled once. \S+ accepts any clock name. Captures 1 and 2 are the clocks' process ids,
        // and capture 3 is the folder, which may not contain spaces. The trailing \n requires the
        // whole line to have arrived before it matches.
        static const QRegularExpression line(QStringLiteral(
            "Talvent: demo clocks \\S+ on 127\\.0\\.0\\.1 and 127\\.0\\.0\\.2 port 2000 "
            "\\(processes (\\d+) and (\\d+)\\), settings and data in (\\S+)\\n"));
        QRegularExpressionMatch match;
        // qWaitFor processes events while it polls, for up to 15 s. It stops early when the child
        // has exited, so a crash at start does not wait out the full timeout.
        const bool found = QTest::qWaitFor(
            [&] {
                m_err += QString::fromLocal8Bit(m_program.readAllStandardError());
                match = line.match(m_err);
                return match.hasMatch() || m_program.state() == QProcess::NotRunning;
            },
            15000);
        // found is also true when the child ended without printing the line, so the match is
        // checked once more.
        if (!found || !match.hasMatch())
            return false;
        *clocks = {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
        *folder = match.captured(3);
        return true;
    }

    // Meant for after the program has ended. Each clock must be gone or a zombie, and the demo's
    // folder must no longer exist. Both XDG folders must still be empty, which shows the user's
    // own settings and data were not touched.
    void verifyNothingLeft(const QList<qint64> &clocks, const QString &folder)
    {
        for (const qint64 pid : clocks)
            QVERIFY2(processGone(pid), qPrintable(QStringLiteral("clock %1 still runs").arg(pid)));
        // The folder named in the demo line must be gone itself, not only emptied.
        QVERIFY(!QFileInfo::exists(folder));
        // Qt may keep its runtime folder there; the demo's own must be gone.
        QVERIFY2(QDir(m_temp)
                     .entryList({QStringLiteral("talvent-demo-*")}, QDir::AllEntries | QDir::Hidden)
                     .isEmpty(),
                 "the demo left its folder behind");
        QVERIFY2(isEmptyDir(m_config), "the demo wrote to the user's settings folder");
        QVERIFY2(isEmptyDir(m_data), "the demo wrote to the user's data folder");
    }

private Q_SLOTS:
    // removeRecursively clears what an earlier test left behind, and mkpath creates the folder
    // again, empty.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_config = m_root.filePath(QStringLiteral("config"));
        m_data = m_root.filePath(QStringLiteral("data"));
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        for (const QString &dir : {m_config, m_data, m_temp}) {
            QDir(dir).removeRecursively();
            QVERIFY(QDir().mkpath(dir));
        }
    }

    // A test that failed partway can leave the child running. Killing it here keeps it from
    // holding the port when the next test starts.
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    // Columns: silent and vanish are the environment values, where empty means unset. second holds
    // the extra arguments expected for the second clock only. failure is the expected error text,
    // where empty means success.
    void clockArguments_data()
    {
        QTest::addColumn<QString>("silent");
        QTest::addColumn<QString>("vanish");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("failure");
        const QStringList ramp{QStringLiteral("--ramp"),
                               QStringLiteral("27,32,0.1"),
                               QStringLiteral("--restart-after-ms"),
                               QStringLiteral("240000"),
                               QStringLiteral("--down-ms"),
                               QStringLiteral("10000")};
        // With neither variable set, the second clock gets ramp-and-restart arguments.
        QTest::newRow("ramp and restart") << QString() << QString() << ramp << QString();
        // Seconds become milliseconds: "30" gives "30000".
        QTest::newRow("silent") << QStringLiteral("30") << QString()
                                << QStringList{QStringLiteral("--silent-after-ms"),
                                               QStringLiteral("30000")}
                                << QString();
        QTest::newRow("vanish") << QString() << QStringLiteral("5")
                                << QStringList{QStringLiteral("--vanish-after-ms"),
                                               QStringLiteral("5000")}
                                << QString();
        // With both set, only the vanish option reaches the clock.
        QTest::newRow("vanish wins")
            << QStringLiteral("30") << QStringLiteral("5")
            << QStringList{QStringLiteral("--vanish-after-ms"), QStringLiteral("5000")}
            << QString();
        // A value that is not a plain whole number is refused, with the raw text quoted.
        QTest::newRow("not a number")
            << QStringLiteral("30s") << QString() << QStringList()
            << QStringLiteral("TALVENT_DEMO_SILENT must be a number of seconds, not \"30s\"");
        // A negative value is refused in the same way.
        QTest::newRow("negative")
            << QString() << QStringLiteral("-1") << QStringList()
            << QStringLiteral("TALVENT_DEMO_VANISH must be a number of seconds, not \"-1\"");
    }

    void clockArguments()
    {
        QFETCH(QString, silent);
        QFETCH(QString, vanish);
        QFETCH(QStringList, second);
        QFETCH(QString, failure);
        // Built empty rather than from the system environment, so the row's values are the only
        // ones seen.
        QProcessEnvironment env;
        if (!silent.isEmpty())
            env.insert(QStringLiteral("TALVENT_DEMO_SILENT"), silent);
        if (!vanish.isEmpty())
            env.insert(QStringLiteral("TALVENT_DEMO_VANISH"), vanish);
        QString why;
        // Returns one argument list per clock, and sets why when it fails.
        const QList<QStringList> arguments = Demo::clockArguments(env, &why);
        QCOMPARE(why, failure);
        if (!failure.isEmpty()) {
            // On failure no clock arguments are given at all.
            QVERIFY(arguments.isEmpty());
            return;
        }
        // Both clocks share port 2000 and differ only in address. Only the second one gets the
        // row's extra arguments.
        const QStringList where{QStringLiteral("--port"), QStringLiteral("2000")};
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.at(0), QStringList{QStringLiteral("--address")} +
                                      QStringList{QStringLiteral("127.0.0.1")} + where);
        QCOMPARE(arguments.at(1), QStringList{QStringLiteral("--address")} +
                                      QStringList{QStringLiteral("127.0.0.2")} + where + second);
    }

    // Running, the clocks listen and the demo's folder holds its settings; a signal ends the
    // program as a close would.
    void signalEndsTheDemo()
    {
        startProgram({QStringLiteral("--demo")});
        QList<qint64> clocks;
        QString folder;
        QVERIFY2(readDemoLine(&clocks, &folder), qPrintable(m_err));
        // The folder lies directly in the TMPDIR given to the child, which shows the child used
        // that variable.
        QVERIFY(folder.startsWith(m_temp + u'/'));
        QFile settings(QDir(folder).filePath(QStringLiteral("Dravik.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The file holds the second clock's address. QSettings writes a space in a key as %20.
        QVERIFY(settings.readAll().contains("Dravik%20IP1=127.0.0.2"));
        // Read while the clocks still run. mid(1) skips the program name, so the first real
        // argument must be --address.
        const QStringList first = commandLineOf(clocks.at(0));
        const QStringList second = commandLineOf(clocks.at(1));
        QVERIFY2(first.mid(1).startsWith(QStringLiteral("--address")) &&
                     first.contains(QStringLiteral("127.0.0.1")),
                 qPrintable(first.join(u' ')));
        QVERIFY2(second.contains(QStringLiteral("127.0.0.2")) &&
                     second.contains(QStringLiteral("--ramp")),
                 qPrintable(second.join(u' ')));
        // Both clocks got as far as listening (their notes go to the program's terminal).
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         m_err += QString::fromLocal8Bit(m_program.readAllStandardError());
                         return m_err.contains(QStringLiteral("listening on 127.0.0.1:2000")) &&
                                m_err.contains(QStringLiteral("listening on 127.0.0.2:2000"));
                     },
                     10000),
                 qPrintable(m_err));
        // The store was made in the demo's folder, not the user's.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Talvent/talvent.db"))), 10000);

        ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
        // The child must handle SIGTERM and return normally: dying of the signal would report
        // CrashExit.
        QVERIFY(m_program.waitForFinished(15000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        verifyNothingLeft(clocks, folder);
    }

    // Killed outright, the program cannot clean up, but its clocks still end with it.
    void killedProgramTakesItsClocks()
    {
        startProgram({QStringLiteral("--demo")});
        QList<qint64> clocks;
        QString folder;
        QVERIFY2(readDemoLine(&clocks, &folder), qPrintable(m_err));
        // kill() sends SIGKILL, which the child cannot catch. Only the clocks are checked, and
        // QTRY polls because they end some time after the child.
        m_program.kill();
        QVERIFY(m_program.waitForFinished(10000));
        for (const qint64 pid : std::as_const(clocks))
            QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
    }

    void quitAfterShowLeavesNothing()
    {
        // --quit-after-show makes the program close by itself once its window has shown. That path
        // must exit with 0 and clean up as a close does.
        startProgram({QStringLiteral("--demo"), QStringLiteral("--quit-after-show")});
        QList<qint64> clocks;
        QString folder;
        QVERIFY2(readDemoLine(&clocks, &folder), qPrintable(m_err));
        QVERIFY(m_program.waitForFinished(30000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
        verifyNothingLeft(clocks, folder);
    }
};

// The test process needs no GUI; only the child opens a window.
QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
