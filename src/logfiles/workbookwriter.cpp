/*
 * Builds an .xlsx package and streams its worksheets into a ZipWriter. The constructor stores the
 * fixed parts uncompressed, each sized for the announced sheet count. Each sheet then runs
 * beginSheet, nextRow and cell calls, then endSheet; finish closes the archive. numberCell and
 * textCell escape a cell body once, so the per-cell path only copies bytes. openRow formats the
 * row number once, and writeReference reuses it for every cell that follows a gap.
 */
#include "workbookwriter.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <charconv>

namespace talvent
{

namespace
{

const char XmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char MainNamespace[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char RelationshipNamespace[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char RelationshipTypes[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

QByteArray number(double value)
{
    // Without a format, std::to_chars gives the shortest text that reads back to the same double,
    // always with '.' as the decimal point. That is at most 24 characters, so 32 is enough; for
    // example, 0.1 is written as "0.1".
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    return QByteArray(digits, written.ptr - digits);
}

QByteArray contentTypes(int sheets)
{
    QByteArray xml = XmlHead;
    xml += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // The part names sheet1 to sheetN must match the names that workbookRelationships targets and
    // that beginSheet opens.
    for (int i = 1; i <= sheets; ++i)
        xml += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(i) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return xml + "</Types>";
}

QByteArray packageRelationships()
{
    return QByteArray(XmlHead) + "<Relationships xmlns=\"" + RelationshipNamespace +
           "\"><Relationship Id=\"rId1\" Type=\"" + RelationshipTypes +
           "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

QByteArray workbook(int sheets)
{
    QByteArray xml = QByteArray(XmlHead) + "<workbook xmlns=\"" + MainNamespace + "\" xmlns:r=\"" +
                     QByteArray(RelationshipTypes).chopped(1) +
                     "\"><bookViews><workbookView/></bookViews><sheets>";
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Sheet i takes name "Sheet"+i, sheetId i and r:id rIdi, which pairs it with relationship
        // rIdi in workbookRelationships.
        xml += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    return xml + "</sheets></workbook>";
}

// The sheets are rId1 to rIdN, the styles the one after.
QByteArray workbookRelationships(int sheets)
{
    QByteArray xml =
        QByteArray(XmlHead) + "<Relationships xmlns=\"" + RelationshipNamespace + "\">";
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<Relationship Id=\"rId" + n + "\" Type=\"" + RelationshipTypes +
               "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    // The styles relationship takes the next free id; with 3 sheets, that is rId4.
    return xml + "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" +
           RelationshipTypes + "styles\" Target=\"styles.xml\"/></Relationships>";
}

// Cell formats in the order of WorkbookWriter::Style.
QByteArray styles()
{
    // Custom number formats start at id 164. The position of each xf in cellXfs is the Style
    // value, so DateTime (5) uses format 167 and Bold (1) uses font 1. Reordering either this list
    // or the enum breaks the match, and each count attribute must equal its number of entries.
    return QByteArray(XmlHead) + "<styleSheet xmlns=\"" + MainNamespace +
           "\">"
           "<numFmts count=\"5\">"
           "<numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/>"
           "<numFmt numFmtId=\"166\" formatCode=\"h:mm:ss AM/PM\"/>"
           "<numFmt numFmtId=\"167\" formatCode=\"dd.mm.yyyy hh:mm\"/>"
           "<numFmt numFmtId=\"168\" formatCode=\"0.0\"/>"
           "</numFmts>"
           "<fonts count=\"2\">"
           "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "</fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "</borders>"
           "<cellStyleXfs count=\"1\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "</cellStyleXfs>"
           "<cellXfs count=\"7\">"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyFont=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"167\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"168\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles>"
           "</styleSheet>";
}

// Excel's column width in characters of the default font for a width in pixels.
double characterWidth(int pixels)
{
    // Negative widths count as 0. For example, 12 px gives 1.0 and 75 px gives (75-5)/7 = 10.0.
    pixels = std::max(0, pixels);
    return pixels <= 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
}

std::string styleAttribute(WorkbookWriter::Style style)
{
    // Style 0 is the default, so it needs no attribute; Date, for example, gives ` s="2"`.
    if (style == WorkbookWriter::General)
        return std::string();
    return " s=\"" + std::to_string(int(style)) + '"';
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Excel reads "_xHHHH_" in a text as that character, so such a run of the text itself needs
// its underscore escaped.
bool looksEscaped(QStringView text, qsizetype at)
{
    // The run "_xHHHH_" spans at to at+6, so a run closer than that to the end cannot match. For
    // example, "_x0041_" at 0 in a 7-character text passes the bounds check.
    if (at + 6 >= text.size() || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    return std::all_of(text.begin() + at + 2, text.begin() + at + 6, isHex);
}

void appendEscape(QString &to, char16_t c)
{
    const char hex[] = "0123456789ABCDEF";
    // Writes four uppercase hex digits, so 0x01 becomes "_x0001_" and '_' becomes "_x005F_".
    to += u"_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        to += QChar(hex[(c >> shift) & 0xF]);
    to += u'_';
}

} // namespace

WorkbookWriter::WorkbookWriter(QIODevice &device, int sheetCount)
    : m_zip(device), m_sheetCount(sheetCount)
{
    // These parts stand before any worksheet entry in the archive, and they depend only on the
    // sheet count.
    m_zip.addStored("[Content_Types].xml", contentTypes(sheetCount));
    m_zip.addStored("_rels/.rels", packageRelationships());
    m_zip.addStored("xl/workbook.xml", workbook(sheetCount));
    m_zip.addStored("xl/_rels/workbook.xml.rels", workbookRelationships(sheetCount));
    m_zip.addStored("xl/styles.xml", styles());
}

std::string WorkbookWriter::numberCell(double value, Style style)
{
    const QByteArray digits = number(value);
    // The body starts right after "<c" or after the cell reference written by cell(). For example,
    // numberCell(2.5, General) gives "><v>2.5</v></c>".
    return styleAttribute(style) + "><v>" + std::string(digits.constData(), size_t(digits.size())) +
           "</v></c>";
}

std::string WorkbookWriter::textCell(QStringView text, Style style)
{
    // After cutting to 32767 units, a trailing high surrogate would be half of a pair, so it is
    // dropped as well.
    if (text.size() > MaxTextChars) {
        text = text.first(MaxTextChars);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'&')
            escaped += u"&amp;";
        else if (c == u'<')
            escaped += u"&lt;";
        else if (c == u'>')
            escaped += u"&gt;";
        else if (c == u'_' && looksEscaped(text, i))
            appendEscape(escaped, c);
        else if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
            appendEscape(escaped, c);
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            escaped.append(text.sliced(i++, 2));
        else if (QChar::isSurrogate(c))
            escaped += QChar::ReplacementCharacter; // UTF-8 has no half pairs
        else
            escaped += QChar(c);
    }
    const QByteArray utf8 = escaped.toUtf8();
    // Without it a reader may drop the spaces at the ends.
    const bool spaced = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    return styleAttribute(style) + " t=\"inlineStr\"><is><t" +
           (spaced ? " xml:space=\"preserve\">" : ">") +
           std::string(utf8.constData(), size_t(utf8.size())) + "</t></is></c>";
}

void WorkbookWriter::beginSheet(const std::vector<int> &pixelWidths)
{
    // beginSheet can be called at most sheetCount times, once for each sheet that the fixed parts
    // announce.
    if (m_sheets == m_sheetCount)
        throw ZipError(QStringLiteral("The workbook has no room for another sheet."));
    ++m_sheets;
    m_zip.beginDeflated("xl/worksheets/sheet" + QByteArray::number(m_sheets) + ".xml");
    QByteArray head = QByteArray(XmlHead) + "<worksheet xmlns=\"" + MainNamespace + "\">";
    // Widths beyond the column limit are ignored. For an empty list, the sheet gets no cols
    // element.
    const int columns = std::min<int>(int(pixelWidths.size()), MaxColumns);
    if (columns > 0) {
        head += "<cols>";
        // Neighbours of the same width share one entry.
        for (int first = 0; first < columns;) {
            int last = first;
            while (last + 1 < columns &&
                   pixelWidths[size_t(last + 1)] == pixelWidths[size_t(first)])
                ++last;
            head += "<col min=\"" + QByteArray::number(first + 1) + "\" max=\"" +
                    QByteArray::number(last + 1) + "\" width=\"" +
                    number(characterWidth(pixelWidths[size_t(first)])) + "\" customWidth=\"1\"/>";
            first = last + 1;
        }
        head += "</cols>";
    }
    head += "<sheetData>";
    m_zip.write(head.constData(), size_t(head.size()));
    // The row stays 0 until nextRow increments it, so a sheet's first written row is r="1".
    m_row = 0;
    m_rowOpen = false;
}

void WorkbookWriter::endSheet()
{
    // Closes the last row, if it received a cell, before the sheet data ends.
    if (m_rowOpen)
        m_zip.write("</row>", 6);
    m_rowOpen = false;
    const char tail[] = "</sheetData></worksheet>";
    m_zip.write(tail, sizeof tail - 1);
    m_zip.closeEntry();
}

void WorkbookWriter::finish()
{
    // workbook.xml names every announced sheet, so finishing with fewer would leave references to
    // parts that were never written.
    if (m_sheets != m_sheetCount)
        throw ZipError(QStringLiteral("The workbook lacks a sheet."));
    m_zip.finish();
}

void WorkbookWriter::openRow()
{
    // Twelve characters hold any int, and the digits are kept for the cell references of this row.
    const auto written = std::to_chars(m_rowDigits, m_rowDigits + sizeof m_rowDigits, m_row);
    m_rowDigitCount = int(written.ptr - m_rowDigits);
    m_zip.write("<row r=\"", 8);
    m_zip.write(m_rowDigits, size_t(m_rowDigitCount));
    m_zip.write("\">", 2);
    m_rowOpen = true;
    // A first cell at column 0 then needs no reference, while a first cell at column 2 gets "C"
    // plus the row.
    m_nextColumn = 0;
}

void WorkbookWriter::writeReference(int column)
{
    Q_ASSERT(column >= 0 && column < MaxColumns);
    char letters[4];
    int count = 0;
    // Bijective base 26: column 0 is A, 25 is Z, and 26 is AA (n=27 gives 'A', then n=1 gives
    // 'A'). The last column, 16383, is XFD, so the buffer never needs more than three letters.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters[count++] = char('A' + (n - 1) % 26);
    std::reverse(letters, letters + count);
    m_zip.write("<c r=\"", 6);
    m_zip.write(letters, size_t(count));
    // The reference is the letters followed by the row digits, for example "<c r=\"C5\"", and the
    // cell body follows it.
    m_zip.write(m_rowDigits, size_t(m_rowDigitCount));
    m_zip.write("\"", 1);
}

} // namespace talvent
