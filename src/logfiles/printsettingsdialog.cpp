/*
 * Builds a tabbed dialog with one control per editable PrintSettings field, copies values between
 * a PrintSettings and those controls, and loads or saves them as an INI file. setSettings stores
 * the whole struct in m_settings and fills every control. settings() starts from that stored copy
 * and overwrites each field that has a control, so jobName, repeatFixedCols, printGraphics and the
 * strike-out style bits come back as last set. Colours live on their buttons as a "color"
 * property. The Load and Save buttons run through runHandler and report failure by throwing
 * AppError, and the constructor ends by applying default settings.
 */
#include "printsettingsdialog.h"

#include "core/apperror.h"
#include "core/handler.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace talvent
{

namespace
{

// Adds one item per table entry, in table order, with captions[i] as its text and the enum's int
// as item data. The captions must therefore follow the table's order; a missing caption gives an
// empty text, since QStringList::value returns an empty string past the end.
template <typename E, size_t N>
QComboBox *enumCombo(const QString &objectName, const std::array<PrintName<E>, N> &names,
                     const QStringList &captions)
{
    auto *combo = new QComboBox;
    combo->setObjectName(objectName);
    for (size_t i = 0; i < N; ++i)
        combo->addItem(captions.value(qsizetype(i)), QVariant::fromValue(int(names[i].value)));
    return combo;
}

template <typename E> void selectValue(QComboBox *combo, E value)
{
    // Looks the value up by its int data. A value not in the combo (findData gives -1) selects
    // item 0, so Qt::NoPen shows as "Solid" and settings() later returns Qt::SolidLine.
    const int index = combo->findData(QVariant::fromValue(int(value)));
    combo->setCurrentIndex(std::max(0, index));
}

template <typename E> E selectedValue(const QComboBox *combo)
{
    // Turns the current item's int data back into the enum; this only works for combos built by
    // enumCombo, which store that int.
    return E(combo->currentData().toInt());
}

QSpinBox *millimetres(const QString &objectName, int maximum)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(objectName);
    // QSpinBox clamps setValue to this range, so a loaded value outside it is changed: a LeftSize
    // of 250 shows as 200 mm, and settings() then returns 200. A negative value becomes 0.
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

// Captions for PrintPositionNames, index for index.
const QStringList PositionCaptions{QStringLiteral("None"),        QStringLiteral("Top left"),
                                   QStringLiteral("Top centre"),  QStringLiteral("Top right"),
                                   QStringLiteral("Bottom left"), QStringLiteral("Bottom centre"),
                                   QStringLiteral("Bottom right")};

} // namespace

// The relative path resolves against the process's working directory when Load or Save use it.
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
        // The last caption, "As the grid", stands for PrintBorders::Custom.
        m_borders =
            enumCombo(QStringLiteral("Borders"), PrintBorderNames,
                      {QStringLiteral("None"), QStringLiteral("Single"), QStringLiteral("Double"),
                       QStringLiteral("Vertical"), QStringLiteral("Horizontal"),
                       QStringLiteral("Around"), QStringLiteral("Around and vertical"),
                       QStringLiteral("Around and horizontal"), QStringLiteral("As the grid")});
        // Shows its colour as text and background; setButtonColor keeps the colour itself as a
        // property.
        m_borderColor = new QPushButton;
        m_borderColor->setObjectName(QStringLiteral("BorderColor"));
        m_borderStyle =
            enumCombo(QStringLiteral("BorderStyle"), PrintPenNames,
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
        m_fitToPage = enumCombo(QStringLiteral("FitToPage"), PrintFitNames,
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
        m_date = enumCombo(QStringLiteral("Date"), PrintPositionNames, PositionCaptions);
        m_dateFormat = lineEdit(QStringLiteral("DateFormat"));
        m_time = enumCombo(QStringLiteral("Time"), PrintPositionNames, PositionCaptions);
        form->addRow(QStringLiteral("Date"), m_date);
        form->addRow(QStringLiteral("Date format"), m_dateFormat);
        form->addRow(QStringLiteral("Time"), m_time);
        tabs->addTab(page, QStringLiteral("Date/Time"));
    }
    // Title
    {
        auto *page = new QWidget;
        auto *form = new QFormLayout(page);
        m_title = enumCombo(QStringLiteral("Title"), PrintPositionNames, PositionCaptions);
        m_titleText = new QPlainTextEdit;
        m_titleText->setObjectName(QStringLiteral("TitleText"));
        m_titleLines = new QSpinBox;
        m_titleLines->setObjectName(QStringLiteral("TitleLines"));
        // A stored TitleLines above 20 is clamped to 20 when shown, and settings() then returns
        // 20.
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
        m_pageNr = enumCombo(QStringLiteral("PageNr"), PrintPositionNames, PositionCaptions);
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
        // Both buttons share one parent, so they are auto-exclusive: checking one unchecks the
        // other.
        m_portrait = new QRadioButton(QStringLiteral("Portrait"));
        m_portrait->setObjectName(QStringLiteral("Portrait"));
        m_landscape = new QRadioButton(QStringLiteral("Landscape"));
        m_landscape->setObjectName(QStringLiteral("Landscape"));
        box->addWidget(m_useDefOrientation);
        box->addWidget(m_portrait);
        box->addWidget(m_landscape);
        box->addStretch();
        // Checking "As the printer is set" disables both radio buttons. toggled fires only on a
        // change, so setSettings sets the disabled state itself as well.
        connect(m_useDefOrientation, &QCheckBox::toggled, m_portrait, &QWidget::setDisabled);
        connect(m_useDefOrientation, &QCheckBox::toggled, m_landscape, &QWidget::setDisabled);
        tabs->addTab(page, QStringLiteral("Orientation"));
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // ActionRole buttons leave the dialog open; their clicks only load into the controls or save
    // from them.
    auto *load = buttons->addButton(QStringLiteral("Load"), QDialogButtonBox::ActionRole);
    load->setObjectName(QStringLiteral("Load"));
    auto *save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("Save"));
    connect(load, &QPushButton::clicked, this, &PrintSettingsDialog::loadClick);
    connect(save, &QPushButton::clicked, this, &PrintSettingsDialog::saveClick);
    // OK and Cancel only close the dialog; the edited values stay in the controls until settings()
    // reads them.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The colour dialog starts at the button's colour. Cancel returns an invalid colour, which
    // leaves the button unchanged.
    connect(m_borderColor, &QPushButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(buttonColor(m_borderColor), this);
        if (color.isValid())
            setButtonColor(m_borderColor, color);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Fills every control and sets the "color" property that buttonColor reads before the dialog
    // is shown; it also gives m_settings the base that settings() builds on.
    setSettings(PrintSettings());
}

PrintSettingsDialog::~PrintSettingsDialog() = default;

// Three groups share one layout, with the object name prefixes "Font", "HeaderFont" and
// "FooterFont", which give names such as "HeaderFontSize".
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

// Creates the widgets into controls, a member struct, so it must run before setSettings or
// settings() read that struct.
QWidget *PrintSettingsDialog::fontGroup(const QString &caption, const QString &prefix,
                                        FontControls &controls)
{
    auto *group = new QGroupBox(caption);
    auto *row = new QHBoxLayout(group);
    controls.name = new QFontComboBox;
    controls.name->setObjectName(prefix + QStringLiteral("Name"));
    controls.size = new QSpinBox;
    controls.size->setObjectName(prefix + QStringLiteral("Size"));
    // Sizes below 1 or above 200 are clamped when shown, so a stored 0 comes back as 1.
    controls.size->setRange(1, 200);
    controls.size->setSuffix(QStringLiteral(" px"));
    controls.bold = check(prefix + QStringLiteral("Bold"), QStringLiteral("Bold"));
    controls.italic = check(prefix + QStringLiteral("Italic"), QStringLiteral("Italic"));
    controls.underline = check(prefix + QStringLiteral("Underline"), QStringLiteral("Underline"));
    controls.color = new QPushButton;
    controls.color->setObjectName(prefix + QStringLiteral("Color"));
    // The lambda captures this button pointer by value, so it does not use the controls reference
    // after fontGroup returns.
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

// The property holds the colour that buttonColor returns, and the text is its hex name. Text is
// white on dark colours: navy #000080 has a lightness of (128+0)/2 = 64, below 128, so its text is
// white, while #c0c0c0 has a lightness of 192 and gets black.
void PrintSettingsDialog::setButtonColor(QPushButton *button, const QColor &color)
{
    button->setProperty("color", color);
    button->setText(color.name());
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                              .arg(color.name(), color.lightness() < 128
                                                     ? QStringLiteral("white")
                                                     : QStringLiteral("black")));
}

// Returns an invalid QColor for a button whose colour was never set.
QColor PrintSettingsDialog::buttonColor(const QPushButton *button)
{
    return button->property("color").value<QColor>();
}

// Each check box shows one style bit, so style 5 checks Bold and Underline. Strike-out has no box.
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

void PrintSettingsDialog::setSettings(const PrintSettings &s)
{
    // The copy in m_settings is what settings() builds on, so fields and style bits without a
    // control survive a round trip through the dialog.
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
    // Set directly as well as through the toggled connections, because those fire only when the
    // check state changes.
    m_portrait->setDisabled(s.useDefOrientation);
    m_landscape->setDisabled(s.useDefOrientation);
    // Exactly one radio button ends up checked, because the orientation can only be Portrait or
    // Landscape.
    m_portrait->setChecked(s.orientation == QPageLayout::Portrait);
    m_landscape->setChecked(s.orientation == QPageLayout::Landscape);
}

PrintSettings PrintSettingsDialog::settings() const
{
    // Starts from m_settings rather than from defaults, then overwrites each field that has a
    // control; the others come back as setSettings last stored them.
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
    // currentText keeps a name that is not an installed font, exactly as setFont set it.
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
    // Landscape only when that button is checked, Portrait otherwise.
    s.orientation = m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return s;
}

QString PrintSettingsDialog::iniPath() const
{
    return m_iniPath;
}

// Both Load and Save use this path; setting it reads and writes nothing.
void PrintSettingsDialog::setIniPath(const QString &path)
{
    m_iniPath = path;
}

// Loads on top of what the controls show, so keys missing from the file keep the dialog's values
// rather than the defaults. On success, setSettings also replaces m_settings, so the file's
// strike-out bits and other fields without a control take effect.
void PrintSettingsDialog::loadClick()
{
    runHandler([this] {
        PrintSettings loaded = settings();
        // loadPrintIni fails only for a missing or unreadable file, and in that case the controls
        // are left as they were.
        if (!loadPrintIni(loaded, m_iniPath))
            throw AppError(QStringLiteral("Cannot open file \"%1\". %2")
                               .arg(QDir::toNativeSeparators(m_iniPath),
                                    QStringLiteral("No such file or not readable")));
        setSettings(loaded);
    });
}

// Saves the controls' values together with the fields kept in m_settings. A false from
// savePrintIni, which means an access error, becomes an AppError with the path in native
// separators.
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
