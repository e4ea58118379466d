/*
 * Tests the log table printout, the print settings' ini file and the settings dialog. Most
 * printing tests print a generated LogTable into a PDF through QPrinter, then read it back with
 * the external pdftotext and pdfinfo tools to check the pages, page numbers, repeated headers,
 * copies, progress reports, cancelling, and how the target file is replaced. A FixedTime source is
 * installed in initTestCase and removed in cleanupTestCase, so printed dates and times are
 * predictable. The ini tests save and load PrintSettings and inspect the written lines, and the
 * dialog tests drive PrintSettingsDialog through its named child widgets while a RecordingSink
 * collects error notices.
 */
#include "core/apperror.h"
#include "core/notices.h"
#include "core/timesource.h"
#include "core/workprogress.h"
#include "logfiles/logprintout.h"
#include "logfiles/printsettings.h"
#include "logfiles/printsettingsdialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace talvent;

// Registers PrintSettings with Qt's meta-type system so it can be a QTest data column, as in
// printIniReadsValues_data, and be read back with QFETCH.
Q_DECLARE_METATYPE(talvent::PrintSettings)

namespace
{

// A time source that returns the same moment on every call; pageItems looks for that moment's date
// and time in the printed page items.
class FixedTime : public TimeSource
{
public:
    QDateTime now() const override { return QDateTime(QDate(2021, 12, 24), QTime(14, 5, 9)); }
};

// A notice sink that drops messages and information and keeps only the error texts, in arrival
// order, for dialogLoadAndSave to count and inspect.
class RecordingSink : public NoticeSink
{
public:
    QStringList errors;
    void message(const QString &) override {}
    void information(const QString &, const QString &) override {}
    void error(const QString &, const QString &text) override { errors << text; }
};

// Runs a program and returns its standard output decoded as UTF-8. If the process does not finish
// within 30 seconds, or cannot be started at all, the result is an empty string.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF, one entry per page.
QStringList pdfPages(const QString &pdf)
{
    // With "-layout", pdftotext keeps the table columns on their lines, and "-" sends the text to
    // standard output. Pages are separated by form feeds, so "p1\fp2\f" splits into "p1", "p2" and
    // a trailing empty entry, which is then dropped, leaving 2 pages. If the tool is missing, the
    // empty output becomes one empty entry and is dropped too, so the page checks fail instead of
    // passing.
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty file compare
// equal; cancelLeavesTheFile checks whether the file exists separately.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name in a folder, hidden ones included.
QStringList filesIn(const QString &folder)
{
    // Hidden and system entries are listed too, so any stray file left next to a target, even a
    // hidden one, changes the list the tests compare; "." and ".." are left out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Fills rows 1 to count in columns 0 to 3 and never writes row 0, so the column captions the tests
// look for, such as "Date", are not written here. Every row has the same date text, so tests count
// rows by counting that text.
LogTable samples(int count)
{
    LogTable table;
    for (int r = 1; r <= count; ++r) {
        table.setCell(0, r, QStringLiteral("09.12.2021"));
        // The minutes are r % 60, zero-padded to two digits: row 2 gives "14:02:00", and row 61
        // gives "14:01:00" again, so time texts repeat in long tables.
        table.setCell(1, r, QStringLiteral("14:%1:00").arg(r % 60, 2, 10, QChar(u'0')));
        // One digit, r % 10: row 2 gives "23,2", and row 10 gives "23,0".
        table.setCell(2, r, QStringLiteral("23,%1").arg(r % 10));
        // The row number is in the last column, so with -layout it ends its text line;
        // pagesAndTheRepeatedHeader finds rows 149 and 150 by " 149\n" and " 150\n".
        table.setCell(3, r, QString::number(r));
        table.appendRow();
    }
    return table;
}

// Every field away from its default, so a field that is not carried shows.
PrintSettings customSettings()
{
    PrintSettings s;
    s.columnSpacing = 3;
    s.rowSpacing = 4;
    s.titleSpacing = 5;
    s.fixedHeight = 9;
    s.fixedWidth = 41;
    s.centered = true;
    s.noAutoSize = false;
    s.noAutoSizeRow = true;
    s.useFixedHeight = true;
    s.useFixedWidth = true;
    s.repeatFixedRows = false;
    s.repeatFixedCols = true;
    s.useDisplFont = true;
    s.useDefOrientation = false;
    s.borders = PrintBorders::AroundHorizontal;
    s.borderColor = QColor(0x12, 0x34, 0x56);
    s.borderStyle = Qt::DashDotLine;
    s.date = PrintPosition::TopLeft;
    s.pageNr = PrintPosition::TopRight;
    s.title = PrintPosition::BottomLeft;
    s.time = PrintPosition::BottomRight;
    // printIniValueTexts expects this text back unchanged in the ini file, so the stored format
    // keeps its own spelling rather than the qtDateFormat conversion.
    s.dateFormat = QStringLiteral("yyyy/mm/dd");
    // A comma, double quotes, a newline and an equals sign in one value: the round trip must bring
    // them all back, and the key check in printIniRoundTrip only passes if the newline does not
    // split the value onto a second "key=" line.
    s.titleText = QStringLiteral("Clock 1, \"kitchen\"\nsecond line = 2");
    s.footerSize = 21;
    s.headerSize = 22;
    s.leftSize = 23;
    s.rightSize = 24;
    s.fitToPage = PrintFit::Shrink;
    s.fontName = QStringLiteral("Courier");
    s.fontSize = 17;
    // Style flags combine with |; the round trip must keep both bits.
    s.fontStyle = StyleBold | StyleStrikeOut;
    s.fontColor = QColor(Qt::red);
    s.headerFontName = QStringLiteral("Times");
    s.headerFontSize = 18;
    s.headerFontStyle = StyleItalic;
    s.headerFontColor = QColor(Qt::blue);
    s.footerFontName = QStringLiteral("Helvetica");
    s.footerFontSize = 19;
    s.footerFontStyle = StyleUnderline;
    s.footerFontColor = QColor(Qt::darkGreen);
    s.pageNumSep = QStringLiteral(" of ");
    s.pageSuffix = QStringLiteral(" ;");
    s.pagePrefix = QStringLiteral("Page ");
    s.orientation = QPageLayout::Landscape;
    s.titleLines = 3;
    s.printGraphics = true;
    return s;
}

} // namespace

// Qt Test runs each private slot as a test in declaration order, with initTestCase first and
// cleanupTestCase last; a slot ending in _data supplies the rows for the slot of the same name.
class TestLogPrinter : public QObject
{
    Q_OBJECT
private:
    // Shared output folder for tests that do not make their own; it is removed with the test
    // object, and tests that reuse a file name in it overwrite earlier files.
    QTemporaryDir m_dir;
    FixedTime m_time;

    // Prints at high resolution into the named file in m_dir and returns the path as the printer
    // holds it, ready for pdfPages or pdfinfo.
    QString printToPdf(const LogTable &table, const PrintSettings &settings, const QString &name)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(name));
        printLogTable(table, settings, &printer);
        return printer.outputFileName();
    }

private Q_SLOTS:
    // Installed before any test prints, so every printed date and time comes from m_time;
    // cleanupTestCase puts nullptr back before m_time is destroyed.
    void initTestCase() { setTimeSource(&m_time); }
    void cleanupTestCase() { setTimeSource(nullptr); }

