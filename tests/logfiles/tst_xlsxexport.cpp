/*
 * Tests the workbook export end to end: each test builds a LogTable, runs SaveToXLS on it, and
 * reads a worksheet back through test::Sheet to check cell types, number formats, text, bold
 * headers, column widths and sheet splitting. Some tests call SpreadsheetCells directly to check
 * how a whole column is typed under a locale. Others check the archive with the external unzip
 * tool, the refusal of a sheet past 4 GiB, progress and cancellation, and a full disk. Tests that
 * fail an export also check that the old workbook is unchanged byte for byte and that no other
 * file is left beside it.
 */
#include "../support/fullfilesystem.h"
#include "../support/logfixtures.h"
#include "../support/xlsxsheet.h"
#include "core/apperror.h"
#include "core/regional.h"
#include "core/workprogress.h"
#include "logfiles/xlsxexport.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

using namespace talvent;

namespace
{

// 9 December 2021 as a spreadsheet counts days.
constexpr double Dec9th2021 = 44539;

// Turns a clock time into the fraction of a day that a spreadsheet stores. For example, 10:05:00
// gives 36300 / 86400, about 0.42014. Minutes past 59 still add up correctly, so (0, 999, 0) is
// 16:39.
double dayFraction(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) / 86400.0;
}

using test::columnName;
using test::fileBytes;
using test::isText;
using test::Sheet;

// What a cell of the written sheet should hold, besides a number: its text, or nothing.
constexpr double AsText = -1;
// Both sentinels are negative, so they cannot clash with a date serial or a time fraction, which
// are never below zero. typesDatesAndTimesByColumn relies on this when it tests d >= 0.
constexpr double NoCell = -2;

// Why the sheet's cell is not the expected number in the format, the text, or absent; empty
// when it is.
QString mismatch(const Sheet &sheet, const QString &ref, const QString &text, double expected,
                 const QString &format)
{
    // An absent cell reads back as a default Cell, so its fields are still safe to print in the
    // message below.
    const bool present = sheet.cells.contains(ref);
    const Sheet::Cell cell = sheet.cells.value(ref);
    QString wanted;
    if (expected == NoCell) {
        if (!present)
            return QString();
        wanted = QStringLiteral("no cell");
    } else if (expected == AsText) {
        if (present && isText(cell) && cell.value == text)
            return QString();
        wanted = QStringLiteral("the text \"%1\"").arg(text);
    } else {
        // A number cell has an empty type. The tolerance absorbs the rounding of time fractions
        // written as decimal text, and the format must match exactly.
        if (present && cell.type.isEmpty() && std::abs(cell.value.toDouble() - expected) < 1e-9 &&
            cell.numberFormat == format)
            return QString();
        // The 'g' format with 12 significant digits shows a time fraction such as 0.420138888889
        // in full, instead of a rounded 0.420139.
        wanted = QStringLiteral("%1 as %2").arg(expected, 0, 'g', 12).arg(format);
    }
    return QStringLiteral("%1 (\"%2\"): wanted %3, got type \"%4\", value \"%5\", format \"%6\"")
        .arg(ref, text, wanted, cell.type, cell.value, cell.numberFormat);
}

// A date as the program writes it into the log.
QString loggedDate(const QDate &date, const QLocale &locale)
{
    // Dots replace slashes, so a slash-separated short date such as 12/9/21 becomes 12.9.21. The
    // rows below expect that form.
    return shortDateText(date, locale).replace(u'/', u'.');
}

using test::twoSamples;

} // namespace

// Each test writes into the shared temporary directory m_dir, overwriting its own file name. Tests
// that change the default locale rely on cleanup to restore it.
class TestXlsxExport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The default locale at start-up, saved so that cleanup, which QtTest runs after every test
    // function, can put it back and keep each test independent of the one before.
    QLocale m_startLocale;

