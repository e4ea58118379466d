/*
 * Checks that a LogJournal, which ties one station's StationLog to a LogStore, brings back the
 * table, cursor, file name and unsaved minutes on a later run, and keeps every logged minute under
 * its UTC instant with the local offset beside it. Each case builds a Run on a store file, acts on
 * its log, waits for the store to sync and lets the Run go out of scope; a second Run on the same
 * path then restores and is compared with what the first one held. Other cases check that a
 * read-ahead at start restores the same as a plain open, that the store's thread starts only with
 * the first change, and that an unwritable store can be retried.
 */
#include "../support/logfixtures.h"
#include "logfiles/logfileformat.h"
#include "measurements/stationlog.h"
#include "store/logjournal.h"
#include "store/logstore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace talvent;

namespace
{

// Builds the n-th test sample at instant t; the temperature text comes from n, e.g. n = 13 gives
// "23,6" (13 % 10 = 3, 13 % 7 = 6) and humidity 40 + 13 = 53.
LogSample sampleAt(const QDateTime &t, int n)
{
    LogSample s;
    s.instant = t;
    s.dateText = t.date().toString(QStringLiteral("dd.MM.yyyy"));
    s.timeText = t.time().toString(QStringLiteral("HH:mm:ss"));
    s.temperatureText = QStringLiteral("2%1,%2").arg(n % 10).arg(n % 7);
    // QString::replace changes temperatureText itself, so the text holds a dot here and the next
    // line puts the comma back.
    s.temperature = s.temperatureText.replace(u',', u'.').toDouble();
    s.temperatureText.replace(u'.', u',');
    s.humidity = 40 + n % 30;
    return s;
}

// One run of the program's log side on a store file: the store, a station's log, its journal.
struct Run {
    // Members are built in declaration order, so the store and the log exist before the journal
    // takes their addresses, and the spy listens before restore() can emit anything.
    explicit Run(const QString &path, int station = 1)
        : store(path), log(station), journal(&store, &log), messages(&journal, &LogJournal::message)
    {
        // restore() runs even when open() fails; the unwritable-store case depends on logging
        // going on in memory after a failed open.
        opened = store.open();
        journal.restore();
    }
    // Appends count samples one minute apart from 14:00 UTC, with i as both the minute and the
    // sample number, e.g. samples(1, 3) logs 14:03:00.
    void samples(int count, int first = 0)
    {
        const QDateTime start(QDate(2021, 12, 9), QTime(14, 0), Qt::UTC);
        for (int i = first; i < first + count; ++i)
            log.append(sampleAt(start.addSecs(60 * i), i));
    }
    LogStore store;
    StationLog log;
    LogJournal journal;
    QSignalSpy messages;
    LogStore::Opened opened;
};

// The names of this process's threads, one per thread.
QStringList threadNames()
{
    // Linux only: each thread of the process has a folder under /proc/self/task. An unreadable
    // name still adds an empty entry, so the list size is the thread count.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    QStringList names;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed())
                                                 : QString());
    }
    return names;
}

// Collects the text argument of every signal the spy caught, in the order emitted.
QStringList said(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &args : spy)
        texts << args.at(0).toString();
    return texts;
}

} // namespace

