#pragma once

#include "measurements/logtable.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPageLayout>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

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

// Reads the keys of section "PRINTSETTINGS" that are present and valid; false when the file
// is missing or unreadable (settings unchanged).
bool loadPrintIni(PrintSettings &settings, const QString &path);
// Writes every key to section "PRINTSETTINGS"; false when the file cannot be written.
bool savePrintIni(const PrintSettings &settings, const QString &path);

// "dd.mm.yyyy" style date formats as Qt's ("dd.MM.yyyy").
QString qtDateFormat(const QString &printFormat);

// Prints the whole table, header row included, with the settings' fonts, borders, title and
// page items, as many copies as the printer is set to; the page number reads
// "<prefix>page<sep>pages<suffix>". Throws AppError when the printer cannot be started.
void printLogTable(const LogTable &table, const PrintSettings &settings, QPrinter *printer);

// The print settings dialog: borders, general, fonts, date and time, title, pages, margins,
// spacing and orientation, with "Load" and "Save" for the settings file.
class PrintSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrintSettingsDialog(QWidget *parent = nullptr);
    ~PrintSettingsDialog() override;

    void setSettings(const PrintSettings &settings);
    // The settings as the controls show them.
    PrintSettings settings() const;

    // The settings file; "Print.ini" in the working directory unless set.
    QString iniPath() const;
    void setIniPath(const QString &path);

    // The "Load" and "Save" buttons; a failure shows the error box.
    void loadClick();
    void saveClick();

private:
    struct FontControls {
        QFontComboBox *name = nullptr;
        QSpinBox *size = nullptr;
        QCheckBox *bold = nullptr;
        QCheckBox *italic = nullptr;
        QCheckBox *underline = nullptr;
        QPushButton *color = nullptr;
    };
    QWidget *fontPage();
    QWidget *fontGroup(const QString &caption, const QString &prefix, FontControls &controls);
    void setFont(FontControls &controls, const QString &name, int size, int style,
                 const QColor &color);
    static void setButtonColor(QPushButton *button, const QColor &color);
    static QColor buttonColor(const QPushButton *button);

    PrintSettings m_settings;
    QString m_iniPath;

    QComboBox *m_borders = nullptr;
    QPushButton *m_borderColor = nullptr;
    QComboBox *m_borderStyle = nullptr;
    QCheckBox *m_centered = nullptr;
    QComboBox *m_fitToPage = nullptr;
    QCheckBox *m_repeatFixedRows = nullptr;
    QCheckBox *m_noAutoSize = nullptr;
    QCheckBox *m_noAutoSizeRow = nullptr;
    QCheckBox *m_useDisplFont = nullptr;
    FontControls m_cellFont;
    FontControls m_headerFont;
    FontControls m_footerFont;
    QComboBox *m_date = nullptr;
    QComboBox *m_time = nullptr;
    QLineEdit *m_dateFormat = nullptr;
    QComboBox *m_title = nullptr;
    QPlainTextEdit *m_titleText = nullptr;
    QSpinBox *m_titleLines = nullptr;
    QComboBox *m_pageNr = nullptr;
    QLineEdit *m_pagePrefix = nullptr;
    QLineEdit *m_pageNumSep = nullptr;
    QLineEdit *m_pageSuffix = nullptr;
    QSpinBox *m_leftSize = nullptr;
    QSpinBox *m_rightSize = nullptr;
    QSpinBox *m_headerSize = nullptr;
    QSpinBox *m_footerSize = nullptr;
    QSpinBox *m_columnSpacing = nullptr;
    QSpinBox *m_rowSpacing = nullptr;
    QSpinBox *m_titleSpacing = nullptr;
    QCheckBox *m_useFixedHeight = nullptr;
    QSpinBox *m_fixedHeight = nullptr;
    QCheckBox *m_useFixedWidth = nullptr;
    QSpinBox *m_fixedWidth = nullptr;
    QCheckBox *m_useDefOrientation = nullptr;
    QRadioButton *m_portrait = nullptr;
    QRadioButton *m_landscape = nullptr;
};

} // namespace talvent