private Q_SLOTS:
    void initTestCase() { m_startLocale = QLocale(); }
    void cleanup() { QLocale::setDefault(m_startLocale); }

    // The date and time columns of a log exported under a locale, as the workbook shows them:
    // per cell a serial number in its format, or AsText, or NoCell.
    void typesDatesAndTimesByColumn_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QList<double>>("dateCells");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QList<double>>("timeCells");
        QTest::addColumn<QString>("timeFormat");

        const QString H24 = QStringLiteral("hh:mm:ss");
        const QString H12 = QStringLiteral("h:mm:ss AM/PM");
        const QDate dec9(2021, 12, 9);
        const double t1005 = dayFraction(10, 5, 0);
        const double t1406 = dayFraction(14, 6, 0);
        // For each locale, two rows of the log exactly as the program writes it. These must become
        // date serials in dd.mm.yyyy and time fractions.
        for (const char *name : {"da_DK", "fi_FI", "en_US", "de_DE"}) {
            const QLocale locale(QString::fromLatin1(name));
            QTest::addRow("%s: the program's own log", name)
                << locale.name()
                << QStringList{loggedDate(dec9, locale), loggedDate(dec9.addDays(1), locale)}
                << QList<double>{Dec9th2021, Dec9th2021 + 1}
                << QStringList{longTimeText(QTime(10, 5), locale),
                               longTimeText(QTime(14, 6), locale)}
                << QList<double>{t1005, t1406} << (locale.name() == u"en_US" ? H12 : H24);
        }
        // A dotted time could also be read as a date with a two-digit year. In the time column it
        // must stay a time.
        QTest::newRow("fi_FI: 10.05.00 is a time, not 10 May 2000")
            << "fi_FI" << QStringList{"9.12.2021"} << QList<double>{Dec9th2021}
            << QStringList{"10.05.00"} << QList<double>{t1005} << H24;
        QTest::newRow("da_DK: 10.05.00 is a time, not 10 May 2000")
            << "da_DK" << QStringList{"09.12.2021"} << QList<double>{Dec9th2021}
            << QStringList{"10.05.00"} << QList<double>{t1005} << H24;
        // A time in the date column is not a date, so the whole date column stays text. The time
        // column is still typed cell by cell.
        QTest::newRow("da_DK: 10.05.00 in the date column keeps it text")
            << "da_DK" << QStringList{"09.12.2021", "10.05.00"} << QList<double>{AsText, AsText}
            << QStringList{"10.05.00", "14.06.00"} << QList<double>{t1005, t1406} << H24;
        // Dotted day-first dates and 24-hour times written under en_GB must not be read the en_US
        // way. Every cell therefore stays text.
        QTest::newRow("en_GB log under en_US: never 12 September")
            << "en_US" << QStringList{"09.12.2021", "10.12.2021"} << QList<double>{AsText, AsText}
            << QStringList{"14:05:00", "14:06:00"} << QList<double>{AsText, AsText} << H12;
        // The first two dates would read as en_US dates, but the third, day-first date turns the
        // whole column to text. In the time column, "14:06:00" lacks AM/PM and stays text, while
        // its neighbours become times.
        QTest::newRow("en_US: one foreign date makes the column text, times stay per cell")
            << "en_US" << QStringList{"12.9.21", "12.10.21", "09.12.2021"}
            << QList<double>{AsText, AsText, AsText}
            << QStringList{"10:05:00 AM", "14:06:00", "2:07:00 PM"}
            << QList<double>{t1005, AsText, dayFraction(14, 7, 0)} << H12;
        // With a date or a time that lacks its leading zero, the column is text and that time cell
        // is text.
        QTest::newRow("de_DE: a date without its leading zero")
            << "de_DE" << QStringList{"09.12.21", "9.12.21"} << QList<double>{AsText, AsText}
            << QStringList{"14:06:00", "14:6:00"} << QList<double>{t1406, AsText} << H24;
        QTest::newRow("de_DE: no 31st of February")
            << "de_DE" << QStringList{"09.12.21", "31.02.21"} << QList<double>{AsText, AsText}
            << QStringList{"14:06:00", "25:00:00"} << QList<double>{t1406, AsText} << H24;
        // Empty cells write nothing and do not count against typing the column as dates.
        QTest::newRow("de_DE: empty cells leave the column dates")
            << "de_DE" << QStringList{"", "09.12.21", "", "10.12.21"}
            << QList<double>{NoCell, Dec9th2021, NoCell, Dec9th2021 + 1}
            << QStringList{"", "14:06:00", "", ""} << QList<double>{NoCell, t1406, NoCell, NoCell}
            << H24;
        // The serial 36585 is the expected value for 2.29.00 read as a date in this century. A
        // lowercase "pm" keeps that time cell text.
        QTest::newRow("en_US: a two-digit year is this century, even 29 Feb 00")
            << "en_US" << QStringList{"2.29.00", "12.9.21"} << QList<double>{36585, Dec9th2021}
            << QStringList{"2:06:00 pm", "2:06:00 PM"} << QList<double>{AsText, t1406} << H12;
        QTest::newRow("fi_FI: a colon time is not this locale's")
            << "fi_FI" << QStringList{"9.12.2021"} << QList<double>{Dec9th2021}
            << QStringList{"10:05:00"} << QList<double>{AsText} << H24;
    }
    void typesDatesAndTimesByColumn()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, dates);
        QFETCH(QList<double>, dateCells);
        QFETCH(QStringList, times);
        QFETCH(QList<double>, timeCells);
        QFETCH(QString, timeFormat);

        // SaveToXLS is given no locale here, so each row's expectations depend on the default set
        // just before the export.
        QLocale::setDefault(QLocale(locale));
        LogTable table;
        // Table row 0 is the header and stays empty here. Data row i goes to table row i + 1,
        // which is sheet row i + 2 because sheet rows count from 1.
        for (int i = 0; i < dates.size(); ++i) {
            table.setCell(0, i + 1, dates[i]);
            table.setCell(1, i + 1, times[i]);
        }
        const QString file = m_dir.filePath(QStringLiteral("typed.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        for (int i = 0; i < dates.size(); ++i) {
            const QString row = QString::number(i + 2);
            const QString date =
                mismatch(sheet, u'A' + row, dates[i], dateCells[i], QStringLiteral("dd.mm.yyyy"));
            QVERIFY2(date.isEmpty(), qPrintable(date));
            const QString time = mismatch(sheet, u'B' + row, times[i], timeCells[i], timeFormat);
            QVERIFY2(time.isEmpty(), qPrintable(time));
        }
        // The column counts as dated when any expected date cell is a serial. Only sentinels are
        // negative, so d >= 0 singles out the serials.
        const bool dated =
            std::any_of(dateCells.cbegin(), dateCells.cend(), [](double d) { return d >= 0; });
        QCOMPARE(SpreadsheetCells(table).hasDates(), dated);
    }

    // Readings are numbers only with the decimal comma, whatever the locale's own; columns past
    // the log's four are text.
    void typesReadingsAndWiderColumns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("cell");

        QTest::newRow("decimal comma") << 2 << "23,5" << 23.5;
        QTest::newRow("whole humidity") << 3 << "45" << 45.0;
        QTest::newRow("below zero") << 2 << "-3,5" << -3.5;
        QTest::newRow("decimal point") << 2 << "23.5" << AsText;
        QTest::newRow("no reading") << 3 << "n/a" << AsText;
        QTest::newRow("two commas") << 2 << "1,2,3" << AsText;
        QTest::newRow("fifth column number") << 4 << "23,5" << AsText;
        QTest::newRow("fifth column date") << 4 << "12.9.21" << AsText;
    }
    void typesReadingsAndWiderColumns()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(double, cell);

        // en_US uses a decimal point, yet the rows expect "23.5" to stay text and "23,5" to become
        // a number. This shows the decimal comma is used whatever the locale.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // The table has five columns and two rows: a header row 0 and one data row 1.
        LogTable table(5, 2);
        table.setCell(column, 1, text);
        const QString file = m_dir.filePath(QStringLiteral("readings.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        // Column 4 becomes 'E', the fifth column. Readings carry the General number format.
        const QString wrong =
            mismatch(sheet, QChar(u'A' + column) + QStringLiteral("2"), text, cell, "General");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The header row stays bold text even where its cells read as dates, times or numbers.
    void headerRowIsText()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        // Every header text would be typed as a date, a time or a number if it stood in a data
        // row. Row 1 repeats them to show that contrast.
        const QStringList texts{"09.12.2021", "14:05:00", "23,5", "45"};
        LogTable table(4, 2);
        for (int c = 0; c < 4; ++c) {
            table.setCell(c, 0, texts[c]);
            table.setCell(c, 1, texts[c]);
        }
        const QString file = m_dir.filePath(QStringLiteral("header.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        for (int c = 0; c < 4; ++c) {
            const QString ref = QChar(u'A' + c) + QStringLiteral("1");
            const QString wrong = mismatch(sheet, ref, texts[c], AsText, QString());
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            QVERIFY(sheet.cells.value(ref).bold);
            const auto data = sheet.cells.value(QChar(u'A' + c) + QStringLiteral("2"));
            // The same texts in data row 2 come out as numbers, with an empty type.
            QCOMPARE(data.type, QString());
            QVERIFY(!data.bold);
        }
    }

    // The date column is decided over all its cells: one foreign date anywhere keeps it text.
    void oneForeignDateAnywhereKeepsTheColumnText_data()
    {
        QTest::addColumn<int>("foreignRow");
        QTest::newRow("none") << 0;
        QTest::newRow("first") << 1;
        QTest::newRow("middle") << 500;
        QTest::newRow("last") << 999;
    }
    void oneForeignDateAnywhereKeepsTheColumnText()
    {
        QFETCH(int, foreignRow);
        const QLocale enGB(QStringLiteral("en_GB"));
        // 1000 rows: row 0 is the header, the date advances one day every 100 rows, and the time
        // is r minutes past midnight.
        LogTable table(4, 1000);
        for (int r = 1; r < table.rowCount(); ++r) {
            table.setCell(0, r, loggedDate(QDate(2021, 1, 1).addDays(r / 100), enGB));
            table.setCell(1, r, longTimeText(QTime(0, 0).addSecs(r * 60), enGB));
        }
        // Puts one date in a form the en_GB log does not write into a single row. This is enough
        // to make the whole column text.
        if (foreignRow > 0)
            table.setCell(0, foreignRow, QStringLiteral("9.12.2021"));

        // The locale is passed in here, so the default locale does not matter in this test.
        SpreadsheetCells cells(table, enGB);
        QCOMPARE(cells.hasDates(), foreignRow == 0);
        for (const int row : {1, 2, 500, 998, 999}) {
            const SpreadsheetValue date = cells.value(0, row);
            QCOMPARE(date.kind, foreignRow == 0 ? SpreadsheetValue::Date : SpreadsheetValue::Text);
            // A Text value keeps the cell's original text; a Date value leaves the text empty.
            QCOMPARE(date.text,
                     date.kind == SpreadsheetValue::Text ? table.cell(0, row) : QString());
            QCOMPARE(cells.value(1, row).kind, SpreadsheetValue::Time);
            // Times are typed per cell, so they stay times whatever the date column does. Row 999
            // gives 999 minutes.
            QCOMPARE(cells.value(1, row).number, dayFraction(0, row, 0));
        }
    }

    void writesAWorkbook()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        LogTable table = twoSamples();
        // The CRLF must come back as a single line feed; see the check on D3.
        table.setCell(3, 2, QStringLiteral("no\r\nreading"));
        const QString file = m_dir.filePath(QStringLiteral("log.xlsx"));
        SaveToXLS(table, file);
        // The export restores the cursor it overrides while it runs, with no override left behind.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QStringList headers{"Date", "Time", "Temperature \u00B0C", "Humidity %"};
        for (int c = 0; c < 4; ++c) {
            const auto cell = sheet.cells.value(QChar(u'A' + c) + QStringLiteral("1"));
            QVERIFY2(isText(cell), qPrintable(cell.type));
            QCOMPARE(cell.value, headers[c]);
        }
        const auto date = sheet.cells.value(QStringLiteral("A2"));
        QCOMPARE(date.type, QString());
        QCOMPARE(date.value.toDouble(), Dec9th2021);
        QCOMPARE(date.numberFormat, QStringLiteral("dd.mm.yyyy"));
        const auto time = sheet.cells.value(QStringLiteral("B3"));
        QCOMPARE(time.type, QString());
        QCOMPARE(time.value.toDouble(), dayFraction(14, 6, 0));
        QCOMPARE(time.numberFormat, QStringLiteral("hh:mm:ss"));
        QCOMPARE(sheet.cells.value(QStringLiteral("C2")).value, QStringLiteral("23.5"));
        QCOMPARE(sheet.cells.value(QStringLiteral("C2")).type, QString());
        QCOMPARE(sheet.cells.value(QStringLiteral("D2")).value, QStringLiteral("45"));
        QCOMPARE(sheet.cells.value(QStringLiteral("D3")).value, QStringLiteral("no\nreading"));
        QVERIFY(!sheet.cells.contains(QStringLiteral("A4"))); // the trailing empty row
        // The total is 4 header cells plus 8 data cells from the two sample rows. The empty
        // trailing row adds nothing.
        QCOMPARE(sheet.cells.size(), 4 + 8);
    }

    // A long log is streamed; its cells come out the same, strings written in place.
    void writesALongLog()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        // The last table row, Rows - 1, stays empty. The last filled row is Rows - 2, which lands
        // in sheet row Rows - 1.
        constexpr int Rows = 120000;
        LogTable table;
        table.setRowCount(Rows);
        for (int r = 1; r < Rows - 1; ++r) {
            table.setCell(0, r, QStringLiteral("09.12.2021"));
            table.setCell(2, r, QString::number(r));
        }
        table.setCell(3, Rows - 2, QStringLiteral("last"));
        const QString file = m_dir.filePath(QStringLiteral("long.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The sheet's A1 holds "Date" although table row 0 is never set.
        QCOMPARE(sheet.cells.value(QStringLiteral("A1")).value, QStringLiteral("Date"));
        const QString last = QString::number(Rows - 1);
        QCOMPARE(sheet.cells.value(QStringLiteral("C") + last).value, QString::number(Rows - 2));
        QCOMPARE(sheet.cells.value(QStringLiteral("D") + last).value, QStringLiteral("last"));
        QCOMPARE(sheet.cells.value(QStringLiteral("A") + last).numberFormat,
                 QStringLiteral("dd.mm.yyyy"));
    }

    // Rows past a worksheet's last row go on in a second sheet under its own header row.
    void goesOnInASecondSheet()
    {
        // 1048576 is the worksheet row limit. Table rows 0 to 1048575 fill sheet one, and table
        // row 1048576 opens sheet two in row 2, under that sheet's header.
        constexpr int SheetRows = 1048576;
        LogTable table;
        table.setRowCount(SheetRows + 2);
        table.setCell(3, SheetRows - 1, QStringLiteral("last of the first"));
        table.setCell(3, SheetRows, QStringLiteral("first of the second"));
        const QString file = m_dir.filePath(QStringLiteral("two sheets.xlsx"));
        SaveToXLS(table, file);
        const Sheet first = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        const Sheet second = Sheet::read(file, QStringLiteral("xl/worksheets/sheet2.xml"));
        QCOMPARE(first.cells.value(QStringLiteral("D1048576")).value,
                 QStringLiteral("last of the first"));
        QCOMPARE(second.cells.value(QStringLiteral("D1")).value, QStringLiteral("Humidity %"));
        QCOMPARE(second.cells.value(QStringLiteral("D2")).value,
                 QStringLiteral("first of the second"));
        // The total is two header rows of 4 cells each, plus the one filled cell on each sheet.
        QCOMPARE(first.cells.size() + second.cells.size(), 4 + 4 + 2);
    }

    // The archive passes unzip's own test (headers, sizes, CRCs), whether the sheet is one
    // chunk or many compressed on other threads, and its sheet reads to the last row.
    void passesTheArchiveTest_data()
    {
        QTest::addColumn<int>("rows"); // with the header row
        QTest::newRow("no rows at all") << 0;
        QTest::newRow("a few samples") << 4;
        QTest::newRow("several MB of sheet") << 60000;
    }
    void passesTheArchiveTest()
    {
        QFETCH(int, rows);
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        LogTable table(4, rows);
        // With zero rows there is no row 0 to take the header.
        for (int c = 0; c < 4 && rows > 0; ++c)
            table.setCell(c, 0, LogTable::headerText(c));
        for (int r = 1; r < rows; ++r) {
            // The date advances every 1440 rows, because each row is one minute later.
            table.setCell(0, r, loggedDate(QDate(2021, 1, 1).addDays(r / 1440), QLocale()));
            table.setCell(1, r, longTimeText(QTime(0, 0).addSecs(r * 60), QLocale()));
            // Readings with a decimal comma, varied enough to give several MB of sheet for the
            // large row.
            table.setCell(2, r, QStringLiteral("%1,%2").arg(r % 40).arg(r % 10));
            table.setCell(3, r, QString::number(r));
        }
        const QString file = m_dir.filePath(QStringLiteral("archive.xlsx"));
        SaveToXLS(table, file);

        QProcess unzipTest;
        // This needs an unzip program on the PATH. The test waits up to 60 seconds for its test
        // run.
        unzipTest.start(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
        QVERIFY(unzipTest.waitForFinished(60000));
        const QString output = QString::fromUtf8(unzipTest.readAll());
        QVERIFY2(unzipTest.exitCode() == 0 && output.contains(QStringLiteral("No errors detected")),
                 qPrintable(output));

        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.xmlError.isEmpty(), qPrintable(sheet.xmlError));
        if (rows > 1)
            QCOMPARE(sheet.cells.value(QStringLiteral("D") + QString::number(rows)).value,
                     QString::number(rows - 1));
        // Every row, the header included, fills all four cells.
        QCOMPARE(sheet.cells.size(), 4 * rows);
    }

    // Empty cells are left out; a cell after a gap, or first in its row, still lands in its
    // own column, and a row after empty rows in its own row.
    void cellsAfterAGapLandInTheirColumn_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("all six") << QStringList{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("first empty") << QStringList{"", "b", "c", "d", "e", "f"};
        QTest::newRow("gap in the middle") << QStringList{"a", "b", "", "", "e", "f"};
        QTest::newRow("every other") << QStringList{"", "b", "", "d", "", "f"};
        QTest::newRow("only the last") << QStringList{"", "", "", "", "", "f"};
        QTest::newRow("only the first") << QStringList{"a", "", "", "", "", ""};
    }
    void cellsAfterAGapLandInTheirColumn()
    {
        QFETCH(QStringList, cells);
        // The table has one column per listed cell and five rows. Rows 0, 2 and 4 stay empty.
        LogTable table(int(cells.size()), 5);
        // Row 2 stays empty, so row 3 follows a gap of rows.
        for (const int row : {1, 3})
            for (int c = 0; c < cells.size(); ++c)
                table.setCell(c, row, cells[c]);
        const QString file = m_dir.filePath(QStringLiteral("gaps.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.xmlError.isEmpty(), qPrintable(sheet.xmlError));
        // Table rows 1 and 3 appear as sheet rows 2 and 4.
        for (const int row : {2, 4}) {
            for (int c = 0; c < cells.size(); ++c) {
                const QString ref = columnName(c) + QString::number(row);
                const QString wrong =
                    mismatch(sheet, ref, cells[c], cells[c].isEmpty() ? NoCell : AsText, {});
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            }
        }
        // Only non-empty cells are written, and there are two rows of them. For "every other" that
        // is 2 × 3 = 6.
        QCOMPARE(sheet.cells.size(), 2 * (cells.size() - cells.count(QString())));
    }

    // A text cell reads back as the text, whatever characters it holds: markup, characters XML
    // 1.0 forbids, text that looks like the escapes spreadsheets use for those.
    void textCellsReadBackAsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << "<b>a & b</b> \"c\" 'd' ]]>"
                                << "<b>a & b</b> \"c\" 'd' ]]>";
        QTest::newRow("tab and line feed") << "a\tb\nc"
                                           << "a\tb\nc";
        // Control characters that XML 1.0 cannot hold in text, with DEL among them. They must
        // still read back unchanged.
        const QString controls = QStringLiteral("\u0001a\u0008\u000B\u000C\u001Fz\u007F");
        QTest::newRow("control characters") << controls << controls;
        const QString nonCharacters = QStringLiteral("a\uFFFEb\uFFFFc");
        QTest::newRow("noncharacters") << nonCharacters << nonCharacters;
        // Text shaped like _xHHHH_ escapes must not be decoded on reading back, so it has to be
        // written in a form that reads back literally.
        QTest::newRow("escape-like text") << "_x0041_ _x00e9_ _x004_ _X0041_ __x0041__"
                                          << "_x0041_ _x00e9_ _x004_ _X0041_ __x0041__";
        QTest::newRow("spaces at the ends") << "  padded  "
                                            << "  padded  ";
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9")
                                                << QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9");
        // Carriage returns are dropped, and "\r\n" keeps only its line feed.
        QTest::newRow("carriage returns go") << "a\r\nb\rc"
                                             << "a\nbc";
        // A lone high surrogate reads back as U+FFFD.
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
                                        << QStringLiteral("a\uFFFDb");
    }
    void textCellsReadBackAsTheText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        LogTable table;
        // The text goes in both the header row and a data row, so that both ways of writing text
        // are checked.
        table.setCell(3, 0, text);
        table.setCell(3, 1, text);
        const QString file = m_dir.filePath(QStringLiteral("texts.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.xmlError.isEmpty(), qPrintable(sheet.xmlError));
        for (const char *ref : {"D1", "D2"}) {
            const QString wrong = mismatch(sheet, QLatin1String(ref), shown, AsText, {});
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }

    // Excel holds 32767 characters in a cell; a longer text is cut there, before a surrogate
    // pair that would be split.
    void longTextIsCutAtTheCellLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        // 32767 UTF-16 units is the cell limit. Exactly that many are kept, and 40000 are cut to
        // it.
        QTest::newRow("at the limit") << QString(32767, u'x') << 32767;
        QTest::newRow("40,000 characters") << QString(40000, u'x') << 32767;
        // The pair would take units 32767 and 32768, passing the limit, so the cut falls before it
        // at 32766. In the next row the pair takes units 32766 and 32767 and fits.
        QTest::newRow("pair across the limit")
            << QString(32766, u'x') + smile + QString(3000, u'y') << 32766;
        QTest::newRow("pair ending at the limit")
            << QString(32765, u'x') + smile + QString(7235, u'y') << 32767;
    }
    void longTextIsCutAtTheCellLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, kept);
        LogTable table;
        table.setCell(3, 1, text);
        const QString file = m_dir.filePath(QStringLiteral("long text.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.xmlError.isEmpty(), qPrintable(sheet.xmlError));
        const QString value = sheet.cells.value(QStringLiteral("D2")).value;
        QCOMPARE(value.size(), kept);
        // QVERIFY is used instead of QCOMPARE, which would print two strings of some 32000
        // characters on failure.
        QVERIFY(value == text.left(kept));
    }

    // A sheet past 4 GiB would need zip64, which the workbook does without: it is refused
    // and the old workbook kept.
    void refusesASheetPast4GB()
    {
        const QString file = m_dir.filePath(QStringLiteral("huge.xlsx"));
        // A small workbook written first, so the refused export can be shown to leave it byte for
        // byte.
        SaveToXLS(twoSamples(), file);
        const QByteArray before = fileBytes(file);
        // 33,000 rows of four full cells: 4.3 GB of sheet.
        LogTable table(4, 33000);
        // Working the size: 33000 × 4 × 32767 is 4,325,244,000 characters, above 2^32 =
        // 4,294,967,296 bytes.
        const QString text(32767, u'x');
        for (int r = 0; r < table.rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                table.setCell(c, r, text);
        QString message;
        try {
            SaveToXLS(table, file);
        } catch (const AppError &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". The workbook would be larger "
                                         "than 4 GB.")
                              .arg(file));
        QCOMPARE(fileBytes(file), before);
    }

    // The export reports the rows done, rising to the row count; told to stop at any report,
    // it throws WorkCancelled and leaves the old workbook byte for byte, with nothing beside
    // it.
    void progressReportsAndStops_data()
    {
        // stopAt is the index of the report that answers false, and atTheEnd answers false to the
        // report where done reaches total.
        QTest::addColumn<int>("stopAt"); // the report answered false; -1 none
        QTest::addColumn<bool>("atTheEnd");
        QTest::newRow("runs to the end") << -1 << false;
        QTest::newRow("stopped at the first report") << 0 << false;
        QTest::newRow("stopped after the first report") << 1 << false;
        QTest::newRow("stopped with chunks being compressed") << 5 << false;
        QTest::newRow("stopped at the last report") << -1 << true;
    }
    void progressReportsAndStops()
    {
        QFETCH(int, stopAt);
        QFETCH(bool, atTheEnd);
        constexpr int Rows = 30000;
        LogTable table;
        table.setRowCount(Rows);
        for (int r = 1; r < Rows; ++r) {
            table.setCell(2, r, QStringLiteral("%1,5").arg(r));
            table.setCell(3, r, QStringLiteral("reading %1").arg(r));
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.xlsx"));
        SaveToXLS(twoSamples(), file);
        const QByteArray before = fileBytes(file);

        QList<qint64> reports;
        bool otherTotal = false;
        WorkProgress progress;
        // Records each report and flags any total other than Rows. It returns false at report
        // stopAt, or, with atTheEnd, when done equals total.
        progress.report = [&](qint64 done, qint64 total) {
            otherTotal = otherTotal || total != Rows;
            reports.append(done);
            return reports.size() - 1 != stopAt && !(atTheEnd && done == total);
        };
        const bool stops = stopAt >= 0 || atTheEnd;
        bool cancelled = false;
        try {
            SaveToXLS(table, file, progress);
        } catch (const WorkCancelled &) {
            cancelled = true;
        }
        QCOMPARE(cancelled, stops);
        QVERIFY(!reports.isEmpty());
        QVERIFY(!otherTotal);
        // greater_equal finds the first pair that does not rise. Finding none means every report
        // is strictly above the one before.
        QVERIFY(std::adjacent_find(reports.cbegin(), reports.cend(),
                                   std::greater_equal<qint64>()) == reports.cend());
        // Stopping at report stopAt means exactly stopAt + 1 reports were made. An export left to
        // finish reports Rows done last.
        if (stopAt >= 0)
            QCOMPARE(reports.size(), stopAt + 1);
        else
            QCOMPARE(reports.last(), qint64(Rows));
        if (stops)
            QCOMPARE(fileBytes(file), before);
        else
            QCOMPARE(Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"))
                         .cells.value(QStringLiteral("C") + QString::number(Rows))
                         .value,
                     QString::number(Rows - 1) + QStringLiteral(".5"));
        // A fresh directory holds only the workbook, so any temporary file left by the export
        // would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("log.xlsx")});
    }

    // Columns are as wide as in the log window: Excel counts characters, 7 pixels each past a
    // 5-pixel margin, and twelfths of a character below 13 pixels.
    void columnsAreAsWideAsInTheWindow()
    {
        LogTable table(7, 2);
        const QList<int> pixels{113, 97, 12, 0, 64, 64, -3};
        // Working the widths: 113 px is (113 − 5) / 7 = 108/7 characters. 12 px is below 13, so it
        // is 12 twelfths, which is 1. 0 and −3 px both give 0.
        const QList<double> characters{108 / 7.0, 92 / 7.0, 1, 0, 59 / 7.0, 59 / 7.0, 0};
        for (int c = 0; c < pixels.size(); ++c)
            table.setColumnWidth(c, pixels[c]);
        const QString file = m_dir.filePath(QStringLiteral("widths.xlsx"));
        SaveToXLS(table, file);
        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        // Every column gets a width entry, even the zero and negative ones.
        QCOMPARE(sheet.widths.size(), pixels.size());
        for (int c = 0; c < pixels.size(); ++c)
            QVERIFY2(std::abs(sheet.widths.value(c, -1) - characters[c]) < 1e-9,
                     qPrintable(QStringLiteral("column %1: %2").arg(c).arg(sheet.widths.value(c))));
    }

    // A disk that is full, or runs full during the export, is named as the reason, also when
    // it runs full while the sheet's chunks are being compressed on other threads; the old
    // workbook stays whole and nothing else is left on the disk.
    void fullDiskGivesTheReason_data()
    {
        // room is how many bytes the filled disk still has left when the export starts.
        QTest::addColumn<qint64>("room");
        QTest::addColumn<int>("rows");
        QTest::newRow("full before the export") << qint64(0) << 2000;
        QTest::newRow("runs full during the export") << qint64(4096) << 2000;
        // Distinct readings: several MB of sheet that deflate to far more than the room.
        QTest::newRow("runs full amid the sheet's chunks") << qint64(16384) << 60000;
    }
    void fullDiskGivesTheReason()
    {
        QFETCH(qint64, room);
        QFETCH(int, rows);
        test::FullFileSystem disk;
        // FullFileSystem may not be available where the test runs, in which case the test is
        // skipped with its reason.
        if (!disk.isValid())
            QSKIP(qPrintable(disk.whyNot()));
        const QString file = disk.filePath(QStringLiteral("log.xlsx"));
        LogTable small(4, 2);
        small.setCell(0, 0, QStringLiteral("Date"));
        // The old workbook is written before the disk is filled, and it must survive the failed
        // export.
        SaveToXLS(small, file);
        const QByteArray before = fileBytes(file);
        QVERIFY(disk.fill(room));

        LogTable table = twoSamples();
        for (int r = 3; r < rows; ++r) {
            table.setCell(2, r, QStringLiteral("%1,%2").arg(r).arg(r % 7));
            // Multiplying by the prime 7919 gives each row a distinct reading, which keeps
            // compression from shrinking the sheet below the room.
            table.setCell(3, r, QStringLiteral("reading %1").arg(r * 7919));
        }
        QString message;
        try {
            SaveToXLS(table, file);
        } catch (const AppError &e) {
            message = e.message();
        }
        QCOMPARE(message,
                 QStringLiteral("Cannot create file \"%1\". No space left on device").arg(file));
        QCOMPARE(fileBytes(file), before);
        // Only the filler that disk.fill made and the old workbook may remain.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral(".filler"), QStringLiteral("log.xlsx")}));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void failureNamesTheFileAndWritesNothing()
    {
        // The parent directory does not exist, so the export cannot create the file.
        const QString file = m_dir.filePath(QStringLiteral("missing/log.xlsx"));
        try {
            SaveToXLS(twoSamples(), file);
            QFAIL("exported");
        } catch (const AppError &e) {
            const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(file);
            // After the file name, the message must go on to give a reason.
            QVERIFY2(e.message().startsWith(start) && e.message().size() > start.size(),
                     qPrintable(e.message()));
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(!QFile::exists(file));
    }
};

// Provides main(), which creates the application object that the cursor checks need and runs every
// test slot.
QTEST_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