    void printsTheWholeTable()
    {
        // Two rows are expected to fit one page, numbered "1/1" under default settings.
        const QStringList pages = pdfPages(printToPdf(samples(2), PrintSettings(), "two.pdf"));
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        for (const QString &text :
             QStringList{"Date", "Time", "Temperature \u00B0C", "Humidity %", "09.12.2021",
                         "14:01:00", "14:02:00", "23,1", "23,2", "1/1"})
            QVERIFY2(page.contains(text), qPrintable(text + " missing in:\n" + page));
    }

    // One row with repeatFixedRows on and one with it off.
    void pagesAndTheRepeatedHeader_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("header on every page") << true;
        QTest::newRow("header on the first page") << false;
    }
    void pagesAndTheRepeatedHeader()
    {
        QFETCH(bool, repeat);
        PrintSettings settings;
        settings.repeatFixedRows = repeat;
        // 150 rows are expected to need at least two pages with otherwise default settings.
        const QStringList pages = pdfPages(printToPdf(samples(150), settings, "long.pdf"));
        QVERIFY(pages.size() >= 2);
        // Each page must carry "p/total": with 3 pages, "1/3", "2/3" and "3/3".
        const QString total = QString::number(pages.size());
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(pages[p].contains(QString::number(p + 1) + u'/' + total),
                     qPrintable(pages[p]));
            // The "Humidity %" caption marks the header row: it must be on every page when
            // repeating, and only on the first page (p == 0) otherwise.
            QCOMPARE(pages[p].contains(QStringLiteral("Humidity %")), repeat || p == 0);
        }
        // Every row once, in order: row 150 is on the last page, after row 149.
        QString all = pages.join(QString());
        QVERIFY(all.indexOf(QStringLiteral(" 149\n")) < all.indexOf(QStringLiteral(" 150\n")));
        // Each row has exactly one date text, so a count of 150 shows that no row was lost or
        // printed twice at a page break.
        QCOMPARE(all.count(QStringLiteral("09.12.2021")), 150);
    }

    // A PDF cannot make copies itself: each copy is printed as pages, in the collated order or
    // each page repeated.
    void copies_data()
    {
        // Rows give the copy count, the collate flag, and the page-number text expected on each
        // PDF page in turn.
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QStringList>("order");
        // 60 rows are expected to take two pages under defaults, so one copy reads "1/2", "2/2".
        QTest::newRow("one") << 1 << true << QStringList{"1/2", "2/2"};
        QTest::newRow("two collated") << 2 << true << QStringList{"1/2", "2/2", "1/2", "2/2"};
        // Uncollated, each page is repeated before the next: 1, 1, 2, 2.
        QTest::newRow("two uncollated") << 2 << false << QStringList{"1/2", "1/2", "2/2", "2/2"};
        QTest::newRow("three collated")
            << 3 << true << QStringList{"1/2", "2/2", "1/2", "2/2", "1/2", "2/2"};
    }
    void copies()
    {
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(QStringList, order);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(QStringLiteral("copies.pdf")));
        // The PDF gets copies × 2 pages; page numbers restart with each copy, as the order lists
        // show.
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        const LogTable table = samples(60);
        printLogTable(table, PrintSettings(), &printer);
        const QStringList pages = pdfPages(printer.outputFileName());
        QCOMPARE(pages.size(), order.size());
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(pages[p].contains(order[p]),
                     qPrintable(order[p] + " missing in:\n" + pages[p]));
        // Every copy holds every row.
        QCOMPARE(pages.join(QString()).count(QStringLiteral("09.12.2021")), 60 * copies);
    }

    void pageItems()
    {
        PrintSettings settings;
        // Each item is put in its own position so that none is missing because another item took
        // its place.
        settings.date = PrintPosition::TopLeft;
        settings.time = PrintPosition::TopRight;
        settings.title = PrintPosition::TopCenter;
        settings.titleText = QStringLiteral("Kitchen clock");
        settings.pagePrefix = QStringLiteral("Page ");
        settings.pageNumSep = QStringLiteral(" of ");
        const QString page = pdfPages(printToPdf(samples(1), settings, "items.pdf")).value(0);
        // The date appears as "dd.mm.yyyy" under the default format, the time as hh:mm:ss, and the
        // page number with the custom prefix and separator.
        for (const QString &text :
             QStringList{"24.12.2021", "14:05:09", "Kitchen clock", "Page 1 of 1"})
            QVERIFY2(page.contains(text), qPrintable(text + " missing in:\n" + page));
        // The title at the top centre must come before the column captions in the text, that is,
        // above the table.
        QVERIFY(page.indexOf(QStringLiteral("Kitchen clock")) <
                page.indexOf(QStringLiteral("Date")));
    }

    void orientation_data()
    {
        // useDefault makes the printout ignore the landscape setting and keep the printer's
        // orientation, which this test expects to be portrait.
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("the printer's") << true << false;
        QTest::newRow("landscape") << false << true;
    }
    void orientation()
    {
        QFETCH(bool, useDefault);
        QFETCH(bool, landscape);
        PrintSettings settings;
        settings.useDefOrientation = useDefault;
        settings.orientation = QPageLayout::Landscape;
        const QString pdf = printToPdf(samples(1), settings, "orientation.pdf");
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        // pdfinfo reports "Page size: W x H pts"; the two captures are the width and the height.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+)")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // Landscape exactly when the width exceeds the height.
        QCOMPARE(size.captured(1).toDouble() > size.captured(2).toDouble(), landscape);
    }

    void printerThatCannotStart()
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The "missing" subfolder does not exist, so the printer cannot open its output and
        // printLogTable must throw AppError rather than return.
        printer.setOutputFileName(m_dir.filePath(QStringLiteral("missing/x.pdf")));
        QVERIFY_THROWS_EXCEPTION(AppError, printLogTable(samples(1), PrintSettings(), &printer));
    }

    // One report per page painted, the pages of every copy counted, in order up to the total.
    void progressPerPage_data()
    {
        QTest::addColumn<int>("copies");
        QTest::newRow("one copy") << 1;
        QTest::newRow("two copies") << 2;
    }
    // The callback gets (done, total) once per page and returns true to go on. With 3 pages per
    // copy and 2 copies, the reports must be (1,6), (2,6) and so on up to (6,6).
    void progressPerPage()
    {
        QFETCH(int, copies);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(QStringLiteral("progress.pdf")));
        printer.setCopyCount(copies);
        QList<std::pair<qint64, qint64>> reports;
        const LogTable table = samples(150);
        printLogTable(table, PrintSettings(), &printer, {[&](qint64 done, qint64 total) {
                          reports.append({done, total});
                          return true;
                      }});
        const qint64 pages = pdfPages(printer.outputFileName()).size();
        // At least two pages per copy, so per-page reports cannot be mistaken for per-copy ones.
        QVERIFY(pages >= 2 * copies);
        QCOMPARE(reports.size(), pages);
        for (qint64 i = 0; i < pages; ++i)
            QCOMPARE(reports[i], std::pair(i + 1, pages));
    }

    // Events run between pages may change the caller's settings; the printout keeps the ones
    // it started with.
    void settingsChangedWhilePrinting()
    {
        PrintSettings settings;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(QStringLiteral("changed.pdf")));
        const LogTable table = samples(150);
        // settings is captured by reference and changed between pages, and the event loop runs so
        // that queued work can happen mid-print.
        printLogTable(table, settings, &printer, {[&](qint64, qint64) {
                          settings.pagePrefix = QStringLiteral("Changed ");
                          QCoreApplication::processEvents();
                          return true;
                      }});
        const QStringList pages = pdfPages(printer.outputFileName());
        QVERIFY(pages.size() >= 2);
        // No page may show the changed prefix, not even pages painted after the change.
        for (const QString &page : pages)
            QVERIFY2(!page.contains(QStringLiteral("Changed")), qPrintable(page));
    }

    // Cancelled after its first page, a printout leaves the file it prints to as it was, and
    // nothing else in its folder.
    void cancelLeavesTheFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("over an earlier printout") << true;
        QTest::newRow("no file yet") << false;
    }
    void cancelLeavesTheFile()
    {
        QFETCH(bool, existing);
        const QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("log.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        if (existing)
            printLogTable(samples(1), PrintSettings(), &printer);
        // A snapshot of the target's bytes and of the folder listing, taken before the cancelled
        // print, for comparison afterwards.
        const QByteArray before = contents(target);
        const QStringList files = filesIn(folder.path());

        int reports = 0;
        const LogTable table = samples(150);
        // The callback returns ++reports < 1, which is false at the first report, so the print is
        // cancelled after page one and WorkCancelled must be thrown.
        QVERIFY_THROWS_EXCEPTION(WorkCancelled,
                                 printLogTable(table, PrintSettings(), &printer,
                                               {[&](qint64, qint64) { return ++reports < 1; }}));
        // Exactly one report: nothing may be reported after the callback said stop.
        QCOMPARE(reports, 1);
        QCOMPARE(QFileInfo::exists(target), existing);
        QCOMPARE(contents(target), before);
        QCOMPARE(filesIn(folder.path()), files);
        // The printer must still name the original target after the cancelled print.
        QCOMPARE(printer.outputFileName(), target);
    }

    // A complete printout takes the place of the file, which keeps its permissions.
    void printReplacesTheFile()
    {
        const QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("log.pdf"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older file");
        }
        // Owner read and write plus group read, not a default mode, so a replacement file made
        // with default permissions would show.
        const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(target, permissions));
        // Permissions are read back rather than taken from the constant, since the platform may
        // report them differently from what was set.
        const QFileDevice::Permissions before = QFile::permissions(target);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        const LogTable table = samples(150);
        printLogTable(table, PrintSettings(), &printer);
        QCOMPARE(pdfPages(target).join(QString()).count(QStringLiteral("09.12.2021")), 150);
        QCOMPARE(QFile::permissions(target), before);
        // Only log.pdf may remain, so no second file is left beside the replaced one.
        QCOMPARE(filesIn(folder.path()), QStringList{QStringLiteral("log.pdf")});
        QCOMPARE(printer.outputFileName(), target);
    }

    // Printed to a link, the printout goes into the file linked to and the link stays.
    void printThroughALink()
    {
        const QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("file.pdf"));
        const QString link = folder.filePath(QStringLiteral("link.pdf"));
        // The link points to file.pdf, which does not exist yet, so the printout must create the
        // linked-to file.
        QVERIFY(QFile::link(file, link));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(link);
        printLogTable(samples(2), PrintSettings(), &printer);
        QVERIFY(QFileInfo(link).isSymLink());
        // Row 2's time text shows that the table reached the file behind the link.
        QVERIFY(pdfPages(file).value(0).contains(QStringLiteral("14:02:00")));
    }

    void dateFormats_data()
    {
        // Rows pair a format in the settings' own spelling with the Qt format that qtDateFormat
        // must return.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("qt");
        QTest::newRow("default") << "dd.mm.yyyy"
                                 << "dd.MM.yyyy";
        QTest::newRow("short") << "d/m/yy"
                               << "d/M/yy";
        QTest::newRow("month name") << "d mmmm yyyy"
                                    << "d MMMM yyyy";
        // "mm" after hours means minutes and stays "mm"; elsewhere, as in the default row, it
        // means month and becomes "MM".
        QTest::newRow("minutes after hours") << "hh:mm:ss"
                                             << "hh:mm:ss";
        QTest::newRow("nn minutes") << "hh:nn"
                                    << "hh:mm";
        // Double-quoted literal text becomes single-quoted, and a bare letter such as "T" is
        // quoted so that Qt does not read it as a format code.
        QTest::newRow("quoted text") << "\"on\" dd.mm."
                                     << "'on' dd.MM.";
        QTest::newRow("letters") << "dd T"
                                 << "dd 'T'";
    }
    void dateFormats()
    {
        QFETCH(QString, format);
        QFETCH(QString, qt);
        QCOMPARE(qtDateFormat(format), qt);
    }

    void printIniRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("new file") << QByteArray();
        // A line QSettings cannot read does not make the save fail: the file is written over.
        QTest::newRow("over a damaged file") << QByteArray("_\n");
    }
    void printIniRoundTrip()
    {
        QFETCH(QByteArray, before);
        const QString ini = m_dir.filePath(QStringLiteral("Print.ini"));
        // m_dir is shared by both rows, so the file from the earlier row is removed first; the
        // damaged row then writes its bytes into a fresh file.
        QFile::remove(ini);
        if (!before.isEmpty()) {
            QFile damaged(ini);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(before);
        }
        const PrintSettings custom = customSettings();
        QVERIFY(savePrintIni(custom, ini));
        PrintSettings loaded;
        QVERIFY(loadPrintIni(loaded, ini));
        // Comparing whole PrintSettings objects checks every field at once; customSettings moves
        // each field off its default, so a field that is not saved or loaded makes the comparison
        // fail.
        QCOMPARE(loaded, custom);

        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        // The section header must be the very first line.
        QVERIFY(text.startsWith(QStringLiteral("[PRINTSETTINGS]\n")));
        // All 46 key names the file must hold.
        const QStringList keys{"ColumnSpacing",
                               "RowSpacing",
                               "TitleSpacing",
                               "FixedHeight",
                               "FixedWidth",
                               "Centered",
                               "NoAutoSize",
                               "NoAutoSizeRow",
                               "UseFixedHeight",
                               "UseFixedWidth",
                               "RepeatFixedRows",
                               "RepeatFixedCols",
                               "UseDisplFont",
                               "UseDefOrientation",
                               "Borders",
                               "BorderColor",
                               "BorderStyle",
                               "Date",
                               "PageNr",
                               "Title",
                               "Time",
                               "DateFormat",
                               "TitleText",
                               "FooterSize",
                               "HeaderSize",
                               "LeftSize",
                               "RightSize",
                               "FitToPage",
                               "FontName",
                               "FontSize",
                               "FontStyle",
                               "FontColor",
                               "HeaderFontName",
                               "HeaderFontSize",
                               "HeaderFontStyle",
                               "HeaderFontColor",
                               "FooterFontName",
                               "FooterFontSize",
                               "FooterFontStyle",
                               "FooterFontColor",
                               "PageNumSep",
                               "PageSuffix",
                               "PagePrefix",
                               "Orientation",
                               "TitleLines",
                               "PrintGraphics"};
        // The text left of the first "=" on each line is taken as its key; sorting both lists lets
        // the keys come in any order while still requiring each key exactly once and no extra
        // keys.
        QStringList written;
        for (const QString &line : text.split(u'\n'))
            if (line.contains(u'='))
                written << line.left(line.indexOf(u'='));
        written.sort();
        QStringList expected = keys;
        expected.sort();
        QCOMPARE(written, expected);
    }

    // Each kind of value as Print.ini spells it.
    void printIniValueTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << "FontSize"
                                << "17";
        QTest::newRow("flag on") << "Centered"
                                 << "true";
        QTest::newRow("flag off") << "NoAutoSize"
                                  << "false";
        QTest::newRow("text") << "DateFormat"
                              << "yyyy/mm/dd";
        QTest::newRow("colour") << "BorderColor"
                                << "#123456";
        QTest::newRow("position") << "PageNr"
                                  << "TopRight";
        QTest::newRow("borders") << "Borders"
                                 << "AroundHorizontal";
        QTest::newRow("line style") << "BorderStyle"
                                    << "DashDot";
        QTest::newRow("fit") << "FitToPage"
                             << "Shrink";
        QTest::newRow("orientation") << "Orientation"
                                     << "Landscape";
    }
    void printIniValueTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        const QString ini = m_dir.filePath(QStringLiteral("texts.ini"));
        QVERIFY(savePrintIni(customSettings(), ini));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // Exactly one line may start with "key=", and it must read exactly key=text; for example,
        // "BorderColor=#123456" for the colour given in customSettings.
        QCOMPARE(lines.filter(QRegularExpression(u'^' + key + u'=')),
                 QStringList{key + u'=' + text});
    }

    // How the values of each kind are read: names in any case, 1 and 0 for flags, colour names;
    // a value that does not read leaves the field as it was.
    void printIniReadsValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<PrintSettings>("expected");
        // Builds default settings with one change applied, so each row's expectation differs from
        // the defaults in one field only.
        const auto with = [](auto change) {
            PrintSettings s;
            change(s);
            return s;
        };
        QTest::newRow("position in small letters")
            << QByteArray("PageNr=topleft")
            << with([](PrintSettings &s) { s.pageNr = PrintPosition::TopLeft; });
        QTest::newRow("orientation in capitals")
            << QByteArray("Orientation=LANDSCAPE")
            << with([](PrintSettings &s) { s.orientation = QPageLayout::Landscape; });
        QTest::newRow("line style") << QByteArray("BorderStyle=dot")
                                    << with([](PrintSettings &s) { s.borderStyle = Qt::DotLine; });
        QTest::newRow("flag as 1")
            << QByteArray("Centered=1") << with([](PrintSettings &s) { s.centered = true; });
        QTest::newRow("flag as 0")
            << QByteArray("NoAutoSize=0") << with([](PrintSettings &s) { s.noAutoSize = false; });
        // "yes" is neither true/false nor 1/0, so the flag keeps its default and the result equals
        // plain defaults.
        QTest::newRow("flag as another word") << QByteArray("Centered=yes") << PrintSettings();
        QTest::newRow("colour by name")
            << QByteArray("FontColor=red")
            << with([](PrintSettings &s) { s.fontColor = QColor(Qt::red); });
        // A text that is not a colour name leaves the colour unchanged.
        QTest::newRow("colour that does not read")
            << QByteArray("FontColor=reddish") << PrintSettings();
        QTest::newRow("negative number")
            << QByteArray("TitleSpacing=-3") << with([](PrintSettings &s) { s.titleSpacing = -3; });
        QTest::newRow("empty text")
            << QByteArray("DateFormat=") << with([](PrintSettings &s) { s.dateFormat.clear(); });
    }
    void printIniReadsValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(PrintSettings, expected);
        // A file of its own per row: QSettings keeps what it read of a file whose size and time
        // have not changed.
        const QString ini =
            m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The section header plus the row's single line, with nothing else in the file.
        file.write("[PRINTSETTINGS]\n" + line + '\n');
        file.close();
        PrintSettings loaded;
        QVERIFY(loadPrintIni(loaded, ini));
        QCOMPARE(loaded, expected);
    }

    void printIniReadsWhatIsThere()
    {
        const QString ini = m_dir.filePath(QStringLiteral("partial.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // LeftSize and Borders hold values that do not read, so they must keep their defaults, and
        // RightSize sits in another section, so it must be ignored; only PageNumSep and Centered
        // change.
        file.write("[PRINTSETTINGS]\nPageNumSep=-\nLeftSize=abc\nBorders=Nonsense\n"
                   "Centered=true\n[OTHER]\nRightSize=99\n");
        file.close();
        PrintSettings expected;
        expected.pageNumSep = QStringLiteral("-");
        expected.centered = true;
        PrintSettings loaded;
        QVERIFY(loadPrintIni(loaded, ini));
        QCOMPARE(loaded, expected);

        PrintSettings untouched = customSettings();
        // A file that does not exist makes loading return false and leaves every field as it was,
        // including non-default ones.
        QVERIFY(!loadPrintIni(untouched, m_dir.filePath(QStringLiteral("none.ini"))));
        QCOMPARE(untouched, customSettings());
    }

    void dialogShowsAndReturnsEverySetting()
    {
        PrintSettingsDialog dialog;
        // A new dialog must start at the default settings.
        QCOMPARE(dialog.settings(), PrintSettings());
        dialog.setSettings(customSettings());
        // Every field must survive setSettings and settings unchanged, so each one has a control
        // in the dialog.
        QCOMPARE(dialog.settings(), customSettings());
    }

    void dialogLoadAndSave()
    {
        RecordingSink sink;
        setNoticeSink(&sink);
        PrintSettingsDialog dialog;
        // dialog.ini does not exist yet, so the first Load must fail with a notice.
        dialog.setIniPath(m_dir.filePath(QStringLiteral("dialog.ini")));
        // Controls and buttons are found by object name; the QVERIFY stops the test before a
        // missing control could be used.
        auto *left = dialog.findChild<QSpinBox *>(QStringLiteral("LeftSize"));
        auto *separator = dialog.findChild<QLineEdit *>(QStringLiteral("PageNumSep"));
        QVERIFY(left && separator);

        dialog.findChild<QPushButton *>(QStringLiteral("Load"))->click();
        QCOMPARE(sink.errors.size(), 1); // nothing saved yet
        // The error text must begin with "Cannot open file".
        QVERIFY(sink.errors.first().startsWith(QStringLiteral("Cannot open file")));

        left->setValue(33);
        separator->setText(QStringLiteral(" - "));
        dialog.findChild<QPushButton *>(QStringLiteral("Save"))->click();
        // Values are changed after saving, so a successful Load must visibly put the saved values
        // back.
        left->setValue(5);
        separator->setText(QStringLiteral("/"));
        dialog.findChild<QPushButton *>(QStringLiteral("Load"))->click();
        QCOMPARE(left->value(), 33);
        QCOMPARE(dialog.settings().pageNumSep, QStringLiteral(" - "));
        // Still one error: the Save and the second Load reported nothing.
        QCOMPARE(sink.errors.size(), 1);
        // The sink is a local variable, so it is removed before it goes out of scope.
        setNoticeSink(nullptr);
    }
};

// Creates the application object that the dialog and widget tests need, and runs every test slot.
QTEST_MAIN(TestLogPrinter)
#include "tst_logprinter.moc"
