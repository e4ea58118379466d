/*
 * Loads and saves print settings as one INI group, converts a print date format into a Qt date
 * pattern, prints a log table page by page, and offers a tabbed dialog for editing the settings.
 * The name tables below drive three things at once: the INI texts, loading by name and the combo
 * boxes, whose items follow table order. printLogTable prepares the printer and builds a
 * TablePrinter; its constructor measures the table and cuts it into pages, then print() paints
 * every page. The dialog fills its controls from a PrintSettings and keeps that copy in
 * m_settings. settings() writes the controls back over that copy, so fields with no control of
 * their own keep their values. Load and Save go through loadPrintIni and savePrintIni at
 * m_iniPath.
 */
#include "logprinter.h"

#include "core/apperror.h"
#include "core/handler.h"
#include "core/regional.h"
#include "core/timesource.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace talvent
{

namespace
{

// The one INI group used. savePrintIni removes this whole group before writing, so a key it no
// longer writes does not stay behind, while other groups in the file are left alone.
const QString Section = QStringLiteral("PRINTSETTINGS");

// Pairs an enum value with the text stored in the INI file.
template <typename E> struct Named {
    E value;
    const char *name;
};

constexpr std::array<Named<PrintPosition>, 7> PositionNames{{
    {PrintPosition::None, "None"},
    {PrintPosition::TopLeft, "TopLeft"},
    {PrintPosition::TopCenter, "TopCenter"},
    {PrintPosition::TopRight, "TopRight"},
    {PrintPosition::BottomLeft, "BottomLeft"},
    {PrintPosition::BottomCenter, "BottomCenter"},
    {PrintPosition::BottomRight, "BottomRight"},
}};

constexpr std::array<Named<PrintBorders>, 9> BorderNames{{
    {PrintBorders::None, "None"},
    {PrintBorders::Single, "Single"},
    {PrintBorders::Double, "Double"},
    {PrintBorders::Vertical, "Vertical"},
    {PrintBorders::Horizontal, "Horizontal"},
    {PrintBorders::Around, "Around"},
    {PrintBorders::AroundVertical, "AroundVertical"},
    {PrintBorders::AroundHorizontal, "AroundHorizontal"},
    {PrintBorders::Custom, "Custom"},
}};

constexpr std::array<Named<PrintFit>, 4> FitNames{{
    {PrintFit::Never, "Never"},
    {PrintFit::Always, "Always"},
    {PrintFit::Shrink, "Shrink"},
    {PrintFit::Grow, "Grow"},
}};

constexpr std::array<Named<Qt::PenStyle>, 5> PenNames{{
    {Qt::SolidLine, "Solid"},
    {Qt::DashLine, "Dash"},
    {Qt::DotLine, "Dot"},
    {Qt::DashDotLine, "DashDot"},
    {Qt::DashDotDotLine, "DashDotDot"},
}};

constexpr std::array<Named<QPageLayout::Orientation>, 2> OrientationNames{{
    {QPageLayout::Portrait, "Portrait"},
    {QPageLayout::Landscape, "Landscape"},
}};

// Linear search through the table. A value missing from it is written as the first entry's name:
// for example Qt::NoPen, which PenNames does not hold, is saved as "Solid".
template <typename E, size_t N> QString nameOf(const std::array<Named<E>, N> &names, E value)
{
    for (const auto &n : names)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    return QString::fromLatin1(names.front().name);
}

// Reads one key; a missing or unreadable value leaves the field as it is.
class IniReader
{
public:
    // Keys are read relative to the group begun on the QSettings, and the QSettings must outlive
    // the reader.
    explicit IniReader(QSettings &ini) : m_ini(ini) {}

    // An existing key with an empty value does set the field to empty; only a missing key leaves
    // the field as it was.
    void read(const char *key, QString &field)
    {
        const QVariant v = m_ini.value(QLatin1String(key));
        if (v.isValid())
            field = v.toString();
    }
    // The value goes through text first, so a stored 12 and a stored "12" read alike, while "12mm"
    // fails toInt and keeps the old value.
    void read(const char *key, int &field)
    {
        bool ok = false;
        const int value = m_ini.value(QLatin1String(key)).toString().toInt(&ok);
        if (ok)
            field = value;
    }
    // Lower-cased first, so "TRUE" and "False" are accepted. Any other text, such as "yes", leaves
    // the field unchanged.
    void read(const char *key, bool &field)
    {
        const QString text = m_ini.value(QLatin1String(key)).toString().toLower();
        if (text == u"true" || text == u"1")
            field = true;
        else if (text == u"false" || text == u"0")
            field = false;
    }
    // Accepts the "#rrggbb" form that savePrintIni writes. Empty or unparsable text gives an
    // invalid colour and is ignored.
    void read(const char *key, QColor &field)
    {
        const QColor color = QColor::fromString(m_ini.value(QLatin1String(key)).toString());
        if (color.isValid())
            field = color;
    }
    // Names are matched case-insensitively against the table, and text that matches no entry
    // leaves the field unchanged.
    template <typename E, size_t N>
    void read(const char *key, E &field, const std::array<Named<E>, N> &names)
    {
        const QString text = m_ini.value(QLatin1String(key)).toString();
        for (const auto &n : names)
            if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
                field = n.value;
    }

private:
    QSettings &m_ini;
};

// style is a bit set of the Style flags. Sizes below 1 are raised to 1. Worked example: 19 px
// becomes 19 * 72 / 96 = 14.25 pt.
QFont makeFont(const QString &name, int pixels, int style)
{
    QFont font(name);
    // A character height in 96-dpi pixels, as points so every device scales it alike.
    font.setPointSizeF(std::max(1, pixels) * 72.0 / 96.0);
    font.setBold(style & StyleBold);
    font.setItalic(style & StyleItalic);
    font.setUnderline(style & StyleUnderline);
    font.setStrikeOut(style & StyleStrikeOut);
    return font;
}

// None counts as a bottom position here.
bool isTop(PrintPosition p)
{
    return p == PrintPosition::TopLeft || p == PrintPosition::TopCenter ||
           p == PrintPosition::TopRight;
}

// None and both centre positions align to the horizontal centre.
Qt::Alignment horizontalAlignment(PrintPosition p)
{
    switch (p) {
    case PrintPosition::TopLeft:
    case PrintPosition::BottomLeft:
        return Qt::AlignLeft;
    case PrintPosition::TopRight:
    case PrintPosition::BottomRight:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

} // namespace

// Keys are read into a copy, and the caller's settings change only when the file was read without
// error, so a refused file leaves them whole. Keys missing from the file keep the values passed
// in.
bool loadPrintIni(PrintSettings &settings, const QString &path)
{
    // A missing path would otherwise read as an empty file with no error and report success.
    if (!QFileInfo(path).isFile())
        return false;
    QSettings ini(path, QSettings::IniFormat);
    // A malformed file, which QSettings reports as a format error, refuses the whole load.
    if (ini.status() != QSettings::NoError)
        return false;
    PrintSettings s = settings;
    ini.beginGroup(Section);
    IniReader r(ini);
    r.read("ColumnSpacing", s.columnSpacing);
    r.read("RowSpacing", s.rowSpacing);
    r.read("TitleSpacing", s.titleSpacing);
    r.read("FixedHeight", s.fixedHeight);
    r.read("FixedWidth", s.fixedWidth);
    r.read("Centered", s.centered);
    r.read("NoAutoSize", s.noAutoSize);
    r.read("NoAutoSizeRow", s.noAutoSizeRow);
    r.read("UseFixedHeight", s.useFixedHeight);
    r.read("UseFixedWidth", s.useFixedWidth);
    r.read("RepeatFixedRows", s.repeatFixedRows);
    r.read("RepeatFixedCols", s.repeatFixedCols);
    r.read("UseDisplFont", s.useDisplFont);
    r.read("UseDefOrientation", s.useDefOrientation);
    r.read("Borders", s.borders, BorderNames);
    r.read("BorderColor", s.borderColor);
    r.read("BorderStyle", s.borderStyle, PenNames);
    r.read("Date", s.date, PositionNames);
    r.read("PageNr", s.pageNr, PositionNames);
    r.read("Title", s.title, PositionNames);
    r.read("Time", s.time, PositionNames);
    r.read("DateFormat", s.dateFormat);
    r.read("TitleText", s.titleText);
    r.read("FooterSize", s.footerSize);
    r.read("HeaderSize", s.headerSize);
    r.read("LeftSize", s.leftSize);
    r.read("RightSize", s.rightSize);
    r.read("FitToPage", s.fitToPage, FitNames);
    r.read("FontName", s.fontName);
    r.read("FontSize", s.fontSize);
    r.read("FontStyle", s.fontStyle);
    r.read("FontColor", s.fontColor);
    r.read("HeaderFontName", s.headerFontName);
    r.read("HeaderFontSize", s.headerFontSize);
    r.read("HeaderFontStyle", s.headerFontStyle);
    r.read("HeaderFontColor", s.headerFontColor);
    r.read("FooterFontName", s.footerFontName);
    r.read("FooterFontSize", s.footerFontSize);
    r.read("FooterFontStyle", s.footerFontStyle);
    r.read("FooterFontColor", s.footerFontColor);
    r.read("PageNumSep", s.pageNumSep);
    r.read("PageSuffix", s.pageSuffix);
    r.read("PagePrefix", s.pagePrefix);
    r.read("Orientation", s.orientation, OrientationNames);
    r.read("TitleLines", s.titleLines);
    r.read("PrintGraphics", s.printGraphics);
    ini.endGroup();
    settings = s;
    return true;
}

// Writes every field, including enums as their table names and flags as "true"/"false" text. Both
// forms are read back by IniReader.
bool savePrintIni(const PrintSettings &s, const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    // Clearing the group first means the written keys are the group's complete content.
    ini.remove(Section);
    ini.beginGroup(Section);
    auto put = [&ini](const char *key, const QVariant &value) {
        ini.setValue(QLatin1String(key), value);
    };
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    // name() gives "#rrggbb", so a colour's alpha is not stored.
    auto color = [](const QColor &c) { return c.name(); };
    put("ColumnSpacing", s.columnSpacing);
    put("RowSpacing", s.rowSpacing);
    put("TitleSpacing", s.titleSpacing);
    put("FixedHeight", s.fixedHeight);
    put("FixedWidth", s.fixedWidth);
    put("Centered", flag(s.centered));
    put("NoAutoSize", flag(s.noAutoSize));
    put("NoAutoSizeRow", flag(s.noAutoSizeRow));
    put("UseFixedHeight", flag(s.useFixedHeight));
    put("UseFixedWidth", flag(s.useFixedWidth));
    put("RepeatFixedRows", flag(s.repeatFixedRows));
    put("RepeatFixedCols", flag(s.repeatFixedCols));
    put("UseDisplFont", flag(s.useDisplFont));
    put("UseDefOrientation", flag(s.useDefOrientation));
    put("Borders", nameOf(BorderNames, s.borders));
    put("BorderColor", color(s.borderColor));
    put("BorderStyle", nameOf(PenNames, s.borderStyle));
    put("Date", nameOf(PositionNames, s.date));
    put("PageNr", nameOf(PositionNames, s.pageNr));
    put("Title", nameOf(PositionNames, s.title));
    put("Time", nameOf(PositionNames, s.time));
    put("DateFormat", s.dateFormat);
    put("TitleText", s.titleText);
    put("FooterSize", s.footerSize);
    put("HeaderSize", s.headerSize);
    put("LeftSize", s.leftSize);
    put("RightSize", s.rightSize);
    put("FitToPage", nameOf(FitNames, s.fitToPage));
    put("FontName", s.fontName);
    put("FontSize", s.fontSize);
    put("FontStyle", s.fontStyle);
    put("FontColor", color(s.fontColor));
    put("HeaderFontName", s.headerFontName);
    put("HeaderFontSize", s.headerFontSize);
    put("HeaderFontStyle", s.headerFontStyle);
    put("HeaderFontColor", color(s.headerFontColor));
    put("FooterFontName", s.footerFontName);
    put("FooterFontSize", s.footerFontSize);
    put("FooterFontStyle", s.footerFontStyle);
    put("FooterFontColor", color(s.footerFontColor));
    put("PageNumSep", s.pageNumSep);
    put("PageSuffix", s.pageSuffix);
    put("PagePrefix", s.pagePrefix);
    put("Orientation", nameOf(OrientationNames, s.orientation));
    put("TitleLines", s.titleLines);
    put("PrintGraphics", flag(s.printGraphics));
    ini.endGroup();
    // sync writes the file out and sets the status tested below.
    ini.sync();
    // A format error names lines of the old file it could not read; the file is written over
    // all the same.
    return ini.status() != QSettings::AccessError;
}

// Turns a print date format into a QDate format string. Quoted text becomes a Qt literal. A run of
// one letter, matched in any case, becomes one token. "m" is read as month or minute depending on
// what precedes it. Other letters are quoted so Qt does not take them as fields. Worked example:
// "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy hh:mm". Here the first "mm" follows no hour, so it is
// upper-cased to the month, and "nn" becomes minutes.
QString qtDateFormat(const QString &printFormat)
{
    QString result;
    bool afterHour = false;
    for (qsizetype i = 0; i < printFormat.size();) {
        const QChar c = printFormat.at(i);
        // Either quote character opens a literal, which runs to the same character or to the end
        // of the text. Single quotes inside are doubled, as Qt expects. An empty pair such as ""
        // adds nothing. An unclosed quote takes the rest of the text, and i then passes the end,
        // which ends the loop.
        if (c == u'"' || c == u'\'') {
            const qsizetype close = printFormat.indexOf(c, i + 1);
            const qsizetype stop = close < 0 ? printFormat.size() : close;
            const QString literal = printFormat.mid(i + 1, stop - i - 1);
            if (!literal.isEmpty())
                result += u'\'' +
                          QString(literal).replace(QStringLiteral("'"), QStringLiteral("''")) +
                          u'\'';
            i = stop + 1;
            continue;
        }
        // The run ignores case, so "Dd" is one two-letter token. It is lower-cased below to "dd".
        qsizetype run = 1;
        while (i + run < printFormat.size() && printFormat.at(i + run).toLower() == c.toLower())
            ++run;
        const QString token = printFormat.mid(i, run);
        switch (c.toLower().unicode()) {
        // Qt writes day, year and second in lower case, so any case given maps to those.
        case u'd':
        case u'y':
        case u's':
            result += token.toLower();
            break;
        case u'h':
            result += token.toLower();
            // afterHour stays set across separators such as ':' and spaces, because the default
            // branch does not clear it. That is how "hh:mm" keeps its minutes.
            afterHour = true;
            break;
        case u'm':
            // After an hour "mm" means minutes, as "nn" does; otherwise the month.
            result += afterHour ? token.toLower() : token.toUpper();
            afterHour = false;
            break;
        // The "n" form always means minutes. Example: "nn" becomes "mm".
        case u'n':
            result += QString(run, u'm');
            afterHour = false;
            break;
        default:
            // Quoting letters that have no mapping keeps Qt from reading them as fields. For
            // example, "x" becomes "'x'". Digits and punctuation pass through as they are.
            if (c.isLetter())
                result += u'\'' + token + u'\'';
            else
                result += token;
            break;
        }
        i += run;
    }
    return result;
}

namespace
{

// One printout of a table: measures it, splits it into pages and paints them, all in device
// pixels of the printer.
class TablePrinter
{
public:
    // All page geometry and fonts are fixed here. Members are initialised in declaration order, so
    // m_mm, m_px and m_paper must stay declared before m_content, and m_headerFont before
    // m_lineHeight. Worked example at 600 dpi: m_mm is about 23.62 and m_px is 6.25, so a 20 mm
    // left margin moves m_content in by about 472 device pixels. With useDisplFont, cells use a
    // fixed Tahoma 19 px in black and the header row uses Tahoma 15 px bold in dark red. The page
    // header and footer always use the fonts from the settings.
    TablePrinter(const LogTable &table, const PrintSettings &settings, QPrinter *printer)
        : m_table(table), m_s(settings), m_printer(printer), m_mm(printer->resolution() / 25.4),
          m_px(printer->resolution() / 96.0),
          m_paper(printer->pageLayout().fullRectPixels(printer->resolution())),
          m_content(m_paper.adjusted(settings.leftSize * m_mm, settings.headerSize * m_mm,
                                     -settings.rightSize * m_mm, -settings.footerSize * m_mm)),
          m_cellFont(settings.useDisplFont
                         ? makeFont(QStringLiteral("Tahoma"), 19, 0)
                         : makeFont(settings.fontName, settings.fontSize, settings.fontStyle)),
          m_cellColor(settings.useDisplFont ? QColor(Qt::black) : settings.fontColor),
          m_fixedFont(settings.useDisplFont
                          ? makeFont(QStringLiteral("Tahoma"), 15, StyleBold)
                          : makeFont(settings.headerFontName, settings.headerFontSize,
                                     settings.headerFontStyle)),
          m_fixedColor(settings.useDisplFont ? QColor(0x80, 0, 0) : settings.headerFontColor),
          m_headerFont(
              makeFont(settings.headerFontName, settings.headerFontSize, settings.headerFontStyle)),
          m_footerFont(
              makeFont(settings.footerFontName, settings.footerFontSize, settings.footerFontStyle)),
          m_lineHeight(QFontMetricsF(m_headerFont, printer).height())
    {
        // paginate needs the widths, the scale and the title height that measure sets, so the two
        // run in this order.
        measure();
        paginate();
    }

    // Paints every page and copy in one painter session. Failures while opening, advancing a page
    // or finishing are thrown as AppError.
    void print()
    {
        QPainter painter;
        if (!painter.begin(m_printer))
            throw AppError(
                m_printer->outputFileName().isEmpty()
                    ? QStringLiteral("Printer selected is not valid")
                    : QStringLiteral("Cannot print to \"%1\"").arg(m_printer->outputFileName()));
        // Used for the "page of pages" text. Worked example: 3 row pages and 2 column groups give
        // 6 pages, and page 4 is the first row page of the second column group, since column
        // groups form the outer loop.
        const int pages = int(m_rowPages.size() * m_columnGroups.size());
        // A printer that cannot make copies itself (a PDF file) gets each copy as pages.
        const int copies =
            m_printer->supportsMultipleCopies() ? 1 : qMax(1, m_printer->copyCount());
        // With collate and 2 copies of pages 1 to 3, the order is 1,2,3,1,2,3; without collate it
        // is 1,1,2,2,3,3.
        const bool collate = m_printer->collateCopies();
        bool first = true;
        for (int set = 0; set < (collate ? copies : 1); ++set) {
            int page = 0;
            for (const auto &columns : m_columnGroups) {
                for (size_t rowPage = 0; rowPage < m_rowPages.size(); ++rowPage) {
                    ++page;
                    for (int copy = 0; copy < (collate ? 1 : copies); ++copy) {
                        // The first page is already open after begin(), so only the following
                        // pages call newPage(). exchange returns the old value and clears the
                        // flag.
                        if (!std::exchange(first, false) && !m_printer->newPage())
                            throw AppError(QStringLiteral("Printing failed"));
                        drawPageItems(painter, page, pages);
                        // The title is drawn before the table because its position decides where
                        // the table starts.
                        const double tableTop = drawTitle(painter);
                        drawTable(painter, tableTop, columns, rowPage);
                    }
                }
            }
        }
        if (!painter.end())
            throw AppError(QStringLiteral("Printing failed"));
    }

private:
    using Span = std::pair<int, int>; // first and last index

    // Column widths, row heights and the scale that fits the table to the page.
    void measure()
    {
        // Each width includes the column gap. Widths are in device pixels before scaling, and the
        // later scale applies to all of them.
        const int columns = m_table.columnCount();
        const QFontMetricsF cellMetrics(m_cellFont, m_printer);
        const QFontMetricsF fixedMetrics(m_fixedFont, m_printer);
        const double columnGap = m_s.columnSpacing * m_mm;
        m_widths.assign(size_t(columns), 0);
        for (int c = 0; c < columns; ++c) {
            double width = 0;
            // A fixed width replaces every column's measured width.
            if (m_s.useFixedWidth) {
                width = m_s.fixedWidth * m_mm;
            } else if (!m_s.noAutoSize) {
                // Row 0 is measured with the header-row font and the other rows with the cell
                // font. From row 2 on, a text equal to the last measured one in the column is
                // skipped, because repeated values would give the same width.
                QString last;
                for (int r = 0; r < m_table.rowCount(); ++r) {
                    const QString text = m_table.cell(c, r);
                    if (text.isEmpty() || (r > 1 && text == last))
                        continue;
                    last = text;
                    width = std::max(width,
                                     (r == 0 ? fixedMetrics : cellMetrics).horizontalAdvance(text));
                }
            } else {
                // The grid's width is in 96-dpi pixels, converted to the printer's pixels here. A
                // negative width counts as 0.
                width = std::max(0, m_table.columnWidth(c)) * m_px;
            }
            m_widths[size_t(c)] = width + columnGap;
        }
        // Each side of a cell gets half the gap, but never less than 2 px at 96 dpi. Example at
        // 600 dpi: a 2 mm gap gives a pad of about 23.6, and no gap gives 12.5.
        m_pad = std::max(columnGap / 2, 2 * m_px);

        const double rowGap = m_s.rowSpacing * m_mm;
        // A fixed height is used as it is, without adding the row spacing. The other two modes add
        // it.
        if (m_s.useFixedHeight) {
            m_headerRowHeight = m_rowHeight = m_s.fixedHeight * m_mm;
        } else if (m_s.noAutoSizeRow) {
            m_headerRowHeight = m_rowHeight = 25 * m_px + rowGap;
        } else {
            m_headerRowHeight = fixedMetrics.height() + rowGap;
            m_rowHeight = cellMetrics.height() + rowGap;
        }

        double tableWidth = 0;
        for (const double w : m_widths)
            tableWidth += w;
        // Worked example: content 4500 px wide and a table 6000 px wide give fit 0.75. Always and
        // Shrink then print at 0.75, while Grow keeps 1. Never leaves m_scale at its initial 1. A
        // table with no width gets fit 1.
        const double fit = tableWidth > 0 ? m_content.width() / tableWidth : 1;
        switch (m_s.fitToPage) {
        case PrintFit::Never:
            break;
        case PrintFit::Always:
            m_scale = fit;
            break;
        case PrintFit::Shrink:
            m_scale = std::min(1.0, fit);
            break;
        case PrintFit::Grow:
            m_scale = std::max(1.0, fit);
            break;
        }

        // The title text is split on line breaks and padded with empty lines up to titleLines. A
        // longer text keeps all its lines. With no position set, there is no title and its height
        // is 0.
        if (m_s.title != PrintPosition::None) {
            if (!m_s.titleText.isEmpty())
                m_titleLines = m_s.titleText.split(u'\n');
            while (m_titleLines.size() < m_s.titleLines)
                m_titleLines.append(QString());
        }
        m_titleHeight = m_titleLines.isEmpty()
                            ? 0
                            : m_titleLines.size() * m_lineHeight + m_s.titleSpacing * m_mm;
    }

    // Columns that do not fit one page's width go on further pages; rows fill each page's
    // height under the title, the header row first and again on every page when it repeats.
    void paginate()
    {
        // Widths are compared in unscaled units, so the page width is divided by the scale.
        // Columns are grouped greedily, and a group always takes at least one column, even one
        // wider than the page. Example: widths 300, 400, 500 against 800 give groups (0,1) and
        // (2,2).
        const int columns = m_table.columnCount();
        const double pageWidth = m_content.width() / m_scale;
        for (int c = 0; c < columns;) {
            double width = m_widths[size_t(c)];
            int last = c;
            while (last + 1 < columns && width + m_widths[size_t(last) + 1] <= pageWidth)
                width += m_widths[size_t(++last)];
            m_columnGroups.emplace_back(c, last);
            c = last + 1;
        }
        // A table without columns still gets one empty group, so at least one page is printed.
        if (m_columnGroups.empty())
            m_columnGroups.emplace_back(0, -1);

        const int rows = m_table.rowCount();
        const double pageHeight = (m_content.height() - m_titleHeight) / m_scale;
        // Row 0 is the header row, handled apart from the data rows, so data starts at row 1. Each
        // page takes at least one row, even one taller than the page. Example: page height 1000,
        // header row 100 and rows of 200 give rows 1 to 4 on page one (900 used, a fifth row would
        // reach 1100). Later pages without a repeated header take 5 rows. A table of one row still
        // gets one page of range (1,0): the header alone.
        int r = 1;
        do {
            // The index passed is that of the page being built, since it is not in m_rowPages yet.
            double used = hasHeaderRow(m_rowPages.size()) ? m_headerRowHeight : 0;
            const int first = r;
            while (r < rows && (r == first || used + m_rowHeight <= pageHeight)) {
                used += m_rowHeight;
                ++r;
            }
            m_rowPages.emplace_back(first, r - 1);
        } while (r < rows);
    }

    // The header row is on the first page always, and on later pages only when the settings repeat
    // it. An empty table has none.
    bool hasHeaderRow(size_t rowPage) const
    {
        return m_table.rowCount() > 0 && (rowPage == 0 || m_s.repeatFixedRows);
    }

    // Date, time and page number in the top and bottom margins.
    void drawPageItems(QPainter &painter, int page, int pages) const
    {
        // Date and time are taken again for each page. The page number always has its text and
        // shows only where its position matches. Items sharing a position are joined by two spaces
        // in the order date, time, page number.
        const QDateTime now = timeSource().now();
        const std::pair<PrintPosition, QString> items[] = {
            {m_s.date, m_s.date == PrintPosition::None
                           ? QString()
                           : QLocale().toString(now.date(), qtDateFormat(m_s.dateFormat))},
            {m_s.time, m_s.time == PrintPosition::None ? QString() : longTimeText(now.time())},
            {m_s.pageNr, m_s.pagePrefix + QString::number(page) + m_s.pageNumSep +
                             QString::number(pages) + m_s.pageSuffix}};
        for (const PrintPosition position :
             {PrintPosition::TopLeft, PrintPosition::TopCenter, PrintPosition::TopRight,
              PrintPosition::BottomLeft, PrintPosition::BottomCenter, PrintPosition::BottomRight}) {
            QStringList texts;
            for (const auto &[where, text] : items)
                if (where == position)
                    texts.append(text);
            if (texts.isEmpty())
                continue;
            const bool top = isTop(position);
            // The band spans the content's width and the whole top or bottom margin, and the text
            // is centred vertically in it.
            const QRectF band =
                top ? QRectF(m_content.left(), m_paper.top(), m_content.width(),
                             m_content.top() - m_paper.top())
                    : QRectF(m_content.left(), m_content.bottom(), m_content.width(),
                             m_paper.bottom() - m_content.bottom());
            painter.setFont(top ? m_headerFont : m_footerFont);
            // The settings' header and footer colours are used even when the screen fonts are
            // chosen for the table.
            painter.setPen(top ? m_s.headerFontColor : m_s.footerFontColor);
            painter.drawText(band, int(horizontalAlignment(position) | Qt::AlignVCenter),
                             texts.join(QStringLiteral("  ")));
        }
    }

    // The title above or below the table; returns where the table starts.
    double drawTitle(QPainter &painter) const
    {
        // A top title starts at the content top, with the table below it by the title height. A
        // bottom title ends at the content bottom, with the table at the content top. paginate
        // subtracts the title height in either case.
        if (m_titleLines.isEmpty())
            return m_content.top();
        const bool top = isTop(m_s.title);
        double y = top ? m_content.top() : m_content.bottom() - m_titleLines.size() * m_lineHeight;
        painter.setFont(m_headerFont);
        painter.setPen(m_s.headerFontColor);
        for (const QString &line : m_titleLines) {
            painter.drawText(QRectF(m_content.left(), y, m_content.width(), m_lineHeight),
                             int(horizontalAlignment(m_s.title) | Qt::AlignVCenter), line);
            y += m_lineHeight;
        }
        return top ? m_content.top() + m_titleHeight : m_content.top();
    }

    // Builds the cell edges xs and ys in unscaled units from 0, then paints under a translate and
    // scale. Every position, the pen width included, is therefore scaled along with the table.
    void drawTable(QPainter &painter, double top, Span columns, size_t rowPage) const
    {
        std::vector<int> rows;
        // The rows listed are the header row when this page has one, followed by the page's data
        // rows, clamped to the table's row count.
        if (hasHeaderRow(rowPage))
            rows.push_back(0);
        for (int r = m_rowPages[rowPage].first;
             r <= m_rowPages[rowPage].second && r < m_table.rowCount(); ++r)
            rows.push_back(r);
        if (rows.empty())
            return;
        std::vector<double> xs{0};
        for (int c = columns.first; c <= columns.second; ++c)
            xs.push_back(xs.back() + m_widths[size_t(c)]);
        std::vector<double> ys{0};
        for (const int r : rows)
            ys.push_back(ys.back() + (r == 0 ? m_headerRowHeight : m_rowHeight));

        double left = m_content.left();
        // Centring uses the scaled width. Example: content 4500 wide and a table of 3000 at scale
        // 1 move the table 750 to the right.
        if (m_s.centered)
            left += (m_content.width() - xs.back() * m_scale) / 2;
        painter.save();
        painter.translate(left, top);
        painter.scale(m_scale, m_scale);
        for (size_t i = 0; i < rows.size(); ++i) {
            painter.setFont(rows[i] == 0 ? m_fixedFont : m_cellFont);
            painter.setPen(rows[i] == 0 ? m_fixedColor : m_cellColor);
            for (int c = columns.first; c <= columns.second; ++c) {
                const QString text = m_table.cell(c, rows[i]);
                if (text.isEmpty())
                    continue;
                // xs holds the edges of the group's columns only, so the index is relative to the
                // group's first column.
                const size_t x = size_t(c - columns.first);
                painter.drawText(
                    QRectF(xs[x] + m_pad, ys[i], xs[x + 1] - xs[x] - 2 * m_pad, ys[i + 1] - ys[i]),
                    int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), text);
            }
        }
        // Borders are drawn after the text, under the same transform, so lines lie over the cells.
        drawBorders(painter, xs, ys);
        painter.restore();
    }

    // Interior lines run between columns for every-cell and vertical kinds, and between rows for
    // every-cell and horizontal kinds. Vertical closes only the left and right edges, and
    // Horizontal only the top and bottom. Every other kind draws the full frame. Double adds a
    // second frame 2 px at 96 dpi outside the first.
    void drawBorders(QPainter &painter, const std::vector<double> &xs,
                     const std::vector<double> &ys) const
    {
        using B = PrintBorders;
        const B b = m_s.borders;
        if (b == B::None)
            return;
        const bool everyCell = b == B::Single || b == B::Double || b == B::Custom;
        const bool vertical = everyCell || b == B::Vertical || b == B::AroundVertical;
        const bool horizontal = everyCell || b == B::Horizontal || b == B::AroundHorizontal;
        // The width is at least one unit of the scaled coordinate system, so it shrinks or grows
        // with the table's scale.
        painter.setPen(QPen(m_s.borderColor, std::max(1.0, m_px), m_s.borderStyle));
        const double right = xs.back();
        const double bottom = ys.back();
        for (size_t i = 1; vertical && i + 1 < xs.size(); ++i)
            painter.drawLine(QPointF(xs[i], 0), QPointF(xs[i], bottom));
        for (size_t i = 1; horizontal && i + 1 < ys.size(); ++i)
            painter.drawLine(QPointF(0, ys[i]), QPointF(right, ys[i]));
        if (b == B::Vertical) {
            painter.drawLine(QPointF(0, 0), QPointF(0, bottom));
            painter.drawLine(QPointF(right, 0), QPointF(right, bottom));
        } else if (b == B::Horizontal) {
            painter.drawLine(QPointF(0, 0), QPointF(right, 0));
            painter.drawLine(QPointF(0, bottom), QPointF(right, bottom));
        } else {
            painter.drawRect(QRectF(0, 0, right, bottom));
            if (b == B::Double) {
                const double gap = 2 * m_px;
                painter.drawRect(QRectF(-gap, -gap, right + 2 * gap, bottom + 2 * gap));
            }
        }
    }

    // Held by reference: the table and settings must outlive this object, as they do for the
    // temporary built in printLogTable.
    const LogTable &m_table;
    const PrintSettings &m_s;
    QPrinter *m_printer;
    const double m_mm; // device pixels per millimetre
    const double m_px; // device pixels per 96-dpi pixel
    const QRectF m_paper;
    const QRectF m_content;
    const QFont m_cellFont;
    const QColor m_cellColor;
    const QFont m_fixedFont;
    const QColor m_fixedColor;
    const QFont m_headerFont;
    const QFont m_footerFont;
    const double m_lineHeight; // of the page header's font

    std::vector<double> m_widths;
    double m_pad = 0;
    double m_headerRowHeight = 0;
    double m_rowHeight = 0;
    double m_scale = 1;
    QStringList m_titleLines;
    double m_titleHeight = 0;
    // Each pair holds the first and last column of one page's width.
    std::vector<Span> m_columnGroups;
    std::vector<Span> m_rowPages; // data rows per page
};

} // namespace

// Full-page mode makes the page layout's rectangle the whole paper, so the margins come only from
// the settings. The orientation is set before TablePrinter reads the page layout, because the
// paper rectangle depends on it.
void printLogTable(const LogTable &table, const PrintSettings &settings, QPrinter *printer)
{
    printer->setDocName(settings.jobName);
    printer->setFullPage(true);
    if (!settings.useDefOrientation)
        printer->setPageOrientation(settings.orientation);
    TablePrinter(table, settings, printer).print();
}

// ---------------------------------------------------------------------------------------------

namespace
{

// Items follow the table's order, each holding the enum as an int in its data. Captions are paired
// by index, and a missing caption gives an empty item text.
template <typename E, size_t N>
QComboBox *enumCombo(const QString &objectName, const std::array<Named<E>, N> &names,
                     const QStringList &captions)
{
    auto *combo = new QComboBox;
    combo->setObjectName(objectName);
    for (size_t i = 0; i < N; ++i)
        combo->addItem(captions.value(qsizetype(i)), QVariant::fromValue(int(names[i].value)));
    return combo;
}

// A value not in the combo selects the first item.
template <typename E> void selectValue(QComboBox *combo, E value)
{
    const int index = combo->findData(QVariant::fromValue(int(value)));
    combo->setCurrentIndex(std::max(0, index));
}

// The int stored by enumCombo is cast back to the enum. An invalid current data reads as 0.
template <typename E> E selectedValue(const QComboBox *combo)
{
    return E(combo->currentData().toInt());
}

// QSpinBox clamps values set outside the range. For example, a loaded LeftSize of 250 shows as
// 200, and settings() then returns 200.
QSpinBox *millimetres(const QString &objectName, int maximum)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(objectName);
    spin->setRange(0, maximum);
    spin->setSuffix(QStringLiteral(" mm"));
    return spin;
}

QCheckBox *check(const QString &objectName, const QString &caption)
{
    auto *box = new QCheckBox(caption);
    box->setObjectName(objectName);
    return box;
}

QLineEdit *lineEdit(const QString &objectName)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    return edit;
}

// Must stay in the same order as PositionNames, since enumCombo pairs captions with values by
// index.
const QStringList PositionCaptions{QStringLiteral("None"),        QStringLiteral("Top left"),
                                   QStringLiteral("Top centre"),  QStringLiteral("Top right"),
                                   QStringLiteral("Bottom left"), QStringLiteral("Bottom centre"),
                                   QStringLiteral("Bottom right")};

} // namespace