class TestLogJournal : public QObject
{
    Q_OBJECT
private:
    // Replaced in init(), so every test function and data row gets an empty folder; the previous
    // one is deleted with its QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name = QStringLiteral("talvent.db")) const
    {
        return m_dir->filePath(name);
    }

private Q_SLOTS:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Whatever the last change was, the next run finds the table, cursor, file and unsaved
    // minutes as they were.
    void restoresTheLastState_data()
    {
        // Space-separated steps: sample, clear, open, save, saveAs, saveWhileLogging,
        // saveWhileClearing.
        QTest::addColumn<QString>("story");
        QTest::addColumn<int>("unsaved");
        QTest::addColumn<bool>("withFile");
        QTest::newRow("nothing stored") << "" << 0 << false;
        QTest::newRow("samples") << "sample sample sample" << 3 << false;
        // The save covers the first two samples, so only the last one is unsaved.
        QTest::newRow("saved, then a sample") << "sample sample save sample" << 1 << true;
        QTest::newRow("cleared") << "sample sample clear" << 0 << false;
        QTest::newRow("cleared, then samples") << "sample clear sample sample" << 2 << false;
        QTest::newRow("opened, then samples") << "sample open sample sample" << 2 << true;
        QTest::newRow("opened, saved over it, sample") << "open sample save sample" << 1 << true;
        // "saveAs" is not "save", so it writes to a new file even though one is already open,
        // leaving nothing unsaved.
        QTest::newRow("opened, saved as another") << "open sample saveAs" << 0 << true;
        // The file gets the table as it stood when the save began; what happens meanwhile
        // stays on top of it.
        QTest::newRow("opened, saved while a minute is logged")
            << "open sample saveWhileLogging" << 1 << true;
        QTest::newRow("saved while a minute is logged, sample")
            << "sample saveWhileLogging sample" << 2 << true;
        QTest::newRow("opened, cleared while saving")
            << "open sample saveWhileClearing sample" << 1 << true;
    }
    void restoresTheLastState()
    {
        QFETCH(QString, story);
        QFETCH(int, unsaved);
        QFETCH(bool, withFile);
        const QString opened = path(QStringLiteral("opened.log"));
        // The file that every "open" step reads, written before the first Run.
        SaveToFile(test::twoSamples(), opened);
        LogTable table;
        int cursor = 0;
        QString fileName;
        {
            Run run(path());
            QVERIFY(run.opened.ok);
            int minute = 0;
            // SkipEmptyParts turns the empty story into no steps at all.
            for (const QString &step : story.split(u' ', Qt::SkipEmptyParts)) {
                if (step == u"sample") {
                    // minute advances with each sample so every sample has its own instant and
                    // saved file names do not collide.
                    run.samples(1, minute++);
                } else if (step == u"clear") {
                    run.log.clear();
                } else if (step == u"open") {
                    // Passing the current mark tells the log where the replacement happened, so
                    // later minutes count as unsaved on top of the file.
                    run.log.replace(ReadStationTable(opened), opened, run.log.mark());
                } else if (step.startsWith(u"saveWhile")) {
                    const QString target = path(QStringLiteral("beside-%1.log").arg(minute));
                    // The mark and the snapshot are taken together, before the change that happens
                    // while saving; saved(target, at) then counts as saved only what came before
                    // the mark.
                    const StationLog::Mark at = run.log.mark();
                    const LogTable snapshot = run.log.table();
                    if (step == u"saveWhileLogging")
                        run.samples(1, minute++);
                    else
                        run.log.clear();
                    SaveToFile(snapshot, target);
                    run.log.saved(target, at);
                } else {
                    // A plain "save" writes over the log's own file when it has one; a first save
                    // or a "saveAs" gets a new name from the current minute.
                    const QString target = step == u"save" && !run.log.fileName().isEmpty()
                                               ? run.log.fileName()
                                               : path(QStringLiteral("saved-%1.log").arg(minute));
                    SaveToFile(run.log.table(), target);
                    run.log.saved(target);
                }
            }
            // Every change of the story must have reached the store without an error.
            QVERIFY(run.journal.keptSafe());
            table = run.log.table();
            cursor = run.log.cursor();
            fileName = run.log.fileName();
            QCOMPARE(run.log.unsavedMinutes(), unsaved);
            // Syncing before the scope ends makes sure the next Run reads everything this one
            // wrote.
            run.store.waitForSync();
        }
        Run again(path());
        QCOMPARE(again.log.table(), table);
        QCOMPARE(again.log.cursor(), cursor);
        QCOMPARE(again.log.fileName(), fileName);
        QCOMPARE(!fileName.isEmpty(), withFile);
        QCOMPARE(again.log.unsavedMinutes(), unsaved);
        // The restore message appears only when there are unsaved minutes, e.g. unsaved = 2 gives
        // "2 logged minutes restored".
        QCOMPARE(said(again.messages),
                 unsaved ? QStringList{QStringLiteral("%1 logged minutes restored").arg(unsaved)}
                         : QStringList());
        // An opened file is kept by reference: none of its rows are copied into the store.
        if (story.contains(QStringLiteral("open")) &&
            !story.contains(QStringLiteral("clear"), Qt::CaseInsensitive)) {
            // The store must keep a reference to the file and only cells from row 3 on, the rows
            // logged after the opened file's rows.
            const StoredLog stored = again.store.read(1);
            QVERIFY(!stored.base.isNull());
            for (const StoredLog::Cell &cell : stored.cells)
                QVERIFY2(cell.row >= 3, qPrintable(cell.text));
        }
    }

