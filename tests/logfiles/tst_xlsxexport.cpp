#include "../support/logfixtures.h"
#include "core/apperror.h"
#include "logfiles/xlsxexport.h"

#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace talvent;

namespace
{

// 9 December 2021 as a spreadsheet counts days.
constexpr double Dec9th2021 = 44539;

double dayFraction(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) / 86400.0;
}

QByteArray unzip(const QString &archive, const QString &member)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// The parts of a written workbook a test looks at.
struct Sheet {
    struct Cell {
        QString type;  // "s" shared string, "inlineStr", "" number
        QString value; // the number, or the text itself for strings
        QString numberFormat;
    };
    QHash<QString, Cell> cells; // by reference, "A1"

    static Sheet read(const QString &archive, const QString &member)
    {
        QStringList strings;
        QXmlStreamReader shared(unzip(archive, QStringLiteral("xl/sharedStrings.xml")));
        while (!shared.atEnd()) {
            shared.readNext();
            if (shared.isStartElement() && shared.name() == u"t")
                strings.append(shared.readElementText());
        }
        QHash<QString, QString> formatCodes{{QStringLiteral("0"), QStringLiteral("General")}};
        QStringList styleFormats;
        QXmlStreamReader styles(unzip(archive, QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!styles.atEnd()) {
            styles.readNext();
            if (styles.isStartElement() && styles.name() == u"numFmt")
                formatCodes.insert(
                    styles.attributes().value(QLatin1String("numFmtId")).toString(),
                    styles.attributes().value(QLatin1String("formatCode")).toString());
            if (styles.name() == u"cellXfs")
                inCellXfs = styles.isStartElement();
            if (inCellXfs && styles.isStartElement() && styles.name() == u"xf")
                styleFormats.append(
                    styles.attributes().value(QLatin1String("numFmtId")).toString());
        }

        Sheet sheet;
        QXmlStreamReader xml(unzip(archive, member));
        Cell cell;
        QString ref;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"c") {
                ref = xml.attributes().value(QLatin1String("r")).toString();
                cell = Cell{xml.attributes().value(QLatin1String("t")).toString(), QString(),
                            QString()};
                const int style = xml.attributes().value(QLatin1String("s")).toInt();
                cell.numberFormat = formatCodes.value(styleFormats.value(style));
            } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
                cell.value = xml.readElementText();
                if (cell.type == u"s")
                    cell.value = strings.value(cell.value.toInt());
            } else if (xml.isEndElement() && xml.name() == u"c") {
                sheet.cells.insert(ref, cell);
            }
        }
        return sheet;
    }
};

using test::twoSamples;

} // namespace

class TestXlsxExport : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void readsCells_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("shown");

        const int Text = SpreadsheetValue::Text;
        const int Number = SpreadsheetValue::Number;
        const int Date = SpreadsheetValue::Date;
        const int Time = SpreadsheetValue::Time;
        QTest::newRow("decimal comma") << "de_DE"
                                       << "23,5" << Number << 23.5 << "";
        QTest::newRow("decimal point") << "en_US"
                                       << "23.5" << Number << 23.5 << "";
        QTest::newRow("negative") << "en_GB"
                                  << "-3,25" << Number << -3.25 << "";
        QTest::newRow("humidity") << "en_GB"
                                  << "45" << Number << 45.0 << "";
        QTest::newRow("day first, 4-digit year") << "en_GB"
                                                 << "09.12.2021" << Date << Dec9th2021 << "";
        QTest::newRow("no leading zeros") << "en_GB"
                                          << "9.12.2021" << Date << Dec9th2021 << "";
        QTest::newRow("German 2-digit year") << "de_DE"
                                             << "09.12.21" << Date << Dec9th2021 << "";
        QTest::newRow("US month first") << "en_US"
                                        << "12.9.21" << Date << Dec9th2021 << "";
        QTest::newRow("year first") << "en_US"
                                    << "2021-12-09" << Date << Dec9th2021 << "";
        QTest::newRow("month by name") << "C"
                                       << "9 Dec 2021" << Date << Dec9th2021 << "";
        QTest::newRow("no 31st of February") << "en_GB"
                                             << "31.02.2021" << Text << 0.0 << "31.02.2021";
        QTest::newRow("24-hour time") << "en_GB"
                                      << "14:05:00" << Time << dayFraction(14, 5, 0) << "";
        QTest::newRow("PM time") << "en_US"
                                 << "2:05:00 PM" << Time << dayFraction(14, 5, 0) << "";
        QTest::newRow("midnight AM") << "en_US"
                                     << "12:00:09 AM" << Time << dayFraction(0, 0, 9) << "";
        QTest::newRow("no 25th hour") << "en_GB"
                                      << "25:00:00" << Text << 0.0 << "25:00:00";
        QTest::newRow("two commas") << "de_DE"
                                    << "1,2,3" << Text << 0.0 << "1,2,3";
        QTest::newRow("trailing comma") << "de_DE"
                                        << "23," << Text << 0.0 << "23,";
        QTest::newRow("CR removed") << "en_GB"
                                    << "a\r\nb" << Text << 0.0 << "a\nb";
        QTest::newRow("header") << "en_GB"
                                << "Temperature \u00B0C" << Text << 0.0 << "Temperature \u00B0C";
    }
    void readsCells()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(double, number);
        QFETCH(QString, shown);
        const SpreadsheetValue value = spreadsheetValue(text, QLocale(locale));
        QCOMPARE(int(value.kind), kind);
        if (kind == SpreadsheetValue::Text)
            QCOMPARE(value.text, shown);
        else
            QCOMPARE(value.number, number);
    }

    void writesAWorkbook()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        LogTable table = twoSamples();
        table.setCell(3, 2, QStringLiteral("no\r\nreading"));
        const QString file = m_dir.filePath(QStringLiteral("log.xlsx"));
        SaveToXLS(table, file);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        const Sheet sheet = Sheet::read(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        const QStringList headers{"Date", "Time", "Temperature \u00B0C", "Humidity %"};
        for (int c = 0; c < 4; ++c) {
            const auto cell = sheet.cells.value(QChar(u'A' + c) + QStringLiteral("1"));
            QCOMPARE(cell.type, QStringLiteral("s"));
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
        QCOMPARE(sheet.cells.size(), 4 + 8);
    }

    // A long log is streamed; its cells come out the same, strings written in place.
    void writesALongLog()
    {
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
        QCOMPARE(first.cells.size() + second.cells.size(), 4 + 4 + 2);
    }

    void failureNamesTheFileAndWritesNothing()
    {
        const QString file = m_dir.filePath(QStringLiteral("missing/log.xlsx"));
        try {
            SaveToXLS(twoSamples(), file);
            QFAIL("exported");
        } catch (const AppError &e) {
            const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(file);
            QVERIFY2(e.message().startsWith(start) && e.message().size() > start.size(),
                     qPrintable(e.message()));
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(!QFile::exists(file));
    }
};

QTEST_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
