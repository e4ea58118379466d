// The program's command line: what each set of options asks for, decided without a display,
// and the built program answering help, version and mistakes with no display at all.

#include "app/commandline.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace talvent;
using Action = CommandLine::Action;
// Registers Action with the meta-type system, so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(talvent::CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        // Expected exit code; 2 for every refused row, 0 for all others.
        QTest::addColumn<int>("exitCode");
        // A piece of the message, or a whole one when it ends in a line break.
        QTest::addColumn<QString>("message");
        // Expected screenshot path; empty unless --screenshot is given.
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<bool>("quitAfterShow");

        // A complete history request, used alone and with --demo appended.
        const QStringList history{
            QStringLiteral("--history-csv"), QStringLiteral("out.csv"),
            QStringLiteral("--clock"),       QStringLiteral("1"),
            QStringLiteral("--from"),        QStringLiteral("2026-12-01T00:00"),
            QStringLiteral("--to"),          QStringLiteral("2026-12-02T00:00")};
        const QString none;
        QTest::newRow("nothing: the window")
            << QStringList() << Action::Window << 0 << none << none << false;
        QTest::newRow("demo") << QStringList{QStringLiteral("--demo")} << Action::Demo << 0 << none
                              << none << false;
        QTest::newRow("demo, quit after show")
            << QStringList{QStringLiteral("--demo"), QStringLiteral("--quit-after-show")}
            << Action::Demo << 0 << none << none << true;
        QTest::newRow("screenshot")
            << QStringList{QStringLiteral("--screenshot"), QStringLiteral("a.png")}
            << Action::Window << 0 << none << QStringLiteral("a.png") << false;
        // Qt's own options are skipped by the parser; only --demo decides the action.
        QTest::newRow("Qt's own options are left for QApplication")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                           QStringLiteral("-style=Fusion"), QStringLiteral("--reverse"),
                           QStringLiteral("--demo")}
            << Action::Demo << 0 << none << none << false;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << Action::Version << 0
                                 << QStringLiteral("Talvent 4.11\n") << none << false;
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << Action::Version << 0
                            << QStringLiteral("Talvent 4.11\n") << none << false;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << Action::Help << 0
                              << QStringLiteral("Usage: talvent [options]\n") << none << false;
        // -h given with --demo still gives Help, whose text lists the history option.
        QTest::newRow("help wins over the rest")
            << QStringList{QStringLiteral("--demo"), QStringLiteral("-h")} << Action::Help << 0
            << QStringLiteral("--history-csv <file>") << none << false;
        QTest::newRow("history") << history << Action::HistoryCsv << 0 << none << none << false;
        // The = form is accepted for both options, without --from or --to.
        QTest::newRow("history, = form")
            << QStringList{QStringLiteral("--history-csv=out.csv"), QStringLiteral("--clock=2")}
            << Action::HistoryCsv << 0 << none << none << false;
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--bogus")} << Action::Refuse << 2
            << QStringLiteral("Talvent: Unknown option 'bogus'.\n") << none << false;
        QTest::newRow("unknown option beside good ones")
            << QStringList{QStringLiteral("--demo"), QStringLiteral("-x")} << Action::Refuse << 2
            << QStringLiteral("Talvent: Unknown option 'x'.\n") << none << false;
        QTest::newRow("an argument that is no option")
            << QStringList{QStringLiteral("log.txt")} << Action::Refuse << 2
            << QStringLiteral("Talvent: unexpected argument \"log.txt\"\n") << none << false;
        QTest::newRow("option without its value")
            << QStringList{QStringLiteral("--screenshot")} << Action::Refuse << 2
            << QStringLiteral("Talvent: Missing value after '--screenshot'.\n") << none << false;
        // History output shows no window, so adding --demo is refused.
        QTest::newRow("history with a window option")
            << (history + QStringList{QStringLiteral("--demo")}) << Action::Refuse << 2
            << QStringLiteral("--history-csv shows no window") << none << false;
        // --clock without --history-csv is refused, naming the option it depends on.
        QTest::newRow("history's options alone")
            << QStringList{QStringLiteral("--clock"), QStringLiteral("1")} << Action::Refuse << 2
            << QStringLiteral("Talvent: --clock goes with --history-csv\n") << none << false;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, screenshot);
        QFETCH(bool, quitAfterShow);
        // A program path is put first, as in a real argument list, so the parser sees only the
        // test's arguments after it.
        const CommandLine line =
            parseCommandLine(QStringList{QStringLiteral("/usr/bin/talvent")} + arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.exitCode, exitCode);
        // Only refused rows whose expected text ends in a line break are compared whole; every
        // other row checks for a piece.
        if (action == Action::Refuse && message.endsWith(u'\n'))
            QCOMPARE(line.message, message);
        else
            QVERIFY2(line.message.contains(message), qPrintable(line.message));
        QCOMPARE(line.screenshot, screenshot);
        QCOMPARE(line.quitAfterShow, quitAfterShow);
    }

    void helpNamesEveryOption()
    {
        const QString help =
            parseCommandLine({QStringLiteral("Talvent"), QStringLiteral("--help")}).message;
        // Help opens with the usage line, then each option below must appear in it.
        QVERIFY(help.startsWith(QStringLiteral("Usage: talvent [options]\n")));
        for (const char *option :
             {"--help", "--version", "--demo", "--history-csv <file>", "--clock <N>", "--from",
              "--to", "--screenshot <png>", "--quit-after-show"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    void versionNamesTheBuild()
    {
        const QString version = versionText();
        // Static, so it is compiled once: a revision of twelve hex digits, optionally marked
        // modified, or the word unknown; a build word; the running and build-time Qt 6 versions;
        // then a name and number, ending in a line break.
        static const QRegularExpression form(
            QStringLiteral("^Talvent 4\\.11\\nrevision ([0-9a-f]{12}(-modified)?|unknown), \\S+ "
                           "build, Qt 6\\.\\d+\\.\\d+ "
                           "\\(built against 6\\.\\d+\\.\\d+\\), \\S+ \\d+[.\\d]*\\n$"));
        QVERIFY2(form.match(version).hasMatch(), qPrintable(version));
    }

    // The built program: no display, no settings read, the answer on the right stream.
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("Talvent 4.11\nrevision ") << QString();
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Usage: talvent [options]\n") << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--nonsense")} << 2 << QString()
            << QStringLiteral("Talvent: Unknown option 'nonsense'.\n");
        QTest::newRow("demo with a bad delay")
            << QStringList{QStringLiteral("--demo")} << 2 << QString()
            << QStringLiteral(
                   "Talvent: TALVENT_DEMO_SILENT must be a number of seconds, not \"soon\"\n");
    }

    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // Runs the program named by TALVENT_PROGRAM in a separate process.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both display variables are removed and xcb is forced, so the program cannot open a
        // display; a passing row shows that path needs none.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // A value that is no number makes --demo stop with exit code 2 before any window is shown.
        env.insert(QStringLiteral("TALVENT_DEMO_SILENT"), QStringLiteral("soon"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALVENT_PROGRAM), arguments);
        // Waits up to 20 seconds for the program to exit.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        // On a wrong exit code, the standard error text is printed.
        QVERIFY2(process.exitCode() == exitCode, qPrintable(stdErr));
        // Only the start of standard output is compared, since the revision varies between builds.
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
        QCOMPARE(stdErr, err);
        // Version output is exactly two lines, matching the form checked in versionNamesTheBuild.
        if (arguments.constFirst() == QStringLiteral("--version"))
            QCOMPARE(stdOut.count(u'\n'), 2);
    }
};

// No QApplication is made, so parsing and versionText are tested without any display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
