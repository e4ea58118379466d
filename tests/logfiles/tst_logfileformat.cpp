/*
 * Qt Test cases for the log file format. Saving a LogTable must give exact bytes. Loading must
 * read those bytes back in several encodings, resize an existing table while keeping cells that no
 * record names, and refuse anything that is not a log without touching the table. Each slot ending
 * in _data fills columns and rows that its twin fetches one row at a time. Helpers build UTF-16 LE
 * bytes by hand, swap them to big-endian, prefill a 4x6 table and fake a device that fails after a
 * byte quota, so both the file functions and the device functions (encodeLogFile, loadLogFile,
 * saveLogFile) can be driven into error paths.
 */
#include "../support/fullfilesystem.h"
#include "../support/logfixtures.h"
#include "../support/sequentialbytes.h"
#include "core/apperror.h"
#include "logfiles/logfileformat.h"
#include "logfiles/xlsxexport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace talvent;

namespace
{

QString dataPath(const QString &name)
{
    // If TALVENT_TEST_DATA is unset the path becomes "/name", readBytes then returns empty, and
    // the byte-for-byte test stops at its isEmpty check.
    return QString::fromLocal8Bit(qgetenv("TALVENT_TEST_DATA")) + u'/' + name;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array rather than an error, so it simply
    // compares unequal to any expected content.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY2 and QCOMPARE return from this helper only; the calling test runs on after a failed
    // write, though the failure is already recorded.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    // Low byte first, one pair per UTF-16 unit: 'A' (0x0041) becomes 41 00, and a character beyond
    // U+FFFF gives two units, as QString already stores it.
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

QByteArray utf16File(const QString &text)
{
    // FF FE is the little-endian byte order mark; codesLineBreaksOnOneLine shows that
    // encodeLogFile writes this same form.
    return QByteArray("\xFF\xFE").append(utf16(text));
}

using test::twoSamples;

QByteArray bigEndian(QByteArray littleEndian)
{
    // Swaps each byte pair, so FF FE becomes FE FF and 41 00 becomes 00 41; an odd last byte stays
    // where it is.
    for (qsizetype i = 0; i + 1 < littleEndian.size(); i += 2)
        std::swap(littleEndian[i], littleEndian[i + 1]);
    return littleEndian;
}

// A table that is already there when a file is loaded into it: 4 x 6, cells "r<row>c<col>"
// in rows 1 to 4, widths 10 to 40.
LogTable filledTable()
{
    LogTable table(4, 6);
    for (int c = 0; c < 4; ++c) {
        // Row 0 holds the header texts and row 5 stays empty, which the "0,5=" style checks rely
        // on.
        table.setCell(c, 0, LogTable::headerText(c));
        table.setColumnWidth(c, 10 * (c + 1));
        for (int r = 1; r <= 4; ++r)
            table.setCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    return table;
}

// A device that accepts a few bytes and then fails, like a disk that runs full.
class FailDevice : public QIODevice
{
public:
    // Opens itself write-only at once, so a write() reaches writeData without further setup.
    explicit FailDevice(qint64 accept) : m_accept(accept) { open(QIODevice::WriteOnly); }
    // Every byte accepted so far; it never grows past the quota.
    QByteArray written;

protected:
    // Write-only device: any read fails.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // All or nothing: a write that would pass the quota stores nothing, and the errorString
        // set here is the text saveLogFile must pass on.
        if (written.size() + size > m_accept) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written.append(data, size);
        return size;
    }

private:
    // Quota counted over all writes together, not per call.
    qint64 m_accept;
};

} // namespace

class TestLogFileFormat : public QObject
{
    Q_OBJECT
private:
    // One scratch folder for the test object, removed when it is destroyed; each case picks its
    // own file names inside it.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void savesTheFixturesByteForByte_data()
    {
        QTest::addColumn<LogTable>("table");
        QTest::addColumn<QString>("fixture");
        QTest::newRow("two samples") << twoSamples() << "two_samples.log";
        QTest::newRow("no samples") << LogTable() << "empty_table.log";
    }
    // The same table is checked three ways: bytes in memory, bytes on disk, and a load of that
    // file, which must give back the saved table.
    void savesTheFixturesByteForByte()
    {
        QFETCH(LogTable, table);
        QFETCH(QString, fixture);
        const QByteArray expected = readBytes(dataPath(fixture));
        // An empty read means the fixture was not found, which would otherwise show up only as a
        // puzzling byte mismatch.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(encodeLogFile(table), expected);

        const QString file = path(fixture);
        SaveToFile(table, file);
        QCOMPARE(readBytes(file), expected);

        // Loading into a 1x1 table means equality can only come from what the file holds, size
        // included.
        LogTable loaded(1, 1);
        LoadFromFile(loaded, file);
        QCOMPARE(loaded, table);
    }

