#pragma once

#include "logfiles/logprinter.h"
#include "measurements/logtable.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QFileDialog;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace talvent
{

// The toolbar's log file commands on the two stations' tables: new, open, save, save as,
// print, print settings and the spreadsheet export. The window forwards its button slots here
// and runs each inside runHandler: a failing command throws AppError. The dialog parent also
// owns the commands object.
class LogFileCommands : public QObject
{
    Q_OBJECT
public:
    LogFileCommands(QWidget *dialogParent, LogTable *clock1, LogTable *clock2);
    ~LogFileCommands() override;

    // The station whose tab is active: 1 or 2.
    std::function<int()> activeStation = [] { return 1; };
    // Called after a file was opened into a station's table, so its grid and row cursor follow.
    std::function<void(int station)> tableReplaced;
    // Runs a dialog; true when it was accepted. Tests answer dialogs here without a person.
    std::function<bool(QDialog *)> runDialog;
    // Called during a long load so the program stays live.
    std::function<void()> keepAlive;

    void NewClick();
    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void PrintClick();
    void SpeedButton3Click();
    void SpeedButton2Click();

    // The printer the print dialog sets up; made on first use.
    QPrinter *printer();
    // The last file chosen in SaveDialog1, the one Save writes to; empty until New or Save As.
    QString rememberedFileName() const { return m_rememberedFileName; }
    // A station's print settings (1 or 2).
    talvent::PrintSettings &printSettings(int station);
    // The station whose table the print settings dialog edits: 1 until a Print binds another.
    int printSettingsStation() const { return m_printSettingsStation; }

    // The dialogs are made on first use, which keeps them out of the program's start-up, and
    // then kept for the program's lifetime, so each remembers the last file chosen in it.
    QFileDialog *SaveDialog1();
    QFileDialog *SaveDialog2();
    QFileDialog *OpenDialog1();
    QPrintDialog *PrintDialog1();
    talvent::PrintSettingsDialog *PrintSettings();

private:
    LogTable &table(int station) const;
    int station() const;
    // The file chosen in an accepted dialog, or empty when it was cancelled.
    QString chooseFile(QFileDialog *dialog);

    QWidget *m_dialogParent;
    std::array<LogTable *, 2> m_tables;
    QPointer<QFileDialog> m_saveDialog1;
    QPointer<QFileDialog> m_saveDialog2;
    QPointer<QFileDialog> m_openDialog1;
    QPointer<QPrintDialog> m_printDialog1;
    QPointer<talvent::PrintSettingsDialog> m_printSettingsDialog;
    std::unique_ptr<QPrinter> m_printer;
    std::array<talvent::PrintSettings, 2> m_printSettings;
    int m_printSettingsStation = 1;
    QString m_rememberedFileName;
};

} // namespace talvent
