#pragma once

#include "logfiles/printsettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace talvent
{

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
