#pragma once

#include "core/workprogress.h"
#include "logfiles/printsettings.h"
#include "measurements/stationlog.h"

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

class LongWork;
class PrintSettingsDialog;

// The toolbar's log file commands on the two stations' tables: new, open, save, save as,
// print, print settings and the spreadsheet export. The window forwards its button slots here
// and runs each inside runHandler: a failing command throws AppError. The dialog parent also
// owns the commands object.
class LogFileCommands : public QObject
{
    Q_OBJECT
public:
    LogFileCommands(QWidget *dialogParent, StationLog *clock1, StationLog *clock2);
    ~LogFileCommands() override;

    // The station whose tab is active: 1 or 2.
    std::function<int()> activeStation = [] { return 1; };
    // Runs a dialog; true when it was accepted. Tests answer dialogs here without a person.
    std::function<bool(QDialog *)> runDialog;
    // Called at each progress report of long work that runs on this thread (a load, a
    // printout), besides the events that flow then; tests log samples here.
    std::function<void()> keepAlive;
    // Called on the worker thread at each progress report of a save or an export; tests hold
    // the work there.
    std::function<void()> onWorkerReport;
    // Whether a command is at work (the window stays live meanwhile; others are ignored).
    bool isBusy() const { return m_busy; }

    void NewClick();
    void OpenClick();
    void SaveClick();
    void SaveAsClick();
    void PrintClick();
    void SpeedButton3Click();
    void SpeedButton2Click();

    // The printer the print dialog sets up; made on first use.
    QPrinter *printer();
    // The file a station's Save writes to: the one its table was last opened from or saved to.
    QString stationFileName(int station) const { return log(station).fileName(); }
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
    class Busy;
    static QString quoted(const QString &verb, const QString &fileName);
    void runOnWorker(LongWork &work, const std::function<void(const WorkProgress &)> &job);
    // The progress of work on this thread, keepAlive included.
    WorkProgress withKeepAlive(LongWork &work);
    // Writes a station's table as it is now on a worker thread; false when cancelled.
    bool writeLogFile(int station, const QString &fileName);
    StationLog &log(int station) const;
    int station() const;
    // Saves a station's table to its own file, or through the dialog when it has none; false
    // when the dialog was cancelled.
    bool saveStation(int station);
    bool saveStationAs(int station);
    // Over minutes in no file, asks before they are replaced; false when the user cancelled.
    bool mayReplace(int station);
    // The file chosen in an accepted dialog, or empty when it was cancelled; a save dialog is
    // run again, after a message, while its file is in a folder that does not exist.
    QString chooseFile(QFileDialog *dialog);

    QWidget *m_dialogParent;
    std::array<StationLog *, 2> m_logs;
    QPointer<QFileDialog> m_saveDialog1;
    QPointer<QFileDialog> m_saveDialog2;
    QPointer<QFileDialog> m_openDialog1;
    QPointer<QPrintDialog> m_printDialog1;
    QPointer<talvent::PrintSettingsDialog> m_printSettingsDialog;
    std::unique_ptr<QPrinter> m_printer;
    std::array<talvent::PrintSettings, 2> m_printSettings;
    int m_printSettingsStation = 1;
    bool m_busy = false;
};

} // namespace talvent
