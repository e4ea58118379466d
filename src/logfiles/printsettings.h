#pragma once

#include <QColor>
#include <QPageLayout>
#include <QString>
#include <array>

namespace talvent
{

// Where a page item (title, date, time, page number) is placed.
enum class PrintPosition {
    None,
    TopLeft,
    TopCenter,
    TopRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

// Which lines are drawn around and between the cells. Custom draws the grid's own lines: every
// cell boxed, as on screen.
enum class PrintBorders {
    None,
    Single,
    Double,
    Vertical,
    Horizontal,
    Around,
    AroundVertical,
    AroundHorizontal,
    Custom
};

// Whether the table is scaled to the page's width.
enum class PrintFit { Never, Always, Shrink, Grow };

// Font style bits as stored in Print.ini.
enum PrintFontStyle { StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8 };

// A table's print settings, one field per key of Print.ini. Lengths are whole millimetres,
// font sizes the character height in pixels at 96 dpi.
struct PrintSettings {
    QString jobName = QStringLiteral("Log file");

    int columnSpacing = 2;      // added to every column's width
    int rowSpacing = 1;         // added to every row's height
    int titleSpacing = 2;       // between the title and the table
    int fixedHeight = 7;        // every row's height when useFixedHeight
    int fixedWidth = 30;        // every column's width when useFixedWidth
    bool centered = false;      // the table centred between the side margins
    bool noAutoSize = true;     // columns keep the grid's widths instead of fitting their texts
    bool noAutoSizeRow = false; // rows keep the grid's 25 px instead of fitting the font
    bool useFixedHeight = false;
    bool useFixedWidth = false;
    bool repeatFixedRows = true;   // the header row again at the top of every page
    bool repeatFixedCols = false;  // the log has no fixed columns: nothing to repeat
    bool useDisplFont = false;     // the grid's screen fonts instead of the fonts below
    bool useDefOrientation = true; // the printer's orientation instead of orientation below
    PrintBorders borders = PrintBorders::Custom;
    QColor borderColor = Qt::black;
    Qt::PenStyle borderStyle = Qt::SolidLine;
    PrintPosition date = PrintPosition::None;
    PrintPosition pageNr = PrintPosition::BottomCenter;
    PrintPosition title = PrintPosition::TopCenter;
    PrintPosition time = PrintPosition::None;
    QString dateFormat = QStringLiteral("dd.mm.yyyy"); // d, m, y letters as in "dd.mm.yyyy"
    QString titleText;                                 // the title, lines separated by LF
    int footerSize = 15; // bottom margin, holding the bottom page items
    int headerSize = 15; // top margin, holding the top page items
    int leftSize = 15;
    int rightSize = 15;
    PrintFit fitToPage = PrintFit::Never;
    QString fontName = QStringLiteral("Tahoma"); // cells
    int fontSize = 13;
    int fontStyle = 0;
    QColor fontColor = Qt::black;
    QString headerFontName = QStringLiteral("Tahoma"); // the header row and the page header
    int headerFontSize = 11;
    int headerFontStyle = 0;
    QColor headerFontColor = Qt::black;
    QString footerFontName = QStringLiteral("Tahoma");
    int footerFontSize = 11;
    int footerFontStyle = 0;
    QColor footerFontColor = Qt::black;
    QString pageNumSep = QStringLiteral("/");
    QString pageSuffix;
    QString pagePrefix;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int titleLines = 1;         // lines kept for the title, empty ones included
    bool printGraphics = false; // log cells hold text only

    bool operator==(const PrintSettings &) const = default;
};

// A value and the name Print.ini gives it; the tables below list every value in the order
// the settings dialog offers them.
template <typename E> struct PrintName {
    E value;
    const char *name;
};

inline constexpr std::array<PrintName<PrintPosition>, 7> PrintPositionNames{{
    {PrintPosition::None, "None"},
    {PrintPosition::TopLeft, "TopLeft"},
    {PrintPosition::TopCenter, "TopCenter"},
    {PrintPosition::TopRight, "TopRight"},
    {PrintPosition::BottomLeft, "BottomLeft"},
    {PrintPosition::BottomCenter, "BottomCenter"},
    {PrintPosition::BottomRight, "BottomRight"},
}};

inline constexpr std::array<PrintName<PrintBorders>, 9> PrintBorderNames{{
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

inline constexpr std::array<PrintName<PrintFit>, 4> PrintFitNames{{
    {PrintFit::Never, "Never"},
    {PrintFit::Always, "Always"},
    {PrintFit::Shrink, "Shrink"},
    {PrintFit::Grow, "Grow"},
}};

inline constexpr std::array<PrintName<Qt::PenStyle>, 5> PrintPenNames{{
    {Qt::SolidLine, "Solid"},
    {Qt::DashLine, "Dash"},
    {Qt::DotLine, "Dot"},
    {Qt::DashDotLine, "DashDot"},
    {Qt::DashDotDotLine, "DashDotDot"},
}};

inline constexpr std::array<PrintName<QPageLayout::Orientation>, 2> PrintOrientationNames{{
    {QPageLayout::Portrait, "Portrait"},
    {QPageLayout::Landscape, "Landscape"},
}};

// Reads the keys of section "PRINTSETTINGS" that are present and valid; false when the file
// is missing or unreadable (settings unchanged).
bool loadPrintIni(PrintSettings &settings, const QString &path);
// Writes every key to section "PRINTSETTINGS"; false when the file cannot be written.
bool savePrintIni(const PrintSettings &settings, const QString &path);

// "dd.mm.yyyy" style date formats as Qt's ("dd.MM.yyyy").
QString qtDateFormat(const QString &printFormat);

} // namespace talvent
