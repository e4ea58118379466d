// The history for scripts: the built program writes a clock's minutes as CSV without a window,
// also while another program logs into the same store, and refuses bad input with one line on
// standard error and exit status 2.

#include "../store/storesamples.h"
#include "measurements/stationlog.h"
#include "store/logjournal.h"
#include "store/logstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace talvent;

namespace
{

// status stays -1 when run returns early, either because the child did not finish within 30 s or
// because it crashed. A failed run therefore never looks like exit 0 or 2.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestHistoryCli : public QObject
{
    Q_OBJECT
private:
    // Serves as both the data home and the config home. The store lies at Talvent/talvent.db
    // beneath it, which is the path the child is expected to read.
    QTemporaryDir m_home;

    QString storePath() const { return m_home.filePath(QStringLiteral("Talvent/talvent.db")); }

    // An empty home means m_home. The "no store" rows pass an empty folder instead.
    Result run(const QStringList &arguments, const QString &home = QString()) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.isEmpty() ? m_home.path() : home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.isEmpty() ? m_home.path() : home);
        // No display: the history must not need one.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Fixes the local time zone, both for reading --from and --to and for the offsets written
        // into the CSV, whatever the machine's own zone is.
        env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALVENT_PROGRAM), arguments);
        if (!process.waitForFinished(30000))
            return {};
        // A crash leaves status -1, so it can never pass as success or as a refusal.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    QString csvPath() const { return m_home.filePath(QStringLiteral("out.csv")); }

