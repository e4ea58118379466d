// A store that cannot be used as it is never stops the program or its logging: a damaged file is
// set aside with what could be read of it, an unwritable one leaves the log in memory until it
// can be written again, and the station says so on its page, never in a box.

#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "logfiles/logfileformat.h"
#include "store/logjournal.h"
#include "store/logstore.h"
#include "storesamples.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <map>

using namespace talvent;

namespace
{

using Rows = std::map<int, QStringList>;

// What the two stations said while the window opened the store and restored their logs.
struct Said {
    // What station 1 emitted through stationMessage.
    QStringList one;
    // What station 2 emitted through stationMessage.
    QStringList two;
};

// Collects the first argument of each caught signal, in order.
QStringList texts(const QSignalSpy &spy)
{
    QStringList all;
    for (const QList<QVariant> &args : spy)
        all << args.at(0).toString();
    return all;
}

// The spies are set up before keepLogs so the messages emitted while the store opens and the logs
// restore are captured.
Said keepLogs(TForm10 &form, const QString &path)
{
    QSignalSpy one(form.station(1), &ClockStation::stationMessage);
    QSignalSpy two(form.station(2), &ClockStation::stationMessage);
    form.keepLogs(path);
    return {texts(one), texts(two)};
}

// Set-aside files are named "<store>.damaged-*" in the store's folder; their -wal and -shm
// companions are left out, and the list is sorted by name.
QStringList setAsideFiles(const QString &path)
{
    const QFileInfo info(path);
    QStringList files;
    for (const QFileInfo &aside : info.dir().entryInfoList(
             {info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files, QDir::Name))
        if (!aside.fileName().endsWith(QLatin1String("-wal")) &&
            !aside.fileName().endsWith(QLatin1String("-shm")))
            files << aside.absoluteFilePath();
    return files;
}

// Station 1's data rows as the store holds them, read the way the program reads them.
Rows storedRows(const QString &path)
{
    // A new store on the same path, opened after the form is gone; a failed open gives an empty
    // map.
    LogStore store(path);
    if (!store.open().ok)
        return {};
    Rows rows;
    // Row 0 is skipped; each row is padded to DefaultColumns before its cell is put in place, so
    // rows with gaps still compare as full lists.
    for (const StoredLog::Cell &cell : store.read(1).cells)
        if (cell.row >= 1) {
            QStringList &row = rows[cell.row];
            while (row.size() < LogTable::DefaultColumns)
                row << QString();
            row[cell.column] = cell.text;
        }
    return rows;
}

// Counts station 1's entries in the samples history, or -1 when the database cannot be opened or
// queried.
qsizetype storedSamples(const QString &path)
{
    const QString name = QStringLiteral("tst_storedamage-samples");
    qsizetype count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT COUNT(*) FROM samples WHERE station = 1")) &&
            q.next())
            count = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The cells of one row across the default columns, empty where unset.
QStringList rowOf(const LogTable &table, int row)
{
    QStringList cells;
    for (int c = 0; c < LogTable::DefaultColumns; ++c)
        cells << table.cell(c, row);
    return cells;
}

// Logs one more minute at station 1; it shows in the table whatever became of the store.
QStringList logOneMinute(TForm10 &form)
{
    StationLog *log = form.station(1)->log();
    // The sample is chosen by the row it lands in, so row r always holds sampleFor(r) and later
    // reads can be checked.
    const int row = log->cursor();
    const LogSample sample = test::sampleFor(row);
    log->append(sample);
    // An empty result means the minute did not show in the table at the expected row, or the
    // cursor moved by other than one.
    if (log->cursor() != row + 1 || rowOf(log->table(), row) != test::cellsOf(sample))
        return {};
    return test::cellsOf(sample);
}

// A log of the given number of minutes, in a store that is then closed for good.
bool writeStore(const QString &path, int minutes)
{
    // The store is destroyed on return, closed for good, which the truncation test relies on to
    // find no -wal file.
    LogStore store(path);
    if (!store.open().ok)
        return false;
    StationLog log(1);
    LogJournal journal(&store, &log);
    // Restoring first attaches the journal to the empty store before any minute is logged.
    journal.restore();
    for (int row = 1; row <= minutes; ++row)
        log.append(test::sampleFor(row));
    store.waitForSync();
    return journal.keptSafe();
}

// Pads the prefix with pseudo-random bytes up to size; the fixed seed gives the same bytes on
// every run, e.g. a 16-byte prefix and size 12288 gives 12272 random bytes.
QByteArray garbage(const QByteArray &prefix, int size)
{
    QByteArray bytes = prefix;
    QRandomGenerator random(20210109);
    while (bytes.size() < size)
        bytes.append(char(random.bounded(256)));
    return bytes;
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestStoreDamage : public QObject
{
    Q_OBJECT
private:
    // One temporary config folder for the whole test case, set up in initTestCase.
    QTemporaryDir m_config;
    // Records every notice box the program would show; recreated in init so each case starts with
    // none.
    std::unique_ptr<test::RecordingNotices> m_boxes;

    // True when no message, information, error or question box was requested.
    bool noBoxes() const
    {
        return m_boxes->messages.isEmpty() && m_boxes->informations.isEmpty() &&
               m_boxes->errors.isEmpty() && m_boxes->questions.isEmpty();
    }

    // The damaged store was set aside whole and named to station 1; a new one keeps the log.
    void checkSetAside(const QString &path, const QByteArray &damaged, const Said &said,
                       TForm10 &form)
    {
        QVERIFY(noBoxes());
        const QStringList aside = setAsideFiles(path);
        // Exactly one set-aside file, byte for byte what the damaged store held.
        QCOMPARE(aside.size(), 1);
        QFile kept(aside.constFirst());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        // Station 1 names the set-aside file in exactly one message; station 2 says nothing.
        const QStringList naming = said.one.filter(aside.constFirst());
        QVERIFY2(naming.size() == 1, qPrintable(said.one.join(u'\n')));
        QCOMPARE(said.two, QStringList());
        // Both stations carry on with a new, writable store.
        QVERIFY(form.journal(1)->keptSafe());
        QVERIFY(form.journal(2)->keptSafe());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }
    void init()
    {
        m_boxes = std::make_unique<test::RecordingNotices>();
        test::seedSettings();
    }
    void cleanup() { m_boxes.reset(); }

    void garbageIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Three blocks of 4096 random bytes with nothing recognisable.
        QTest::newRow("random bytes") << garbage({}, 3 * 4096);
        // The 16-byte prefix is the 15-character header text plus its terminating zero.
        QTest::newRow("database header, then garbage")
            << garbage(QByteArray("SQLite format 3", 16), 3 * 4096);
        // A log file's text put where the store should be, repeated 200 times.
        QTest::newRow("a text file") << QByteArray("09.01.2021;14:01:00;23,5;45\r\n").repeated(200);
    }
    void garbageIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("talvent.db"));
        QVERIFY(writeFile(path, bytes));

        auto form = std::make_unique<TForm10>();
        const Said said = keepLogs(*form, path);
        checkSetAside(path, bytes, said, *form);
        // checkSetAside can fail only inside itself, so the test stops here rather than going on
        // with a bad state.
        if (QTest::currentTestFailed())
            return;
        // Nothing can be read from garbage, so the log starts empty at row 1.
        QCOMPARE(form->station(1)->log()->cursor(), 1);
        const QStringList logged = logOneMinute(*form);
        QVERIFY(!logged.isEmpty());
        QVERIFY(form->journal(1)->keptSafe());
        // Destroying the form closes the store before storedRows opens it again.
        form.reset();
        QCOMPARE(storedRows(path), (Rows{{1, logged}}));
        // Reopening the new store does not set anything aside a second time.
        QCOMPARE(setAsideFiles(path).size(), 1);
    }