    // The history keeps every minute by its UTC instant, so the repeated autumn hour keeps both.
    void everySampleIsKeptByItsUtcInstant()
    {
        // On 31 October 2021 Berlin leaves summer time: 00:30 UTC is 02:30 at UTC+2 and 01:30 UTC
        // is 02:30 again at UTC+1.
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime first =
            QDateTime(QDate(2021, 10, 31), QTime(0, 30), Qt::UTC).toTimeZone(berlin);
        const QDateTime second = first.addSecs(3600); // 02:30 again, an hour later
        QCOMPARE(first.time(), QTime(2, 30));
        QCOMPARE(second.time(), QTime(2, 30));
        {
            Run run(path());
            run.log.append(sampleAt(first, 1));
            run.log.append(sampleAt(second, 2));
            // Clearing the log afterwards must not remove the minutes from the samples history.
            run.log.clear();
        }
        // A separate connection name keeps this check apart from any connection the store uses.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT minute, offset_min, t10, humidity FROM samples "
                                          "ORDER BY minute")));
            QVERIFY(q.next());
            // The minute column counts minutes since the epoch, so multiplying by 60000 gives
            // milliseconds.
            QCOMPARE(q.value(0).toLongLong() * 60000, first.toMSecsSinceEpoch());
            // offset_min holds the local offset in minutes: 120 for summer time here, 60 for the
            // second sample.
            QCOMPARE(q.value(1).toInt(), 120);
            // Rebuilding local time from the minute and the offset (120 × 60 seconds) gives 02:30
            // again.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(
                q.value(0).toLongLong() * 60000, QTimeZone(q.value(1).toInt() * 60));
            QCOMPARE(local.time(), QTime(2, 30));
            // t10 holds the temperature in tenths: sample 1's "21,1" is stored as 211.
            QCOMPARE(q.value(2).toInt(), 211); // "21,1"
            QCOMPARE(q.value(3).toInt(), sampleAt(first, 1).humidity);
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toLongLong() * 60000, second.toMSecsSinceEpoch());
            QCOMPARE(q.value(1).toInt(), 60);
            QVERIFY(!q.next());
        }
        db.close();
        // The handle is released before removeDatabase so the connection is no longer in use when
        // it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // The store read ahead while the window is built restores exactly what reading it at open
    // would: a base file changed after the read-ahead is read again, a damaged store is still
    // set aside and salvaged.
    void readAheadRestoresTheSame_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("nothing changes") << "";
        QTest::newRow("the base file grows after the read-ahead") << "grow";
        QTest::newRow("the base file is removed after the read-ahead") << "remove";
        QTest::newRow("the store is damaged") << "damage";
    }
    void readAheadRestoresTheSame()
    {
        QFETCH(QString, after);
        const QString opened = path(QStringLiteral("opened.log"));
        SaveToFile(test::twoSamples(), opened);
        {
            Run run(path());
            // The store keeps a reference to the opened file plus three minutes logged on top of
            // it.
            run.log.replace(ReadStationTable(opened), opened, run.log.mark());
            run.samples(3);
            run.store.waitForSync();
        }
        if (after == u"damage") {
            QFile store(path());
            QVERIFY(store.open(QIODevice::ReadWrite));
            // Overwrites 4096 bytes starting at offset 4196, past the first 4096 bytes of the
            // store file.
            store.seek(4096 + 100);
            store.write(QByteArray(4096, '\xA5'));
        }
        // What the program does at start: read ahead, then build the window, then open.
        LogStore::prepare(path());
        LogStore::waitForReadAhead();
        if (after == u"grow") {
            LogTable grown = test::twoSamples();
            // Grown: a cell changed and a row added, so the file no longer matches what the
            // read-ahead saw.
            grown.setCell(3, 2, QStringLiteral("changed"));
            grown.appendRow();
            SaveToFile(grown, opened);
        } else if (after == u"remove") {
            QVERIFY(QFile::remove(opened));
        }
        // The same start without the read-ahead, on a copy of the very same files.
        const QString copy = path(QStringLiteral("copy.db"));
        // The -wal and -shm companions are copied too, so the copy holds the same database state
        // as the original.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFile::exists(path() + suffix))
                QVERIFY(QFile::copy(path() + suffix, copy + suffix));

        // Only ahead opens the path that was read ahead; plain opens the copy as if there had been
        // no read-ahead.
        Run ahead(path());
        Run plain(copy);
        QCOMPARE(ahead.log.table(), plain.log.table());
        QCOMPARE(ahead.log.cursor(), plain.log.cursor());
        QCOMPARE(ahead.log.fileName(), plain.log.fileName());
        QCOMPARE(ahead.log.unsavedMinutes(), plain.log.unsavedMinutes());
        QCOMPARE(ahead.opened.setAsideAs.isEmpty(), plain.opened.setAsideAs.isEmpty());
        QCOMPARE(said(ahead.messages), said(plain.messages));
        // With no change, the restored table must show the file's own rows, not just minutes
        // logged on top.
        if (after.isEmpty())
            QCOMPARE(ahead.log.table().cell(1, 2), test::twoSamples().cell(1, 2));
    }

    // A store that cannot be written: logging goes on in memory, the station is told once, and
    // a retry that succeeds puts everything in the store.
    // A start that only restores writes nothing and starts no thread of the store's; the first
    // change starts the thread that makes it durable.
    void theSyncThreadStartsWithTheFirstChange()
    {
        {
            Run first(path());
            first.samples(3);
            first.store.waitForSync();
        }
        // Counted after the first Run is gone and before the second exists, so only threads of the
        // second Run add to it.
        const qsizetype before = threadNames().size();
        Run run(path());
        QVERIFY(run.opened.ok);
        // Three samples fill rows 1 to 3, so the cursor stands at the next free row, 4.
        QCOMPARE(run.log.cursor(), 4);
        QCOMPARE(threadNames().size(), before);
        run.samples(1, 3);
        // Exactly one new thread starts with the first change.
        QCOMPARE(threadNames().size(), before + 1);
        // Polled, since the thread may set its name only after it has started.
        QTRY_VERIFY(threadNames().contains(QStringLiteral("LogStoreSync")));
        run.store.waitForSync();
        QVERIFY(run.journal.keptSafe());
    }

    void anUnwritableStoreIsRetried()
    {
        // A plain file named "blocked" stands where the store's folder should be, so the store
        // cannot be created under it.
        const QString blocked = path(QStringLiteral("blocked"));
        {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString db = blocked + QStringLiteral("/talvent.db");
        {
            Run run(db);
            QVERIFY(!run.opened.ok);
            QVERIFY(!run.journal.keptSafe());
            run.samples(3);
            QCOMPARE(run.log.cursor(), 4);
            const QStringList texts = said(run.messages);
            // The failure is reported once at start, not again for each of the three samples.
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts.front().startsWith(QStringLiteral("The log is not being kept safe")),
                     qPrintable(texts.front()));

            // Once the file is removed, the retry can create the folder and the store.
            QVERIFY(QFile::remove(blocked));
            QVERIFY(run.journal.retry());
            QVERIFY(run.journal.keptSafe());
            QCOMPARE(said(run.messages).last(), QStringLiteral("The log is kept safe again"));
            run.samples(1, 3);
        }
        Run again(db);
        // The three minutes kept in memory and the one logged after the retry are all in the
        // store: cursor 5, four unsaved.
        QCOMPARE(again.log.cursor(), 5);
        QCOMPARE(again.log.unsavedMinutes(), 4);
        // Column 1 of row 4 is the time text of the minute logged after the retry, sample 3 at
        // 14:03:00.
        QCOMPARE(again.log.table().cell(1, 4), QStringLiteral("14:03:00"));
    }
};

// A QCoreApplication is enough, since this test creates no window.
QTEST_GUILESS_MAIN(TestLogJournal)
#include "tst_logjournal.moc"