private Q_SLOTS:
    // Clock 1 logged three minutes across the autumn change; clock 2 one.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
        // The test writes the store itself, before any child reads it.
        LogStore store(storePath());
        QVERIFY(store.open().ok);
        const QTimeZone berlin("Europe/Berlin");
        for (int station = 1; station <= 2; ++station) {
            StationLog log(station);
            LogJournal journal(&store, &log);
            // Loads what the store already holds for this station before new samples are added.
            // The store is new here, so nothing is loaded.
            journal.restore();
            // 02:59 summer time, then 02:00 and 02:01 winter time: the repeated hour.
            const QDateTime first =
                QDateTime(QDate(2021, 10, 31), QTime(0, 59), Qt::UTC).toTimeZone(berlin);
            const QList<QDateTime> instants =
                station == 1 ? QList<QDateTime>{first, first.addSecs(60), first.addSecs(120)}
                             : QList<QDateTime>{first};
            // row++ below makes row 1, 2, 3 in the lines after it. Clock 1 thus gets temperatures
            // 0.5, 1.5, 2.5 with humidity 41, 42, 43, and clock 2 gets 21.5 with 41.
            int row = 0;
            for (const QDateTime &instant : instants) {
                LogSample sample = test::sampleFor(row++);
                sample.instant = instant;
                sample.temperature = station == 1 ? -0.5 + row : 21.5;
                // The text form uses a comma, as in "0,5". The expected CSV still has "0.5", so
                // the CSV is not written from this text.
                sample.temperatureText = QString::number(sample.temperature).replace(u'.', u',');
                sample.humidity = 40 + row;
                log.append(sample);
            }
            // Every appended sample must have reached the store. waitForSync then holds until the
            // store has finished writing, before any child opens it.
            QVERIFY(journal.keptSafe());
        }
        store.waitForSync();
    }

    void writesTheRange_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("csv");
        const QByteArray header("time,temperature,humidity\n");
        // 02:00 to 03:00 local covers both the summer 02:59 and the winter 02:00 and 02:01. Each
        // row keeps its own offset and stays in time order, not in clock-face order.
        QTest::newRow("clock 1, the repeated hour kept twice")
            << QStringList{"--clock", "1", "--from", "2021-10-31T02:00", "--to", "2021-10-31T03:00"}
            << header + "2021-10-31T02:59:00+02:00,0.5,41\n"
                        "2021-10-31T02:00:00+01:00,1.5,42\n"
                        "2021-10-31T02:01:00+01:00,2.5,43\n";
        QTest::newRow("clock 2") << QStringList{"--clock",          "2",    "--from",
                                                "2021-10-31T00:00", "--to", "2021-11-01T00:00"}
                                 << header + "2021-10-31T02:59:00+02:00,21.5,41\n";
        // The range is half-open: a minute equal to --to is left out, and a minute equal to --from
        // is kept.
        QTest::newRow("a minute at --to is left out")
            << QStringList{"--clock", "2", "--from", "2021-10-31T02:58", "--to", "2021-10-31T02:59"}
            << header;
        QTest::newRow("a minute at --from is in")
            << QStringList{"--clock", "2", "--from", "2021-10-31T02:59", "--to", "2021-10-31T03:00"}
            << header + "2021-10-31T02:59:00+02:00,21.5,41\n";
        // Equal --from and --to give a header with no rows.
        QTest::newRow("empty range")
            << QStringList{"--clock", "1", "--from", "2021-10-31T02:30", "--to", "2021-10-31T02:30"}
            << header;
    }
    void writesTheRange()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, csv);
        // Removed so a file from an earlier row cannot pass for this run's output.
        QFile::remove(csvPath());
        const Result result = run(QStringList{"--history-csv", csvPath()} + arguments);
        QVERIFY2(result.status == 0, result.err.constData());
        // A successful run prints nothing to standard error.
        QVERIFY(result.err.isEmpty());
        QFile file(csvPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), csv);
    }

    // While another program has the store open and logs into it, the history is read all the
    // same.
    void readsWhileAnotherProgramLogs()
    {
        // A second store object on the same file stays open in this process while the child reads
        // from it.
        LogStore store(storePath());
        QVERIFY(store.open().ok);
        StationLog log(2);
        LogJournal journal(&store, &log);
        journal.restore();
        LogSample sample = test::sampleFor(5);
        sample.instant = QDateTime(QDate(2021, 11, 1), QTime(12, 0), QTimeZone("Europe/Berlin"));
        log.append(sample);
        QFile::remove(csvPath());
        const Result result = run({"--history-csv", csvPath(), "--clock", "2", "--from",
                                   "2021-11-01T12:00", "--to", "2021-11-01T12:01"});
        QVERIFY2(result.status == 0, result.err.constData());
        QFile file(csvPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Two lines: the header and the 12:00 minute this process logged.
        QCOMPARE(file.readAll().count('\n'), 2);
    }

    // OUT stands for a path in m_home that must never be created. noStore runs the child with an
    // empty home.
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("noStore");
        QTest::addColumn<QByteArray>("says");
        const QString out = QStringLiteral("OUT");
        QTest::newRow("clock 3")
            << QStringList{out,    "--clock",         "3", "--from", "2021-10-31T00:00",
                           "--to", "2021-11-01T00:00"}
            << false << QByteArray("--clock must be 1 or 2");
        QTest::newRow("no clock") << QStringList{out, "--from", "2021-10-31T00:00", "--to",
                                                 "2021-11-01T00:00"}
                                  << false << QByteArray("--clock must be 1 or 2");
        QTest::newRow("a date without time")
            << QStringList{out, "--clock", "1", "--from", "2021-10-31", "--to", "2021-11-01T00:00"}
            << false << QByteArray("--from must be a local time");
        QTest::newRow("no such day")
            << QStringList{out,    "--clock",         "1", "--from", "2021-02-30T00:00",
                           "--to", "2021-11-01T00:00"}
            << false << QByteArray("--from must be a local time");
        QTest::newRow("to before from")
            << QStringList{out,    "--clock",         "1", "--from", "2021-11-01T00:00",
                           "--to", "2021-10-31T00:00"}
            << false << QByteArray("--to is before --from");
        QTest::newRow("unknown option")
            << QStringList{out, "--clock", "1", "--frmo", "2021-11-01T00:00"} << false
            << QByteArray("Unknown option 'frmo'");
        // The empty home has no store file, so the child must say where it looked.
        QTest::newRow("no store")
            << QStringList{out,    "--clock",         "1", "--from", "2021-10-31T00:00",
                           "--to", "2021-11-01T00:00"}
            << true << QByteArray("there is no history at");
        // The folder does not exist, so the output file cannot be opened.
        QTest::newRow("a file that cannot be made")
            << QStringList{"/nonexistent/folder/out.csv",
                           "--clock",
                           "1",
                           "--from",
                           "2021-10-31T00:00",
                           "--to",
                           "2021-11-01T00:00"}
            << false << QByteArray("cannot create /nonexistent/folder/out.csv");
    }
    void refusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, noStore);
        QFETCH(QByteArray, says);
        // Used only for the noStore rows, and removed when the test ends.
        QTemporaryDir empty;
        // Swaps the OUT placeholder for the refused.csv path checked at the end.
        if (arguments.constFirst() == u"OUT")
            arguments.first() = m_home.filePath(QStringLiteral("refused.csv"));
        const Result result =
            run(QStringList{"--history-csv"} + arguments, noStore ? empty.path() : QString());
        // Each refusal ends with status 2 and exactly one line on standard error.
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(says), result.err.constData());
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("refused.csv"))));
    }

    // The option names must appear on standard output, together with the value names shown in
    // --help.
    void helpListsIt()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALVENT_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray help = process.readAllStandardOutput();
        QVERIFY2(help.contains("--history-csv <file>") && help.contains("--clock <N>") &&
                     help.contains("--from <YYYY-MM-DDTHH:MM>"),
                 help.constData());
    }
};

QTEST_GUILESS_MAIN(TestHistoryCli)
#include "tst_historycli.moc"