    void truncatedStoreIsSalvaged_data()
    {
        // 4096 keeps only the first 4096 bytes, 60 cuts into the header.
        QTest::addColumn<int>("kept"); // bytes of the file left; 0 for half of it
        QTest::newRow("half") << 0;
        QTest::newRow("first page") << 4096;
        QTest::newRow("part of the header") << 60;
    }
    void truncatedStoreIsSalvaged()
    {
        QFETCH(int, kept);
        // Enough minutes to make the file more than eight blocks of 4096 bytes, so half the file
        // and the first block are different cuts.
        constexpr int Minutes = 300;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("talvent.db"));
        QVERIFY(writeStore(path, Minutes));
        // Closed for good: the whole database is in its main file.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QFile file(path);
        const qint64 size = file.size();
        QVERIFY2(size > 8 * 4096, qPrintable(QString::number(size)));
        // A kept of 0 halves the file; the damaged bytes are read back to compare with the
        // set-aside copy.
        QVERIFY(file.resize(kept > 0 ? kept : size / 2));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray damaged = file.readAll();
        file.close();

        auto form = std::make_unique<TForm10>();
        const Said said = keepLogs(*form, path);
        checkSetAside(path, damaged, said, *form);
        if (QTest::currentTestFailed())
            return;
        // Whatever came back was logged, in the order it was logged; nothing is made up.
        const StationLog *log = form->station(1)->log();
        int next = 1;
        // Each restored row must match a logged minute later than the previous row's, so rows come
        // back in logged order and none is invented; e.g. rows matching minutes 5 and 9 leave next
        // at 10.
        for (int row = 1; row < log->cursor(); ++row) {
            const QStringList cells = rowOf(log->table(), row);
            const auto matches = [&](int minute) {
                const QStringList logged = test::cellsOf(test::sampleFor(minute));
                for (int c = 0; c < LogTable::DefaultColumns; ++c)
                    if (!cells.at(c).isEmpty() && cells.at(c) != logged.at(c))
                        return false;
                return true;
            };
            while (next <= Minutes && !matches(next))
                ++next;
            // No logged minute from next on matches this row.
            QVERIFY2(next <= Minutes, qPrintable(cells.join(u' ')));
            ++next;
        }
        qInfo("%d of %d rows salvaged", log->cursor() - 1, Minutes);
        // With half the file there, the rows in that half are read back.
        if (kept <= 0)
            QVERIFY(log->cursor() > 1);
        const int row = log->cursor();
        const QStringList logged = logOneMinute(*form);
        QVERIFY(!logged.isEmpty());
        form.reset();
        // The minute logged after salvage is stored at the row where the cursor stood.
        QCOMPARE(storedRows(path)[row], logged);
    }

    void unwritableStoreKeepsLogInMemory_data()
    {
        QTest::addColumn<bool>("readOnlyFolder"); // else a file stands where the folder goes
        QTest::newRow("read-only folder") << true;
        QTest::newRow("a file in the folder's place") << false;
    }
    void unwritableStoreKeepsLogInMemory()
    {
        QFETCH(bool, readOnlyFolder);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        QString path;
        // Gives the folder write permission back on any exit, skip and failure included, so the
        // temporary folder can be removed.
        const auto writable = qScopeGuard([&] {
            if (readOnlyFolder)
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (readOnlyFolder) {
            QVERIFY(QDir().mkpath(folder));
            // Read and search for everyone, write for no one.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup |
                                                      QFile::ReadOther | QFile::ExeOther));
            QFile probe(folder + QStringLiteral("/probe"));
            // If the write succeeds anyway the folder is not read-only for this user, so the case
            // is skipped.
            if (probe.open(QIODevice::WriteOnly)) {
                probe.close();
                probe.remove();
                QSKIP("this user writes to a read-only folder anyway (root); the case of a file "
                      "in the folder's place stands for it");
            }
            path = folder + QStringLiteral("/talvent.db");
        } else {
            // A file named "data" makes any path below it impossible, here a folder two levels
            // down.
            QVERIFY(writeFile(folder, "not a folder"));
            path = folder + QStringLiteral("/store/talvent.db");
        }

        auto form = std::make_unique<TForm10>();
        const Said said = keepLogs(*form, path);
        QVERIFY(noBoxes());
        // Both stations say once that the log is not kept safe, each on its own page.
        for (const QStringList &station : {said.one, said.two}) {
            QCOMPARE(station.size(), 1);
            QVERIFY2(station.constFirst().contains(QLatin1String("not being kept safe")),
                     qPrintable(station.constFirst()));
        }
        QVERIFY(!form->journal(1)->keptSafe());

        // The log goes on in memory, told once, not every minute.
        QSignalSpy later(form->station(1), &ClockStation::stationMessage);
        const QStringList first = logOneMinute(*form);
        const QStringList second = logOneMinute(*form);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // Logging in memory is silent; the failure was reported once at start.
        QCOMPARE(texts(later), QStringList());
        QVERIFY(noBoxes());

        // Once the folder can be written, the next try puts the whole log there.
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        else
            QVERIFY(QFile::remove(folder));
        // A successful retry writes the whole in-memory log and says so exactly once.
        QVERIFY(form->journal(1)->retry());
        QCOMPARE(texts(later), QStringList{QStringLiteral("The log is kept safe again")});
        form.reset();
        // Both minutes logged while the store was unwritable reach the table rows and the samples
        // history.
        QCOMPARE(storedRows(path), (Rows{{1, first}, {2, second}}));
        QCOMPARE(storedSamples(path), 2);
    }

    void firstStartCreatesTheFolderQuietly()
    {
        QTemporaryDir dir;
        // Neither folder exists yet; opening must create them.
        const QString path = dir.filePath(QStringLiteral("new/deeper/talvent.db"));
        auto form = std::make_unique<TForm10>();
        const Said said = keepLogs(*form, path);
        // A first start creates the store without any message or box.
        QCOMPARE(said.one, QStringList());
        QCOMPARE(said.two, QStringList());
        QVERIFY(noBoxes());
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(form->journal(1)->keptSafe());
        const QStringList logged = logOneMinute(*form);
        QVERIFY(!logged.isEmpty());
        form.reset();
        QCOMPARE(storedRows(path), (Rows{{1, logged}}));
        QCOMPARE(storedSamples(path), 1);
    }

    // A log opened from a file keeps only the rows logged on top in the store; the file must be
    // the same at the next start for its rows to come back.
    void changedLogFileIsNotRestored_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("lost");
        QTest::newRow("unchanged") << QStringLiteral("none") << false;
        QTest::newRow("rewritten") << QStringLiteral("rewrite") << true;
        // Size and modification time are put back, so only the content shows the change.
        QTest::newRow("same size and time") << QStringLiteral("same size and time") << true;
        QTest::newRow("removed") << QStringLiteral("remove") << true;
    }
    void changedLogFileIsNotRestored()
    {
        QFETCH(QString, change);
        QFETCH(bool, lost);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("talvent.db"));
        const QString file = dir.filePath(QStringLiteral("clock1.log"));
        LogTable fileTable;
        // Three data rows at rows 1 to 3, each followed by appendRow.
        for (int row = 1; row <= 3; ++row) {
            const QStringList cells = test::cellsOf(test::sampleFor(row));
            for (int c = 0; c < LogTable::DefaultColumns; ++c)
                fileTable.setCell(c, row, cells.at(c));
            fileTable.appendRow();
        }
        SaveToFile(fileTable, file);

        LogTable logged;
        {
            LogStore store(db);
            QVERIFY(store.open().ok);
            StationLog log(1);
            LogJournal journal(&store, &log);
            journal.restore();
            // The file's rows come first, then minutes 4 and 5 on top, so the cursor ends at 6.
            log.replace(ReadStationTable(file), file, log.mark());
            log.append(test::sampleFor(4));
            log.append(test::sampleFor(5));
            QVERIFY(journal.keptSafe());
            store.waitForSync();
            logged = log.table();
        }

        // Size and time of the file as the store saw it, taken before any change.
        const FileRef before = FileRef::of(file);
        LogTable other = fileTable;
        // Same length, so only the content tells the files apart.
        other.setCell(2, 2,
                      other.cell(2, 2) == QLatin1String("11,1") ? QStringLiteral("22,2")
                                                                : QStringLiteral("11,1"));
        if (change == QLatin1String("rewrite")) {
            // The extra cell at row 4 makes the rewritten file differ in size as well.
            other.setCell(0, 4, QStringLiteral("extra"));
            SaveToFile(other, file);
        } else if (change == QLatin1String("same size and time")) {
            const QDateTime modified = QFileInfo(file).lastModified();
            SaveToFile(other, file);
            QFile rewritten(file);
            QVERIFY(rewritten.open(QIODevice::ReadWrite));
            // Sets the modification time back to what it was before the rewrite.
            QVERIFY(rewritten.setFileTime(modified, QFileDevice::FileModificationTime));
            rewritten.close();
            const FileRef after = FileRef::of(file);
            QCOMPARE(after.size, before.size);
            QCOMPARE(after.modifiedMs, before.modifiedMs);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(file));
        }

        // The first start after the change, then one more start with what it left.
        LogTable restored;
        // The first start reports the change; the second finds the state the first one stored and
        // must restore the same table.
        for (int start = 1; start <= 2; ++start) {
            LogStore store(db);
            const LogStore::Opened opened = store.open();
            QVERIFY(opened.ok);
            QCOMPARE(opened.setAsideAs, QString());
            StationLog log(1);
            LogJournal journal(&store, &log);
            QSignalSpy said(&journal, &LogJournal::message);
            journal.restore();
            const QStringList messages = texts(said);
            QVERIFY(journal.keptSafe());
            QCOMPARE(log.fileName(), file);
            // The two minutes logged on top are kept whether or not the file's rows survive.
            QCOMPARE(log.unsavedMinutes(), 2);
            // The file is still named in the message about a change, and the second start reports
            // the kept minutes normally.
            if (start == 2 || !lost) {
                QCOMPARE(messages, QStringList{QStringLiteral("2 logged minutes restored")});
            } else {
                QCOMPARE(messages.size(), 1);
                QVERIFY2(messages.constFirst().contains(QLatin1String("was changed or removed")) &&
                             messages.constFirst().contains(before.path),
                         qPrintable(messages.constFirst()));
            }
            if (!lost) {
                QVERIFY(log.table() == logged);
                QCOMPARE(log.cursor(), 6);
            } else {
                // Without the file's rows, minutes 4 and 5 move up to rows 1 and 2, so the data
                // ends at row 3 and the cursor stands there.
                QCOMPARE(log.cursor(), 3);
                QCOMPARE(StationLog::dataEnd(log.table()), 3);
                QCOMPARE(rowOf(log.table(), 1), test::cellsOf(test::sampleFor(4)));
                QCOMPARE(rowOf(log.table(), 2), test::cellsOf(test::sampleFor(5)));
            }
            // The second start restores exactly what the first one did.
            if (start == 2)
                QVERIFY(log.table() == restored);
            restored = log.table();
        }
    }
};

// A full application, since TForm10 is a window.
QTEST_MAIN(TestStoreDamage)
#include "tst_storedamage.moc"