// Object names match the INI keys of the fields. The relative default path is resolved against the
// current directory. setSettings runs last, once every control it fills exists.
PrintSettingsDialog::PrintSettingsDialog(QWidget *parent)
    : QDialog(parent), m_iniPath(QStringLiteral("Print.ini"))
{
    setObjectName(QStringLiteral("PrintSettings"));
    setWindowTitle(QStringLiteral("Print settings"));

    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("pages"));

    // Borders
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_borders =
            enumCombo(QStringLiteral("Borders"), BorderNames,
                      {QStringLiteral("None"), QStringLiteral("Single"), QStringLiteral("Double"),
                       QStringLiteral("Vertical"), QStringLiteral("Horizontal"),
                       QStringLiteral("Around"), QStringLiteral("Around and vertical"),
                       QStringLiteral("Around and horizontal"), QStringLiteral("As the grid")});
        // The button's colour is kept in a "color" property by setButtonColor and read back with
        // buttonColor.
        m_borderColor = new QPushButton;
        m_borderColor->setObjectName(QStringLiteral("BorderColor"));
        m_borderStyle =
            enumCombo(QStringLiteral("BorderStyle"), PenNames,
                      {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
                       QStringLiteral("Dash dot"), QStringLiteral("Dash dot dot")});
        form->addRow(QStringLiteral("Borders"), m_borders);
        form->addRow(QStringLiteral("Colour"), m_borderColor);
        form->addRow(QStringLiteral("Style"), m_borderStyle);
        tabs->addTab(page, QStringLiteral("Borders"));
    }
    // General
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_centered = check(QStringLiteral("Centered"), QStringLiteral("Centre on the page"));
        m_fitToPage = enumCombo(QStringLiteral("FitToPage"), FitNames,
                                {QStringLiteral("Never"), QStringLiteral("Always"),
                                 QStringLiteral("Shrink only"), QStringLiteral("Grow only")});
        m_repeatFixedRows =
            check(QStringLiteral("RepeatFixedRows"), QStringLiteral("Header row on every page"));
        m_noAutoSize =
            check(QStringLiteral("NoAutoSize"), QStringLiteral("Keep the grid's column widths"));
        m_noAutoSizeRow =
            check(QStringLiteral("NoAutoSizeRow"), QStringLiteral("Keep the grid's row height"));
        m_useDisplFont =
            check(QStringLiteral("UseDisplFont"), QStringLiteral("Print with the screen fonts"));
        form->addRow(m_centered);
        form->addRow(QStringLiteral("Fit to page width"), m_fitToPage);
        form->addRow(m_repeatFixedRows);
        form->addRow(m_noAutoSize);
        form->addRow(m_noAutoSizeRow);
        form->addRow(m_useDisplFont);
        tabs->addTab(page, QStringLiteral("General"));
    }
    tabs->addTab(fontPage(), QStringLiteral("Fonts"));
    // Date and time
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_date = enumCombo(QStringLiteral("Date"), PositionNames, PositionCaptions);
        m_dateFormat = lineEdit(QStringLiteral("DateFormat"));
        m_time = enumCombo(QStringLiteral("Time"), PositionNames, PositionCaptions);
        form->addRow(QStringLiteral("Date"), m_date);
        form->addRow(QStringLiteral("Date format"), m_dateFormat);
        form->addRow(QStringLiteral("Time"), m_time);
        tabs->addTab(page, QStringLiteral("Date/Time"));
    }
    // Title
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_title = enumCombo(QStringLiteral("Title"), PositionNames, PositionCaptions);
        m_titleText = new QPlainTextEdit;
        m_titleText->setObjectName(QStringLiteral("TitleText"));
        m_titleLines = new QSpinBox;
        m_titleLines->setObjectName(QStringLiteral("TitleLines"));
        // Up to 20 padded title lines can be asked for.
        m_titleLines->setRange(0, 20);
        form->addRow(QStringLiteral("Position"), m_title);
        form->addRow(QStringLiteral("Text"), m_titleText);
        form->addRow(QStringLiteral("Lines"), m_titleLines);
        tabs->addTab(page, QStringLiteral("Title"));
    }
    // Pages
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_pageNr = enumCombo(QStringLiteral("PageNr"), PositionNames, PositionCaptions);
        m_pagePrefix = lineEdit(QStringLiteral("PagePrefix"));
        m_pageNumSep = lineEdit(QStringLiteral("PageNumSep"));
        m_pageSuffix = lineEdit(QStringLiteral("PageSuffix"));
        form->addRow(QStringLiteral("Page number"), m_pageNr);
        form->addRow(QStringLiteral("Prefix"), m_pagePrefix);
        form->addRow(QStringLiteral("Separator"), m_pageNumSep);
        form->addRow(QStringLiteral("Suffix"), m_pageSuffix);
        tabs->addTab(page, QStringLiteral("Pages"));
    }
    // Margins
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_leftSize = millimetres(QStringLiteral("LeftSize"), 200);
        m_rightSize = millimetres(QStringLiteral("RightSize"), 200);
        m_headerSize = millimetres(QStringLiteral("HeaderSize"), 200);
        m_footerSize = millimetres(QStringLiteral("FooterSize"), 200);
        form->addRow(QStringLiteral("Left"), m_leftSize);
        form->addRow(QStringLiteral("Right"), m_rightSize);
        form->addRow(QStringLiteral("Top (header)"), m_headerSize);
        form->addRow(QStringLiteral("Bottom (footer)"), m_footerSize);
        tabs->addTab(page, QStringLiteral("Margins"));
    }
    // Spacing
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_columnSpacing = millimetres(QStringLiteral("ColumnSpacing"), 100);
        m_rowSpacing = millimetres(QStringLiteral("RowSpacing"), 100);
        m_titleSpacing = millimetres(QStringLiteral("TitleSpacing"), 100);
        m_useFixedHeight =
            check(QStringLiteral("UseFixedHeight"), QStringLiteral("Fixed row height"));
        m_fixedHeight = millimetres(QStringLiteral("FixedHeight"), 200);
        m_useFixedWidth =
            check(QStringLiteral("UseFixedWidth"), QStringLiteral("Fixed column width"));
        m_fixedWidth = millimetres(QStringLiteral("FixedWidth"), 300);
        form->addRow(QStringLiteral("Between columns"), m_columnSpacing);
        form->addRow(QStringLiteral("Between rows"), m_rowSpacing);
        form->addRow(QStringLiteral("After the title"), m_titleSpacing);
        form->addRow(m_useFixedHeight, m_fixedHeight);
        form->addRow(m_useFixedWidth, m_fixedWidth);
        tabs->addTab(page, QStringLiteral("Spacing"));
    }
    // Orientation
    {
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        m_useDefOrientation =
            check(QStringLiteral("UseDefOrientation"), QStringLiteral("As the printer is set"));
        m_portrait = new QRadioButton(QStringLiteral("Portrait"));
        m_portrait->setObjectName(QStringLiteral("Portrait"));
        m_landscape = new QRadioButton(QStringLiteral("Landscape"));
        m_landscape->setObjectName(QStringLiteral("Landscape"));
        box->addWidget(m_useDefOrientation);
        box->addWidget(m_portrait);
        box->addWidget(m_landscape);
        box->addStretch();
        // Checking "As the printer is set" greys out the radio buttons. toggled fires only on a
        // change, so setSettings also sets the disabled state directly.
        connect(m_useDefOrientation, &QCheckBox::toggled, m_portrait, &QWidget::setDisabled);
        connect(m_useDefOrientation, &QCheckBox::toggled, m_landscape, &QWidget::setDisabled);
        tabs->addTab(page, QStringLiteral("Orientation"));
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *load = buttons->addButton(QStringLiteral("Load"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("Load"));
    auto *save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("Save"));
    connect(load, &QPushButton::clicked, this, &PrintSettingsDialog::loadClick);
    connect(save, &QPushButton::clicked, this, &PrintSettingsDialog::saveClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The picker starts from the current colour. A cancelled dialog returns an invalid colour, and
    // the button is then left unchanged.
    connect(m_borderColor, &QPushButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(buttonColor(m_borderColor), this);
        if (color.isValid())
            setButtonColor(m_borderColor, color);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    setSettings(PrintSettings());
}

PrintSettingsDialog::~PrintSettingsDialog() = default;

// The header group's values serve both the table's header row (unless screen fonts are chosen) and
// the page header and title.
QWidget *PrintSettingsDialog::fontPage()
{
    auto *page = new QWidget;
    auto *box = new QVBoxLayout(page);
    box->addWidget(fontGroup(QStringLiteral("Cells"), QStringLiteral("Font"), m_cellFont));
    box->addWidget(fontGroup(QStringLiteral("Header row and page header"),
                             QStringLiteral("HeaderFont"), m_headerFont));
    box->addWidget(
        fontGroup(QStringLiteral("Page footer"), QStringLiteral("FooterFont"), m_footerFont));
    return page;
}

// Fills the given controls, naming each by prefix plus part, such as "HeaderFontSize". The button
// pointer is captured by value, so the lambda does not depend on the controls struct.
QWidget *PrintSettingsDialog::fontGroup(const QString &caption, const QString &prefix,
                                        FontControls &controls)
{
    auto *group = new QGroupBox(caption);
    auto *row = new QHBoxLayout(group);
    controls.name = new QFontComboBox;
    controls.name->setObjectName(prefix + QStringLiteral("Name"));
    controls.size = new QSpinBox;
    controls.size->setObjectName(prefix + QStringLiteral("Size"));
    controls.size->setRange(1, 200);
    controls.size->setSuffix(QStringLiteral(" px"));
    controls.bold = check(prefix + QStringLiteral("Bold"), QStringLiteral("Bold"));
    controls.italic = check(prefix + QStringLiteral("Italic"), QStringLiteral("Italic"));
    controls.underline = check(prefix + QStringLiteral("Underline"), QStringLiteral("Underline"));
    controls.color = new QPushButton;
    controls.color->setObjectName(prefix + QStringLiteral("Color"));
    QPushButton *button = controls.color;
    connect(button, &QPushButton::clicked, this, [this, button] {
        const QColor color = QColorDialog::getColor(buttonColor(button), this);
        if (color.isValid())
            setButtonColor(button, color);
    });
    row->addWidget(controls.name, 1);
    row->addWidget(controls.size);
    row->addWidget(controls.bold);
    row->addWidget(controls.italic);
    row->addWidget(controls.underline);
    row->addWidget(controls.color);
    return group;
}

// The text colour switches on HSL lightness. Example: #800000 has lightness 64, below 128, so its
// text is white; #FFFF00 has 128 and gets black.
void PrintSettingsDialog::setButtonColor(QPushButton *button, const QColor &color)
{
    button->setProperty("color", color);
    button->setText(color.name());
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                              .arg(color.name(), color.lightness() < 128
                                                     ? QStringLiteral("white")
                                                     : QStringLiteral("black")));
}

// Without the property set, this returns an invalid QColor. setSettings sets it on every colour
// button.
QColor PrintSettingsDialog::buttonColor(const QPushButton *button)
{
    return button->property("color").value<QColor>();
}

void PrintSettingsDialog::setFont(FontControls &controls, const QString &name, int size, int style,
                                  const QColor &color)
{
    // The font box lists installed fonts; a name that is not one (Tahoma) is kept as typed.
    controls.name->setCurrentText(name);
    controls.size->setValue(size);
    controls.bold->setChecked(style & StyleBold);
    controls.italic->setChecked(style & StyleItalic);
    controls.underline->setChecked(style & StyleUnderline);
    setButtonColor(controls.color, color);
}

// The copy is kept because settings() starts from it: the job name, printGraphics and the
// strike-out bits have no controls and come back from here.
void PrintSettingsDialog::setSettings(const PrintSettings &s)
{
    m_settings = s;
    selectValue(m_borders, s.borders);
    setButtonColor(m_borderColor, s.borderColor);
    selectValue(m_borderStyle, s.borderStyle);
    m_centered->setChecked(s.centered);
    selectValue(m_fitToPage, s.fitToPage);
    m_repeatFixedRows->setChecked(s.repeatFixedRows);
    m_noAutoSize->setChecked(s.noAutoSize);
    m_noAutoSizeRow->setChecked(s.noAutoSizeRow);
    m_useDisplFont->setChecked(s.useDisplFont);
    setFont(m_cellFont, s.fontName, s.fontSize, s.fontStyle, s.fontColor);
    setFont(m_headerFont, s.headerFontName, s.headerFontSize, s.headerFontStyle, s.headerFontColor);
    setFont(m_footerFont, s.footerFontName, s.footerFontSize, s.footerFontStyle, s.footerFontColor);
    selectValue(m_date, s.date);
    selectValue(m_time, s.time);
    m_dateFormat->setText(s.dateFormat);
    selectValue(m_title, s.title);
    m_titleText->setPlainText(s.titleText);
    m_titleLines->setValue(s.titleLines);
    selectValue(m_pageNr, s.pageNr);
    m_pagePrefix->setText(s.pagePrefix);
    m_pageNumSep->setText(s.pageNumSep);
    m_pageSuffix->setText(s.pageSuffix);
    m_leftSize->setValue(s.leftSize);
    m_rightSize->setValue(s.rightSize);
    m_headerSize->setValue(s.headerSize);
    m_footerSize->setValue(s.footerSize);
    m_columnSpacing->setValue(s.columnSpacing);
    m_rowSpacing->setValue(s.rowSpacing);
    m_titleSpacing->setValue(s.titleSpacing);
    m_useFixedHeight->setChecked(s.useFixedHeight);
    m_fixedHeight->setValue(s.fixedHeight);
    m_useFixedWidth->setChecked(s.useFixedWidth);
    m_fixedWidth->setValue(s.fixedWidth);
    m_useDefOrientation->setChecked(s.useDefOrientation);
    m_portrait->setDisabled(s.useDefOrientation);
    m_landscape->setDisabled(s.useDefOrientation);
    // Exactly one of the two buttons is checked for either orientation.
    m_portrait->setChecked(s.orientation == QPageLayout::Portrait);
    m_landscape->setChecked(s.orientation == QPageLayout::Landscape);
}

// Control values are written over the stored copy, so fields without a control come back as
// setSettings received them.
PrintSettings PrintSettingsDialog::settings() const
{
    PrintSettings s = m_settings;
    // Strike-out has no control of its own: it stays as it was.
    auto fontStyle = [](const FontControls &controls, int before) {
        return (controls.bold->isChecked() ? int(StyleBold) : 0) |
               (controls.italic->isChecked() ? int(StyleItalic) : 0) |
               (controls.underline->isChecked() ? int(StyleUnderline) : 0) |
               (before & StyleStrikeOut);
    };
    s.borders = selectedValue<PrintBorders>(m_borders);
    s.borderColor = buttonColor(m_borderColor);
    s.borderStyle = selectedValue<Qt::PenStyle>(m_borderStyle);
    s.centered = m_centered->isChecked();
    s.fitToPage = selectedValue<PrintFit>(m_fitToPage);
    s.repeatFixedRows = m_repeatFixedRows->isChecked();
    s.noAutoSize = m_noAutoSize->isChecked();
    s.noAutoSizeRow = m_noAutoSizeRow->isChecked();
    s.useDisplFont = m_useDisplFont->isChecked();
    s.fontName = m_cellFont.name->currentText();
    s.fontSize = m_cellFont.size->value();
    s.fontStyle = fontStyle(m_cellFont, m_settings.fontStyle);
    s.fontColor = buttonColor(m_cellFont.color);
    s.headerFontName = m_headerFont.name->currentText();
    s.headerFontSize = m_headerFont.size->value();
    s.headerFontStyle = fontStyle(m_headerFont, m_settings.headerFontStyle);
    s.headerFontColor = buttonColor(m_headerFont.color);
    s.footerFontName = m_footerFont.name->currentText();
    s.footerFontSize = m_footerFont.size->value();
    s.footerFontStyle = fontStyle(m_footerFont, m_settings.footerFontStyle);
    s.footerFontColor = buttonColor(m_footerFont.color);
    s.date = selectedValue<PrintPosition>(m_date);
    s.time = selectedValue<PrintPosition>(m_time);
    s.dateFormat = m_dateFormat->text();
    s.title = selectedValue<PrintPosition>(m_title);
    s.titleText = m_titleText->toPlainText();
    s.titleLines = m_titleLines->value();
    s.pageNr = selectedValue<PrintPosition>(m_pageNr);
    s.pagePrefix = m_pagePrefix->text();
    s.pageNumSep = m_pageNumSep->text();
    s.pageSuffix = m_pageSuffix->text();
    s.leftSize = m_leftSize->value();
    s.rightSize = m_rightSize->value();
    s.headerSize = m_headerSize->value();
    s.footerSize = m_footerSize->value();
    s.columnSpacing = m_columnSpacing->value();
    s.rowSpacing = m_rowSpacing->value();
    s.titleSpacing = m_titleSpacing->value();
    s.useFixedHeight = m_useFixedHeight->isChecked();
    s.fixedHeight = m_fixedHeight->value();
    s.useFixedWidth = m_useFixedWidth->isChecked();
    s.fixedWidth = m_fixedWidth->value();
    s.useDefOrientation = m_useDefOrientation->isChecked();
    // Unless Landscape is checked, the result is Portrait.
    s.orientation = m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return s;
}

QString PrintSettingsDialog::iniPath() const
{
    return m_iniPath;
}

void PrintSettingsDialog::setIniPath(const QString &path)
{
    // Only Load and Save use this path.
    m_iniPath = path;
}

// Loading starts from the values the dialog shows, so keys missing from the file keep them. A
// missing, unreadable or malformed file leaves the controls unchanged and throws.
void PrintSettingsDialog::loadClick()
{
    runHandler([this] {
        PrintSettings loaded = settings();
        if (!loadPrintIni(loaded, m_iniPath))
            throw AppError(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(QDir::toNativeSeparators(m_iniPath),
                                    QStringLiteral("No such file or not readable")));
        setSettings(loaded);
    });
}

// Saves what the controls show, not the copy last given to setSettings. Any access error is
// reported as "Access denied".
void PrintSettingsDialog::saveClick()
{
    runHandler([this] {
        if (!savePrintIni(settings(), m_iniPath))
            throw AppError(
                QStringLiteral("Cannot create file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(m_iniPath), QStringLiteral("Access denied")));
    });
}

} // namespace talvent
