/*
 * Tests writeHistoryXlsx. initTestCase writes fixed rows for two stations into a temporary store
 * once; they cover the Berlin night that repeats its 02:xx hour (with a gap), the night that skips
 * it, frost, and a long January stretch. Each test exports a range through a HistoryQuery on that
 * store. It then checks the workbook with the unzip tool and reads its sheet parts back through
 * Sheet. Every cell is compared with rows picked straight from the same list by rowsIn. Further
 * tests cover splitting over sheets, progress reports and cancelling, targets that cannot be
 * written, a full disk and a store without a history.
 */
#include "../support/fullfilesystem.h"
#include "../support/xlsxsheet.h"
#include "history/historyxlsx.h"
#include "measurements/stationlog.h"
#include "store/historyquery.h"
#include "store/logstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

using namespace talvent;
using test::fileBytes;
using test::Sheet;

namespace
{

// A minute as the store keeps it.
struct Row {
    int station;
    // The minute's instant in UTC ms; offsetSeconds is the UTC offset in force where and when it
    // was logged.
    qint64 utcMs;
    int offsetSeconds;
    // Temperature in tenths of a degree, e.g. −35 is −3.5 °C.
    int tenths;
    int humidity;
};

qint64 utcMs(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
}

// Both stations as Berlin desk clocks log them: the autumn night whose 02:xx comes twice, with
// a quarter of an hour missing, the spring night that skips 02:xx, frost, and a long January
// stretch of station 1 for the work that reports progress.
QList<Row> generatedRows()
{
    const QTimeZone berlin("Europe/Berlin");
    QList<Row> rows;
    // Minutes whose instant lies in [gapFrom, gapTo) are left out. The defaults 0 and 0 leave out
    // none, since no ms is both ≥ 0 and < 0.
    const auto add = [&](int station, qint64 from, int minutes, qint64 gapFrom = 0,
                         qint64 gapTo = 0) {
        for (int i = 0; i < minutes; ++i) {
            const qint64 ms = from + qint64(i) * 60000;
            if (ms >= gapFrom && ms < gapTo)
                continue;
            // 7200 s before 01:00 UTC on 31 October, 3600 s after it.
            const int offset = berlin.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms));
            // Station 1 runs from −3.5 to 5.4 °C, station 2 from 21.5 down to 17.6 °C. The
            // humidity 20 + (i·13 + station) % 80 stays within 20 to 99.
            const int tenths = station == 1 ? -35 + (i * 7) % 90 : 215 - i % 40;
            rows.append({station, ms, offset, tenths, 20 + (i * 13 + station) % 80});
        }
    };
    // 9000 minutes make 6¼ days from 4 January, enough for progress to be reported amid the work.
    add(1, utcMs(2021, 1, 4, 0, 0), 9000);
    // 00:50 to 01:10 UTC: local 01:50 to 01:59, then 03:00 onward, with no 02:xx.
    add(1, utcMs(2021, 3, 28, 0, 50), 20);
    // 23:50 UTC to 02:10 UTC is 01:50 summer time to 03:10 winter time. The gap from 00:20 to
    // 00:35 UTC drops 15 minutes of the first 02:xx.
    add(1, utcMs(2021, 10, 30, 23, 50), 140, utcMs(2021, 10, 31, 0, 20),
        utcMs(2021, 10, 31, 0, 35));
    add(2, utcMs(2021, 3, 28, 0, 50), 20);
    add(2, utcMs(2021, 10, 30, 23, 50), 140);
    return rows;
}

LogSample sampleOf(const Row &r)
{
    LogSample s;
    // A fixed offset makes the date and time texts the local ones as logged, in the German form
    // with a decimal comma.
    s.instant = QDateTime::fromMSecsSinceEpoch(r.utcMs, QTimeZone(r.offsetSeconds));
    s.dateText = s.instant.toString(QStringLiteral("dd.MM.yyyy"));
    s.timeText = s.instant.toString(QStringLiteral("HH:mm:ss"));
    s.temperature = r.tenths / 10.0;
    s.temperatureText = QString::number(s.temperature, 'f', 1).replace(u'.', u',');
    s.humidity = r.humidity;
    return s;
}

// The minute's local time as logged, as a spreadsheet counts days.
double serialOf(const Row &r)
{
    // Adding the offset to a UTC date-time gives the local clock reading without any zone rules.
    // Its days since 30 December 1899, plus the day's fraction, give the serial; 31 October 2021
    // 02:00 gives 44500 + 2/24.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(r.utcMs, Qt::UTC).addSecs(r.offsetSeconds);
    return double(QDate(1899, 12, 30).daysTo(local.date())) +
           local.time().msecsSinceStartOfDay() / 86400000.0;
}