    void loadsEveryEncoding_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("UTF-16 LE") << "two_samples.log";
        QTest::newRow("UTF-8 with mark") << "two_samples_utf8.log";
        QTest::newRow("UTF-16 BE") << "two_samples_utf16be.log";
        QTest::newRow("no mark, 8-bit") << "two_samples_nomark.log";
    }
    void loadsEveryEncoding()
    {
        QFETCH(QString, fixture);
        LogTable table;
        LoadFromFile(table, dataPath(fixture));
        QCOMPARE(table, twoSamples());
        // The degree sign lies outside ASCII, so a fixture decoded with the wrong codec shows up
        // here.
        QCOMPARE(table.cell(2, 0), QStringLiteral("Temperature \u00B0C"));
    }

    void roundTripsCellTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("decimal comma") << "23,5"
                                       << "23,5";
        QTest::newRow("commas") << ",a,,b,"
                                << ",a,,b,";
        QTest::newRow("degree sign") << "\u00B0C"
                                     << "\u00B0C";
        QTest::newRow("beyond Latin-1") << "\u03A9 \u20AC \u6F22 \U0001F600"
                                        << "\u03A9 \u20AC \u6F22 \U0001F600";
        QTest::newRow("tab") << "a\tb"
                             << "a\tb";
        // coded as U+0009 U+0008, as codesLineBreaksOnOneLine shows, decoded back to CR LF on
        // load, after which the cell keeps only the text before it.
        QTest::newRow("CR LF keeps the first line") << "first\r\nsecond"
                                                    << "first";
        // A text is decoded only when it holds a coded LF, so a lone CR comes back as a tab.
        QTest::newRow("lone CR") << "first\rsecond"
                                 << "first\tsecond";
        // LF is coded as U+0008, which makes the loader decode the text, so it comes back
        // unchanged.
        QTest::newRow("lone LF") << "first\nsecond"
                                 << "first\nsecond";
        // Written raw, a NUL would end the file there; coded, the rest of the file survives.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                             << QStringLiteral("a\u0001b");
    }
    void roundTripsCellTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, loaded);
        // The text between cells of its own row and the next, so a broken line shows up as
        // a lost or invented neighbour.
        LogTable table = twoSamples();
        table.setCell(1, 1, text);
        // Also stops a record for 2,1 from sitting right after the text under test.
        table.setCell(2, 1, QString()); // an empty cell writes no record
        // A width set here must also survive the round trip.
        table.setColumnWidth(2, 57);
        const QByteArray bytes = encodeLogFile(table);
        // Cell 2,1 was emptied, so no record for it may appear; a match would mean the text had
        // leaked into a line of its own.
        QVERIFY(!bytes.contains(utf16(QStringLiteral("\r\n2,1,"))));

        QBuffer buffer;
        buffer.setData(bytes);
        LogTable back;
        const LogFileLoad result = loadLogFile(&buffer, QStringLiteral("x.log"), back);
        QVERIFY2(result.ok, qPrintable(result.error));
        // Only the cell under test may differ from what was saved; the size, the other cells and
        // the width must match.
        LogTable expected = table;
        expected.setCell(1, 1, loaded);
        QCOMPARE(back, expected);
    }

    void codesLineBreaksOnOneLine()
    {
        LogTable table(1, 2);
        table.setCell(0, 1, QStringLiteral("a\r\nb"));
        // The size line holds the column and row counts, then cw records give widths, then
        // column,row,text records; CR is coded as U+0009 and LF as U+0008, so each record stays
        // one line.
        QCOMPARE(encodeLogFile(table),
                 utf16File(QStringLiteral("1,2\r\ncw 0,113\r\n0,1,a\u0009\u0008b\r\n")));
    }

    void loadResizesAndKeepsCells_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // "c,r=text" cells and "w c=width" widths the loaded table must show.
        QTest::addColumn<QStringList>("expected");

        // Cells the file does not name keep their old text and width; new row 7 starts empty.
        QTest::newRow("growing keeps the cells without a record")
            << QByteArray("4,8\r\n0,1,new\r\n") << 4 << 8
            << QStringList{"0,1=new", "1,1=r1c1", "3,4=r4c3", "0,7=", "w 0=10", "w 3=40"};
        // After shrinking to three rows, rows 3 and 4 read as empty, so their old texts are gone.
        QTest::newRow("shrinking drops the rows beyond")
            << QByteArray("4,3\r\n2,1,x\r\n") << 4 << 3
            << QStringList{"2,1=x", "0,2=r2c0", "0,3=", "0,4="};
        // Column 2 is gone and reads as empty; the cw record replaces column 1's width.
        QTest::newRow("fewer columns") << QByteArray("2,6\r\ncw 1,77\r\n") << 2 << 6
                                       << QStringList{"1,1=r1c1", "2,1=", "w 0=10", "w 1=77"};
        // New column 5 gets width 64 although no cw record names it.
        QTest::newRow("more columns") << QByteArray("6,6\r\n5,1,z\r\n") << 6 << 6
                                      << QStringList{"5,1=z", "3,1=r1c3", "w 5=64"};
        // Column 4 and row 6 lie one past the 4x6 size, so those records and the cw for column 4
        // change nothing, and column 3 keeps width 40.
        QTest::newRow("records outside the size are ignored")
            << QByteArray("4,6\r\n4,1,x\r\n0,6,y\r\n0,1,in\r\ncw 4,5\r\n") << 4 << 6
            << QStringList{"0,1=in", "0,5=", "w 3=40"};
        // An empty text clears the cell, unlike a missing record, which keeps it.
        QTest::newRow("an empty record empties its cell")
            << QByteArray("4,6\r\n1,1,\r\n") << 4 << 6 << QStringList{"1,1=", "0,1=r1c0"};
        // Signed numbers, a leading blank, a record without text, a width that is not a number, a
        // negative width and an empty line are each passed over without error; width 20 stays.
        QTest::newRow("lines of no known kind are skipped")
            << QByteArray("4,6\r\nhello\r\n-1,2,x\r\n0,+1,x\r\n 0,1,x\r\n0,1\r\ncw x,5\r\n"
                          "cw 1,-5\r\n\r\n0,2,ok\r\n")
            << 4 << 6 << QStringList{"0,2=ok", "0,1=r1c0", "w 1=20"};
        // CR alone, LF alone, CR LF and a last line without an end all close a line.
        QTest::newRow("every kind of line end") << QByteArray("4,6\rcw 0,5\n0,1,a\r\n1,1,b") << 4
                                                << 6 << QStringList{"0,1=a", "1,1=b", "w 0=5"};
        // The length 20 keeps the zero byte in the array: 5 + 7 + 1 + 7 bytes; nothing after the
        // zero is read, so row 2 keeps its old text.
        QTest::newRow("NUL ends the text") << QByteArray("4,6\r\n0,1,a\r\n\0000,2,b\r\n", 20) << 4
                                           << 6 << QStringList{"0,1=a", "0,2=r2c0"};
        // A tab with no U+0008 stays a tab; once U+0008 is present, U+0009 U+0008 becomes CR LF
        // and only the first line is kept, U+0001 becomes NUL and a lone U+0008 becomes LF.
        QTest::newRow("decoding only with a U+0008")
            << QByteArray("4,6\r\n0,1,a\tb\r\n1,1,a\tb\x08"
                          "c\r\n2,1,x\x01y\x08\r\n")
            << 4 << 6
            << QStringList{"0,1=a\tb", "1,1=a", QStringLiteral("2,1=x") + QChar(0) + "y\n"};
        // A later record for the same cell overwrites the earlier one.
        QTest::newRow("the last of two records wins")
            << QByteArray("4,6\r\n0,1,a\r\n0,1,b\r\n") << 4 << 6 << QStringList{"0,1=b"};

        // A damaged line costs that line only; the records around it are read.
        QTest::newRow("a line of control characters is skipped")
            << QByteArray("4,6\r\n0,1,a\r\n\x01\x02\x03\x04\x7f\r\n1,1,b\r\n") << 4 << 6
            << QStringList{"0,1=a", "1,1=b"};
        // 4096 is even, so the UTF-16 units after the garbage stay aligned and the record 1,1,b is
        // read.
        QByteArray garbage = utf16File(QStringLiteral("4,6\r\n0,1,a\r\n"));
        // Fixed seed, so the same garbage on every run.
        QRandomGenerator random(7);
        for (int i = 0; i < 4096; ++i) // no zero byte, so no U+0000, CR or LF: a single line
            garbage.append(char(random.bounded(1, 256)));
        garbage.append(utf16(QStringLiteral("\r\n1,1,b\r\n")));
        QTest::newRow("a line of binary garbage is skipped")
            << garbage << 4 << 6 << QStringList{"0,1=a", "1,1=b", "2,1=r1c2"};
        // An unpaired low surrogate and U+FFFF on a line that is no record cost that line only.
        QTest::newRow("broken UTF-16 in a line of no known kind")
            << utf16File(QStringLiteral("4,6\r\n") + QChar(0xDC00) + QChar(0xFFFF) +
                         QStringLiteral("\r\n0,1,a\r\n"))
            << 4 << 6 << QStringList{"0,1=a", "1,1=r1c1"};
        // C3 is a UTF-8 lead byte that is followed by ASCII '(', so only C3 becomes U+FFFD; a lone
        // FF does the same.
        QTest::newRow("bytes that are no UTF-8 read as U+FFFD")
            << QByteArray("\xEF\xBB\xBF"
                          "4,6\r\n0,1,\xC3\x28\r\n1,1,\xFF\r\n2,1,ok\r\n")
            << 4 << 6 << QStringList{"0,1=\uFFFD(", "1,1=\uFFFD", "2,1=ok", "0,2=r2c0"};
        // The odd byte after the last whole unit is dropped, and the last line counts without a CR
        // LF.
        QTest::newRow("a lone final UTF-16 byte is left out")
            << utf16File(QStringLiteral("4,6\r\n0,1,a\r\n1,1,b")).append('x') << 4 << 6
            << QStringList{"0,1=a", "1,1=b", "2,1=r1c2"};
    }
    void loadResizesAndKeepsCells()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QStringList, expected);
        QBuffer buffer;
        buffer.setData(file);
        // The prefilled table lets each check tell a kept old cell from one the file set.
        LogTable table = filledTable();
        const LogFileLoad result = loadLogFile(&buffer, QStringLiteral("x.log"), table);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(table.columnCount(), columns);
        QCOMPARE(table.rowCount(), rows);
        for (const QString &check : expected) {
            // Split at the first '=' so expected texts may themselves hold commas.
            const qsizetype eq = check.indexOf(u'=');
            if (check.startsWith(u"w ")) {
                // eq - 2 is the length of the column number after "w ".
                QCOMPARE(table.columnWidth(check.mid(2, eq - 2).toInt()),
                         check.mid(eq + 1).toInt());
            } else {
                const QStringList at = check.left(eq).split(u',');
                QCOMPARE(table.cell(at[0].toInt(), at[1].toInt()), check.mid(eq + 1));
            }
        }
    }

    void rejectsFilesThatAreNoLog_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("only a mark") << QByteArray("\xFF\xFE");
        QTest::newRow("no columns") << QByteArray("0,5\r\n");
        QTest::newRow("no rows") << QByteArray("4,0\r\n");
        QTest::newRow("signed count") << QByteArray("-4,2\r\n");
        QTest::newRow("blank before the count") << QByteArray(" 4,2\r\n");
        QTest::newRow("garbage on the size line") << QByteArray("4,2garbage\r\n0,0,Date\r\n");
        QTest::newRow("one count only") << QByteArray("4\r\n");
        // The count fits in int yet is refused; loadsATwoYearLog shows that about a million rows
        // are accepted.
        QTest::newRow("two billion rows") << QByteArray("4,2000000000\r\n");
        QTest::newRow("ten billion cells") << QByteArray("100000,100000\r\n");
        QTest::newRow("count beyond int") << QByteArray("4,99999999999999999999\r\n");
        QTest::newRow("more cells than the file could fill")
            << QByteArray("4,4000000\r\n0,0,a\r\n");
        // The size line must be the first line; a record before it makes the file no log.
        QTest::newRow("records first") << QByteArray("0,0,Date\r\n4,2\r\n");
        QTest::newRow("a size line of binary garbage")
            << QByteArray("\x01\x02\x7f\xfe,\x03\r\n0,0,Date\r\n");
        QTest::newRow("UTF-8 mark, size line not UTF-8")
            << QByteArray("\xEF\xBB\xBF"
                          "4,\xC3\x28\r\n0,0,Date\r\n");
        // A mark and one byte hold no whole UTF-16 unit, so there is no size line.
        QTest::newRow("UTF-16 mark and one byte") << QByteArray("\xFF\xFE\x34");
        // 50 << 20 is 52428800 bytes: one line with no end.
        QTest::newRow("50 MB line without a line end") << QByteArray(50 << 20, 'x');
        // A row count of 52428800 digits must be refused rather than parsed.
        QTest::newRow("50 MB row count") << QByteArray("4,").append(QByteArray(50 << 20, '9'));
    }
    void rejectsFilesThatAreNoLog()
    {
        QFETCH(QByteArray, file);
        const QString name = path(QStringLiteral("bad.log"));
        writeBytes(name, file);
        LogTable table = filledTable();
        const LogTable before = table;
        try {
            LoadFromFile(table, name);
            QFAIL("the file was taken as a log");
        } catch (const AppError &e) {
            // Every kind of bad file gives this same message with the file name at the end.
            QCOMPARE(e.message(), QStringLiteral("File contains no data or corrupt file ") + name);
        }
        // A refused file leaves the prefilled table exactly as it was.
        QCOMPARE(table, before);
    }

    void rejectsASpreadsheet()
    {
        const QString name = path(QStringLiteral("book.xlsx"));
        // The spreadsheet comes from SaveToXLS; only the exception type is checked here, plus the
        // untouched table.
        SaveToXLS(twoSamples(), name);
        LogTable table = filledTable();
        const LogTable before = table;
        QVERIFY_THROWS_EXCEPTION(AppError, LoadFromFile(table, name));
        QCOMPARE(table, before);
    }

    void loadFailsOnAFileThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << path(QStringLiteral("missing.log"));
        QTest::newRow("folder") << m_dir.path();
        QTest::newRow("no name") << QString();
    }
    void loadFailsOnAFileThatCannotBeOpened()
    {
        QFETCH(QString, name);
        LogTable table = filledTable();
        const LogTable before = table;
        try {
            LoadFromFile(table, name);
            QFAIL("loaded");
        } catch (const AppError &e) {
            const QString start = QStringLiteral("Cannot open file \"%1\". ").arg(name);
            // Only the start is fixed; the system's reason after it must be there, but its wording
            // is not checked.
            QVERIFY2(e.message().startsWith(start) && e.message().size() > start.size(),
                     qPrintable(e.message()));
        }
        QCOMPARE(table, before);
    }

    void saveFailsWithTheCreateMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no name") << QString() << "No such file or directory";
        QTest::newRow("missing folder")
            << path(QStringLiteral("missing/x.log")) << "No such file or directory";
        // No reason is given for a folder, so only the presence of one is checked.
        QTest::newRow("a folder") << m_dir.path() << "";
    }
    void saveFailsWithTheCreateMessage()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        try {
            SaveToFile(twoSamples(), name);
            QFAIL("saved");
        } catch (const AppError &e) {
            const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(name);
            QVERIFY2(e.message().startsWith(start) && e.message().size() > start.size(),
                     qPrintable(e.message()));
            // The whole message is checked only where a reason is given.
            if (!reason.isEmpty())
                QCOMPARE(e.message(), start + reason);
        }
    }

    void writeFailureIsReported()
    {
        FailDevice device(1000);
        QString error;
        LogTable table = twoSamples();
        // 397 extra records, each over 30 bytes in UTF-16, are far more than the 1000-byte quota,
        // so some write must fail.
        for (int r = 3; r < 400; ++r)
            table.setCell(0, r, QStringLiteral("09.12.2021"));
        QVERIFY(!saveLogFile(table, &device, &error));
        // The error must be the device's own errorString.
        QCOMPARE(error, QStringLiteral("No space left on device"));
    }

    // A save that runs out of room half-way leaves the file it was replacing whole.
    void interruptedSaveKeepsTheOldFile()
    {
#ifdef Q_OS_LINUX
        const QString name = path(QStringLiteral("kept.log"));
        SaveToFile(twoSamples(), name);
        const QByteArray before = readBytes(name);
        LogTable big = twoSamples();
        // Most of the 19997 records take over 20 bytes in UTF-16, several hundred KB against the
        // 64 KiB limit set below.
        for (int r = 3; r < 20000; ++r)
            big.setCell(1, r, QString::number(r));

        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default;
        // ignoring it makes the write fail with an error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, so the old one can be set back.
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            SaveToFile(big, name);
        } catch (const AppError &e) {
            message = e.message();
        }
        // Limit and handler are restored before any check, since a failing check returns from here
        // and would leave them in force.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(name)),
                 qPrintable(message));
        QCOMPARE(readBytes(name), before);
        // No side file named like kept.log may remain, hidden ones included.
        QCOMPARE(QDir(m_dir.path()).entryList({"kept.log*"}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.log"});
#else
        QSKIP("needs a file size limit");
#endif
    }

    // A disk that is full, or runs full during the save, is named as the reason; the file that
    // was there stays whole.
    void fullDiskGivesTheReason_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::newRow("full before the save") << qint64(0);
        QTest::newRow("runs full during the save") << qint64(8192);
    }
    void fullDiskGivesTheReason()
    {
        QFETCH(qint64, room);
        // Where no such disk can be made, the case is skipped with the reason given.
        test::FullFileSystem disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.whyNot()));
        const QString name = disk.filePath(QStringLiteral("kept.log"));
        SaveToFile(twoSamples(), name);
        const QByteArray before = readBytes(name);
        QVERIFY(disk.fill(room));
        LogTable big = twoSamples();
        // Rows 3 to 1999 add 1997 records, well over the 8192 bytes of the second data row.
        for (int r = 3; r < 2000; ++r)
            big.setCell(1, r, QString::number(r));
        QString message;
        try {
            SaveToFile(big, name);
        } catch (const AppError &e) {
            message = e.message();
        }
        // Here the whole message is fixed, the reason included.
        QCOMPARE(message,
                 QStringLiteral("Cannot create file \"%1\". No space left on device").arg(name));
        QCOMPARE(readBytes(name), before);
        QCOMPARE(QDir(disk.path()).entryList({"kept.log*"}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.log"});
    }

    void unwritableFolderKeepsTheOldFile()
    {
#ifdef Q_OS_UNIX
        // Folder permissions do not hold back the superuser, so the save would succeed.
        if (geteuid() == 0)
            QSKIP("folder permissions do not bind the superuser");
#endif
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("kept.log"));
        SaveToFile(twoSamples(), name);
        const QByteArray before = readBytes(name);
        // Read and search only, so nothing can be created in the folder.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY_THROWS_EXCEPTION(AppError, SaveToFile(filledTable(), name));
        // Write permission is given back so QTemporaryDir can remove the folder.
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readBytes(name), before);
    }

    // A file is read in slices: a line, or the CR LF that ends it, split between two slices
    // comes out whole, in either byte order, as when the same bytes are read in one piece.
    void readsAcrossSlices_data()
    {
        QTest::addColumn<qint64>("breakAt"); // where the padding line's CR lands, in characters
        QTest::addColumn<bool>("nulAfter");  // a NUL right after the padding line's end
        const qint64 slice = logfilelimits::ReadSlice;
        for (const qint64 shift : {-2, -1, 0, 1, 2})
            QTest::addRow("CR at slice end %+lld", shift) << slice - 1 + shift << false;
        QTest::newRow("line across three slices") << 2 * slice + 7 << false;
        // The NUL ends the text in the second slice, so the records after it stay unread and cells
        // 0,1 and 1,1 stay empty.
        QTest::newRow("NUL in the second slice") << slice + 3 << true;
    }
    void readsAcrossSlices()
    {
        QFETCH(qint64, breakAt);
        QFETCH(bool, nulAfter);
        const QString head = QStringLiteral("4,4\r\n0,0,Date\r\n3,2,");
        // head is 19 characters: for breakAt 26 the padding is 7 'p's and its CR sits at index 26
        // of the text.
        const QString padding(qsizetype(breakAt) - head.size(), u'p');
        QString text = head + padding + QStringLiteral("\r\n");
        if (nulAfter)
            text += QChar(0);
        text += QStringLiteral("0,1,abc\r\n1,1,def");
        const QByteArray little = utf16File(text);
        // Each case runs in both byte orders, and each is read both from a buffer and from a
        // sequential stream, so results must not depend on how the bytes arrive.
        for (const bool big : {false, true}) {
            const QByteArray bytes = big ? bigEndian(little) : little;
            for (const bool sequential : {false, true}) {
                QBuffer buffer;
                buffer.setData(bytes);
                test::SequentialBytes stream(bytes);
                QIODevice *device = sequential ? static_cast<QIODevice *>(&stream) : &buffer;
                // A 0x0 table, so every cell checked must come from the file.
                LogTable table(0, 0);
                const LogFileLoad result = loadLogFile(device, QStringLiteral("x.log"), table);
                const QString how =
                    QStringLiteral("%1, %2").arg(big ? "big-endian" : "little-endian",
                                                 sequential ? "in one piece" : "in slices");
                QVERIFY2(result.ok, qPrintable(how + QStringLiteral(": ") + result.error));
                QVERIFY2(table.cell(3, 2) == padding, qPrintable(how));
                QVERIFY2(table.cell(0, 0) == QStringLiteral("Date"), qPrintable(how));
                QVERIFY2(table.cell(0, 1) == (nulAfter ? QString() : QStringLiteral("abc")),
                         qPrintable(how));
                QVERIFY2(table.cell(1, 1) == (nulAfter ? QString() : QStringLiteral("def")),
                         qPrintable(how));
            }
        }
    }

    // Two years of minutes: well inside the limits that refuse "4,2000000000".
    void loadsATwoYearLog()
    {
        // Row 0 holds headers, the loop below fills rows 1 to 1051200, and row 1051201 gets no
        // record.
        constexpr int Rows = 1051202;
        QByteArray bytes = utf16File(QStringLiteral("4,%1\r\n").arg(Rows));
        for (int c = 0; c < 4; ++c)
            bytes += utf16(QStringLiteral("%1,0,%2\r\n").arg(c).arg(LogTable::headerText(c)));
        // One row's records in UTF-16 with a placeholder for the row number, spliced per row.
        const QByteArray values[] = {
            utf16(QStringLiteral(",09.12.2021\r\n")), utf16(QStringLiteral(",14:05:00\r\n")),
            utf16(QStringLiteral(",23,5\r\n")), utf16(QStringLiteral(",45\r\n"))};
        // About 40 bytes per record, reserved at once, so the 4204800 appends do not keep
        // reallocating.
        bytes.reserve(bytes.size() + qsizetype(Rows) * 4 * 40);
        for (int r = 1; r < Rows - 1; ++r) {
            const QByteArray row = utf16(QString::number(r));
            for (int c = 0; c < 4; ++c) {
                // The column digit and a zero byte form one UTF-16 LE unit, then the comma;
                // splicing bytes avoids building a QString for each record.
                bytes += char('0' + c);
                bytes += '\0';
                bytes += ',';
                bytes += '\0';
                bytes += row;
                bytes += values[c];
            }
        }
        // The buffer works on this array itself, not on a copy.
        QBuffer buffer(&bytes);
        LogTable table;
        const LogFileLoad result = loadLogFile(&buffer, QStringLiteral("x.log"), table);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(table.rowCount(), Rows);
        QCOMPARE(table.cell(2, Rows - 2), QStringLiteral("23,5"));
        // The last row has no records and reads as empty.
        QCOMPARE(table.cell(0, Rows - 1), QString());
    }

    // The program stays live during a load, and a sample taken meanwhile is not lost.
    void keepsAliveAndKeepsSamplesTakenMeanwhile()
    {
        QString text = QStringLiteral("4,10000\r\n");
        // 10000 rows but records only for rows 0 to 9998 in column 0, enough work for the callback
        // to be called more than once.
        for (int r = 0; r < 9999; ++r)
            text += QStringLiteral("0,%1,d%1\r\n").arg(r);
        QBuffer buffer;
        buffer.setData(utf16File(text));
        LogTable table = filledTable();
        int calls = 0;
        const LogFileLoad result =
            loadLogFile(&buffer, QStringLiteral("x.log"), table, {[&](qint64, qint64) {
                if (++calls == 1)
                    table.setCell(3, 5, QStringLiteral("sample"));
                return true;
            }});
        QVERIFY2(result.ok, qPrintable(result.error));
        // More than one call shows the callback runs repeatedly over the load.
        QVERIFY(calls >= 2);
        QCOMPARE(table.rowCount(), 10000);
        QCOMPARE(table.cell(3, 5), QStringLiteral("sample"));
        // Row 5 of column 0 still comes from the file, next to the kept sample.
        QCOMPARE(table.cell(0, 5), QStringLiteral("d5"));
        QCOMPARE(table.cell(0, 9998), QStringLiteral("d9998"));
    }
};

// Runs the tests with a core application object only, no GUI.
QTEST_GUILESS_MAIN(TestLogFileFormat)
#include "tst_logfileformat.moc"
