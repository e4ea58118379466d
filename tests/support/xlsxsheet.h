#pragma once

// Reads back a written .xlsx workbook as a spreadsheet program does: its cells with their types,
// values and number formats, its column widths. Unzips with the unzip tool.

#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>

namespace talvent::test
{

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray unzip(const QString &archive, const QString &member)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

inline bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// A text as a spreadsheet shows it: "_xHHHH_" stands for that character.
inline QString unescaped(const QString &text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' &&
            text.at(i + 6) == u'_' &&
            std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHex)) {
            result += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

// "A" is column 0.
inline QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

inline int columnOf(QStringView ref)
{
    int column = 0;
    for (const QChar c : ref) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column - 1;
}

// The parts of a written workbook a test looks at, read as a spreadsheet reads them.
struct Sheet {
    struct Cell {
        QString type;  // "s" shared string, "inlineStr", "" number
        QString value; // the number, or the text itself for strings
        QString numberFormat;
        bool bold = false;
    };
    QHash<QString, Cell> cells; // by reference, "A1"
    // Column widths in characters, by column, "A" 0.
    QHash<int, double> widths;
    // Why the sheet's XML is not well-formed; empty when it is.
    QString xmlError;

    static Sheet read(const QString &archive, const QString &member)
    {
        QStringList strings;
        QXmlStreamReader shared(unzip(archive, QStringLiteral("xl/sharedStrings.xml")));
        while (!shared.atEnd()) {
            shared.readNext();
            if (shared.isStartElement() && shared.name() == u"t")
                strings.append(unescaped(shared.readElementText()));
        }
        QHash<QString, QString> formatCodes{{QStringLiteral("0"), QStringLiteral("General")}};
        QList<bool> boldFonts;
        QList<QPair<QString, int>> styleFormats; // number format and font per cell format
        QXmlStreamReader styles(unzip(archive, QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!styles.atEnd()) {
            styles.readNext();
            const auto attribute = [&styles](const char *name) {
                return styles.attributes().value(QLatin1String(name)).toString();
            };
            if (styles.isStartElement() && styles.name() == u"numFmt")
                formatCodes.insert(attribute("numFmtId"), attribute("formatCode"));
            if (styles.isStartElement() && styles.name() == u"font")
                boldFonts.append(false);
            if (styles.isStartElement() && styles.name() == u"b" && !boldFonts.isEmpty())
                boldFonts.last() = attribute("val") != u"0";
            if (styles.name() == u"cellXfs")
                inCellXfs = styles.isStartElement();
            if (inCellXfs && styles.isStartElement() && styles.name() == u"xf")
                styleFormats.append({attribute("numFmtId"), attribute("fontId").toInt()});
        }

        Sheet sheet;
        QXmlStreamReader xml(unzip(archive, member));
        Cell cell;
        int row = 0;
        int column = -1; // of the row's previous cell
        while (!xml.atEnd()) {
            xml.readNext();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.isStartElement() && xml.name() == u"row") {
                const QStringView r = attributes.value(QLatin1String("r"));
                row = r.isEmpty() ? row + 1 : r.toInt();
                column = -1;
            } else if (xml.isStartElement() && xml.name() == u"c") {
                const QStringView r = attributes.value(QLatin1String("r"));
                column = r.isEmpty() ? column + 1 : columnOf(r);
                cell = Cell{attributes.value(QLatin1String("t")).toString(), QString(), QString()};
                const auto style = styleFormats.value(attributes.value(QLatin1String("s")).toInt());
                cell.numberFormat = formatCodes.value(style.first);
                cell.bold = boldFonts.value(style.second);
            } else if (xml.isStartElement() && xml.name() == u"v") {
                cell.value = xml.readElementText();
                if (cell.type == u"s")
                    cell.value = strings.value(cell.value.toInt());
            } else if (xml.isStartElement() && xml.name() == u"t") {
                // Rich text comes in runs, each with its own <t>; spaces at the ends of a run
                // are kept only when it says so.
                const bool preserve =
                    attributes.value(QLatin1String("xml:space")) == QLatin1String("preserve");
                const QString text = xml.readElementText();
                cell.value += unescaped(preserve ? text : text.trimmed());
            } else if (xml.isEndElement() && xml.name() == u"c") {
                sheet.cells.insert(columnName(column) + QString::number(row), cell);
            } else if (xml.isStartElement() && xml.name() == u"col") {
                const int last = attributes.value(QLatin1String("max")).toInt();
                for (int c = attributes.value(QLatin1String("min")).toInt(); c <= last; ++c)
                    sheet.widths.insert(c - 1, attributes.value(QLatin1String("width")).toDouble());
            }
        }
        if (xml.hasError())
            sheet.xmlError = xml.errorString();
        return sheet;
    }
};

inline bool isText(const Sheet::Cell &cell)
{
    return cell.type == u"s" || cell.type == u"inlineStr";
}

} // namespace talvent::test