const QString DateTimeFormat = QStringLiteral("dd.mm.yyyy hh:mm");
const QString OneDecimal = QStringLiteral("0.0");
const QString General = QStringLiteral("General");

// Why the cell is not the number in the format; empty when it is.
QString numberMismatch(const Sheet &sheet, const QString &ref, double value, const QString &format)
{
    // The cell must exist, carry no type (a number), parse, lie within 1e-9 and have the format.
    // Empty results let callers join several checks into one message.
    if (!sheet.cells.contains(ref))
        return ref + QStringLiteral(": no cell");
    const Sheet::Cell cell = sheet.cells.value(ref);
    bool ok = false;
    const double got = cell.value.toDouble(&ok);
    if (cell.type.isEmpty() && ok && std::abs(got - value) < 1e-9 && cell.numberFormat == format)
        return QString();
    return QStringLiteral("%1: wanted %2 as %3, got type \"%4\", value \"%5\", format \"%6\"")
        .arg(ref)
        .arg(value, 0, 'g', 15)
        .arg(format, cell.type, cell.value, cell.numberFormat);
}

QString sheetPart(int sheet)
{
    return QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet);
}

} // namespace

class TestHistoryXlsx : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_storeDir;
    QString storePath() const { return m_storeDir.filePath(QStringLiteral("talvent.db")); }
    QList<Row> m_rows;
    // Made again for each data row in init, so every row starts in an empty folder, as the counts
    // of entries expect.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Sorted by instant, the order the workbook must list its minutes in.
    QList<Row> rowsIn(int station, qint64 fromMs, qint64 toMs) const
    {
        // Minutes whose instant lies in [from, to).
        QList<Row> rows;
        for (const Row &r : m_rows)
            if (r.station == station && r.utcMs >= fromMs && r.utcMs < toMs)
                rows.append(r);
        std::sort(rows.begin(), rows.end(),
                  [](const Row &a, const Row &b) { return a.utcMs < b.utcMs; });
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_storeDir.isValid());
        m_rows = generatedRows();
        LogStore store(storePath());
        QVERIFY(store.open().ok);
        for (int station = 1; station <= 2; ++station) {
            StationLog log(station);
            QList<LogSample> samples;
            for (const Row &r : std::as_const(m_rows))
                if (r.station == station)
                    samples.append(sampleOf(r));
            // Each station's minutes go in as one snapshot.
            QVERIFY2(store.writeSnapshot(log, FileRef(), 0, samples),
                     qPrintable(store.lastError()));
        }
    }
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Every minute of the range in order, one row each: its local time as logged as a date and
    // time, the temperature with one decimal, the humidity; over as many sheets as it takes,
    // each starting with the header row.
    void writesEveryMinuteTyped_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("rowsPerSheet");
        const qint64 autumn = utcMs(2021, 10, 30, 22, 0);
        const qint64 spring = utcMs(2021, 3, 28, 0, 0);
        // 1048575 is the sheet's limit of 1,048,576 rows less the header, so the range fits on one
        // sheet.
        QTest::newRow("autumn night, its hour twice and a gap")
            << 1 << autumn << autumn + 6 * 3600000 << 1048575;
        QTest::newRow("spring night, without its 02:xx")
            << 1 << spring << spring + 3 * 3600000 << 1048575;
        QTest::newRow("other station") << 2 << autumn << autumn + 6 * 3600000 << 1048575;
        // The start lies 1 ms into 23:55, so the first minute is 23:56. The minute at the end is
        // left out.
        QTest::newRow("from inside a minute, to left out")
            << 1 << utcMs(2021, 10, 30, 23, 55) + 1 << utcMs(2021, 10, 31, 1, 40) << 1048575;
        // Station 1 has 20 + 125 = 145 minutes here, which gives sheets of 40, 40, 40 and 25.
        QTest::newRow("both nights over sheets of 40 minutes")
            << 1 << spring << autumn + 6 * 3600000 << 40;
        // Station 2 has 160 minutes, exactly 8 full sheets, and no ninth.
        QTest::newRow("sheets exactly full") << 2 << spring << autumn + 6 * 3600000 << 20;
        // With no minutes a single sheet holds only the header: max(1, 0) = 1 sheet, 3 cells.
        QTest::newRow("no minute at all")
            << 1 << utcMs(2021, 6, 1, 0, 0) << utcMs(2021, 6, 2, 0, 0) << 1048575;
    }
    void writesEveryMinuteTyped()
    {
        QFETCH(int, station);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, rowsPerSheet);
        const QList<Row> expected = rowsIn(station, from, to);
        const QString file = m_dir->filePath(QStringLiteral("history.xlsx"));
        HistoryQuery query(storePath());
        QVERIFY(query.open());
        QList<qint64> reports;
        WorkProgress progress;
        progress.report = [&](qint64 done, qint64 total) {
            reports << done;
            // Continuing only while the total matches the expected count makes a wrong total
            // cancel the write and fail the test.
            return total == expected.size();
        };
        // Filled beforehand, so an error left uncleared after success shows.
        QString error = QStringLiteral("not cleared");
        QVERIFY2(writeHistoryXlsx(query, station, from, to, file, progress, &error, rowsPerSheet),
                 qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(reports.first(), 0);
        QCOMPARE(reports.last(), expected.size());

        QProcess check;
        // unzip -t checks every member of the archive. It has to be on the PATH.
        check.start(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());

        // ceil(n / rowsPerSheet), and at least one; one sheet more than that must not exist.
        const qsizetype sheets =
            std::max<qsizetype>(1, (expected.size() + rowsPerSheet - 1) / rowsPerSheet);
        QVERIFY(test::unzip(file, sheetPart(int(sheets) + 1)).isEmpty());
        qsizetype next = 0;
        for (int s = 1; s <= sheets; ++s) {
            const Sheet sheet = Sheet::read(file, sheetPart(s));
            QVERIFY2(sheet.xmlError.isEmpty(), qPrintable(sheet.xmlError));
            const QStringList header{QStringLiteral("time"), QStringLiteral("temperature"),
                                     QStringLiteral("humidity")};
            for (int c = 0; c < 3; ++c) {
                const Sheet::Cell cell = sheet.cells.value(test::columnName(c) + u'1');
                QVERIFY(test::isText(cell));
                QCOMPARE(cell.value, header.at(c));
                QVERIFY(cell.bold);
            }
            const qsizetype rows = std::min<qsizetype>(rowsPerSheet, expected.size() - next);
            // Three cells per row including the header: no cell beyond them.
            QCOMPARE(sheet.cells.size(), 3 * (rows + 1));
            for (int r = 2; r < rows + 2; ++r, ++next) {
                const Row &m = expected.at(next);
                const QString n = QString::number(r);
                QString why = numberMismatch(sheet, u'A' + n, serialOf(m), DateTimeFormat);
                why += numberMismatch(sheet, u'B' + n, m.tenths / 10.0, OneDecimal);
                why += numberMismatch(sheet, u'C' + n, m.humidity, General);
                QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("sheet %1: ").arg(s) + why));
            }
        }
        QCOMPARE(next, expected.size());
    }

    // The autumn's repeated hour shows as logged: 02:xx summer time, then 02:xx again.
    void repeatedHourShowsTwice()
    {
        const QString file = m_dir->filePath(QStringLiteral("autumn.xlsx"));
        HistoryQuery query(storePath());
        QVERIFY(query.open());
        QString error;
        const qint64 from = utcMs(2021, 10, 31, 0, 0);
        QVERIFY2(writeHistoryXlsx(query, 2, from, from + 2 * 3600000, file, {}, &error),
                 qPrintable(error));
        const Sheet sheet = Sheet::read(file, sheetPart(1));
        // Row 2 is 02:00 summer time, row 62 02:00 winter time, an hour of instants later.
        const double twoAm = 44500 + 2 / 24.0;
        QCOMPARE(numberMismatch(sheet, QStringLiteral("A2"), twoAm, DateTimeFormat), QString());
        QCOMPARE(numberMismatch(sheet, QStringLiteral("A62"), twoAm, DateTimeFormat), QString());
        QCOMPARE(numberMismatch(sheet, QStringLiteral("A121"), twoAm + 59 / 1440.0, DateTimeFormat),
                 QString());
    }

    // Cancel, at the start or amid the minutes, leaves the target as it was, or absent, and
    // nothing beside it.
    void cancelLeavesTheFile_data()
    {
        // The report returns false on call number cancelAt, counted from 0. With four reports, 3
        // cancels at the last one.
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<bool>("existing");
        QTest::newRow("at the start, over a file") << 0 << true;
        QTest::newRow("amid the minutes, over a file") << 1 << true;
        QTest::newRow("at the end, over a file") << 3 << true;
        QTest::newRow("amid the minutes, no file yet") << 1 << false;
    }
    void cancelLeavesTheFile()
    {
        QFETCH(int, cancelAt);
        QFETCH(bool, existing);
        const QString file = m_dir->filePath(QStringLiteral("history.xlsx"));
        const QByteArray before("an older workbook");
        if (existing) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(before);
        }
        HistoryQuery query(storePath());
        QVERIFY(query.open());
        // January's 9000 minutes report at 0, twice amid them and at the end.
        int reports = 0;
        WorkProgress progress;
        progress.report = [&](qint64, qint64) { return reports++ < cancelAt; };
        QString error = QStringLiteral("not cleared");
        QVERIFY(!writeHistoryXlsx(query, 1, utcMs(2021, 1, 1, 0, 0), utcMs(2021, 2, 1, 0, 0), file,
                                  progress, &error));
        // Calls 0 to cancelAt were made, cancelAt + 1 in all.
        QCOMPARE(reports, cancelAt + 1);
        // Cancelling is no error, so the message is cleared.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(QFile::exists(file), existing);
        if (existing)
            QCOMPARE(fileBytes(file), before);
        // Hidden files are counted too, so no leftover beside the target goes unseen.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(),
                 existing ? 1 : 0);
    }

    // A file that cannot be written gives the reason with its name and leaves nothing behind.
    void unwritableTargetGivesTheReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << "missing/history.xlsx";
        QTest::newRow("a file for a folder") << "plain.txt/history.xlsx";
        QTest::newRow("a folder for the file") << "folder";
    }
    void unwritableTargetGivesTheReason()
    {
        QFETCH(QString, name);
        QFile plain(m_dir->filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Both plain.txt and folder exist in every row, so each name meets its obstacle.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
        const QString file = m_dir->filePath(name);
        HistoryQuery query(storePath());
        QVERIFY(query.open());
        QString error;
        QVERIFY(!writeHistoryXlsx(query, 1, 0, utcMs(2022, 1, 1, 0, 0), file, {}, &error));
        // The message names the file and goes on with a reason.
        const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(file);
        QVERIFY2(error.startsWith(start) && error.size() > start.size(), qPrintable(error));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("folder"), QStringLiteral("plain.txt")}));
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).isEmpty());
    }

    // A disk that runs full amid the sheet: the reason, and the old workbook stays whole.
    void fullDiskGivesTheReason()
    {
        test::FullFileSystem disk;
        // Without a full file system available the test is skipped with its reason.
        if (!disk.isValid())
            QSKIP(qPrintable(disk.whyNot()));
        const QString file = disk.filePath(QStringLiteral("history.xlsx"));
        HistoryQuery query(storePath());
        QVERIFY(query.open());
        QString error;
        const qint64 autumn = utcMs(2021, 10, 30, 22, 0);
        // An hour of station 2 fits and becomes the old workbook.
        QVERIFY(writeHistoryXlsx(query, 2, autumn, autumn + 3600000, file, {}, &error));
        const QByteArray before = fileBytes(file);
        QVERIFY(disk.fill(4096));
        // The whole range of station 1 is then written, on the filled disk.
        QVERIFY(!writeHistoryXlsx(query, 1, 0, utcMs(2022, 1, 1, 0, 0), file, {}, &error));
        QCOMPARE(error,
                 QStringLiteral("Cannot create file \"%1\". No space left on device").arg(file));
        QCOMPARE(fileBytes(file), before);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral(".filler"), QStringLiteral("history.xlsx")}));
    }

    // A store without a history says so, and the target stays as it was.
    void unreadableStoreGivesTheReason()
    {
        // An empty file reads as a database without tables.
        const QString empty = m_dir->filePath(QStringLiteral("empty.db"));
        QFile other(empty);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // Opening succeeds; only reading the history fails.
        HistoryQuery query(empty);
        QVERIFY(query.open());
        const QString file = m_dir->filePath(QStringLiteral("history.xlsx"));
        QString error;
        QVERIFY(!writeHistoryXlsx(query, 1, 0, utcMs(2022, 1, 1, 0, 0), file, {}, &error));
        QVERIFY(!error.isEmpty());
        // The failure leaves no target behind.
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestHistoryXlsx)
#include "tst_historyxlsx.moc"
