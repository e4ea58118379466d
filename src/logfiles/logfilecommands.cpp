/*
 * Carries out the log toolbar commands on the two stations' tables. Each click takes the Busy
 * guard, picks a file or the printer through a dialog made on first use, copies the table and runs
 * the long work under LongWork. Saves and exports run on a worker thread, while opens and
 * printouts run on this thread with keepAlive hooked into their progress. Cancelling the work ends
 * a command quietly; a save records its file and mark only when it completes.
 */
#include "logfilecommands.h"

#include "core/apperror.h"
#include "core/notices.h"
#include "logfiles/logfileformat.h"
#include "logfiles/logprintout.h"
#include "logfiles/printsettingsdialog.h"
#include "logfiles/xlsxexport.h"
#include "widgets/longwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace talvent
{

namespace
{

// Builds a file dialog parented to the window in any-file mode, so a save may name a new file; the
// default suffix is added to a typed name that has none.
QFileDialog *fileDialog(QWidget *parent, const QString &name, QFileDialog::AcceptMode mode,
                        const QString &suffix, const QStringList &filters)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(name);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    dialog->setNameFilters(filters);
    // Saving asks before replacing a file; that is QFileDialog's default, kept on purpose.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    return dialog;
}

} // namespace

LogFileCommands::LogFileCommands(QWidget *dialogParent, StationLog *clock1, StationLog *clock2)
    : QObject(dialogParent), m_dialogParent(dialogParent), m_logs{clock1, clock2}
{
    // Modal exec: the command waits here for the dialog's answer while events keep flowing.
    runDialog = [](QDialog *dialog) { return dialog->exec() == QDialog::Accepted; };
}

// While one file command works, the window stays live; another one started meanwhile is
// ignored instead of running inside the first.
class LogFileCommands::Busy
{
public:
    // Takes the flag only when it was clear, and m_free records that, so only the guard that set
    // the flag clears it. A second command started while the first works sees free() false and
    // returns, leaving the flag set for the first.
    explicit Busy(bool &flag) : m_flag(flag), m_free(!flag) { m_flag = true; }
    ~Busy()
    {
        if (m_free)
            m_flag = false;
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
    bool free() const { return m_free; }

private:
    bool &m_flag;
    bool m_free;
};

QString LogFileCommands::quoted(const QString &verb, const QString &fileName)
{
    return QStringLiteral("%1 \"%2\"").arg(verb, QFileInfo(fileName).fileName());
}

void LogFileCommands::runOnWorker(LongWork &work,
                                  const std::function<void(const WorkProgress &)> &job)
{
    // Without onWorkerReport the job gets the worker's progress as it is. With it, each report
    // first calls the hook on the worker thread and then forwards to the real progress, whose
    // answer is returned.
    work.runOnWorker([this, &job](const WorkProgress &progress) {
        if (!onWorkerReport) {
            job(progress);
            return;
        }
        job(WorkProgress{[this, &progress](qint64 done, qint64 total) {
            onWorkerReport();
            return progress.go(done, total);
        }});
    });
}

WorkProgress LogFileCommands::withKeepAlive(LongWork &work)
{
    // The progress for work on this thread; when keepAlive is set, it runs before each report is
    // passed on.
    const WorkProgress here = work.here();
    if (!keepAlive)
        return here;
    return WorkProgress{[this, here](qint64 done, qint64 total) {
        keepAlive();
        return here.go(done, total);
    }};
}

bool LogFileCommands::writeLogFile(int which, const QString &fileName)
{
    StationLog &from = log(which);
    // The table as it is now goes into the file; samples logged meanwhile stay unsaved.
    const StationLog::Mark at = from.mark();
    const LogTable snapshot = from.table();
    LongWork work(m_dialogParent, quoted(QStringLiteral("Saving"), fileName),
                  QStringLiteral("rows"));
    try {
        runOnWorker(
            work, [&](const WorkProgress &progress) { SaveToFile(snapshot, fileName, progress); });
    } catch (const WorkCancelled &) {
        return false;
    }
    // Reached only when the work finished: a cancel returns false above and any other exception
    // passes to the caller, so the file name and mark stay as they were.
    from.saved(fileName, at);
    return true;
}

LogFileCommands::~LogFileCommands()
{
    // The dialogs may belong to the window; delete those it has not deleted yet, the print
    // dialog before the printer it refers to.
    delete m_printDialog1.data();
    delete m_printSettingsDialog.data();
    delete m_saveDialog1.data();
    delete m_saveDialog2.data();
    delete m_openDialog1.data();
}

QPrinter *LogFileCommands::printer()
{
    // Made once, on the first print dialog or printout, and kept so its setup carries over between
    // prints.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

QFileDialog *LogFileCommands::SaveDialog1()
{
    if (!m_saveDialog1)
        m_saveDialog1 =
            fileDialog(m_dialogParent, QStringLiteral("SaveDialog1"), QFileDialog::AcceptSave,
                       QStringLiteral("log"), {QStringLiteral("Log files(*.log)")});
    return m_saveDialog1;
}

QFileDialog *LogFileCommands::OpenDialog1()
{
    if (!m_openDialog1)
        m_openDialog1 = fileDialog(
            m_dialogParent, QStringLiteral("OpenDialog1"), QFileDialog::AcceptOpen,
            QStringLiteral("log"),
            {QStringLiteral("Log files (*.log)"), QStringLiteral("Excell files ( *.xls)")});
    return m_openDialog1;
}

QFileDialog *LogFileCommands::SaveDialog2()
{
    if (!m_saveDialog2)
        m_saveDialog2 =
            fileDialog(m_dialogParent, QStringLiteral("SaveDialog2"), QFileDialog::AcceptSave,
                       QStringLiteral("xlsx"), {QStringLiteral("Excel files(*.xlsx)")});
    return m_saveDialog2;
}

QPrintDialog *LogFileCommands::PrintDialog1()
{
    if (!m_printDialog1) {
        m_printDialog1 = new QPrintDialog(printer(), m_dialogParent);
        m_printDialog1->setObjectName(QStringLiteral("PrintDialog1"));
        // The whole table is always printed: the dialog chooses the printer and the copies.
        m_printDialog1->setOption(QAbstractPrintDialog::PrintPageRange, false);
        m_printDialog1->setOption(QAbstractPrintDialog::PrintSelection, false);
        m_printDialog1->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    }
    return m_printDialog1;
}

talvent::PrintSettingsDialog *LogFileCommands::PrintSettings()
{
    if (!m_printSettingsDialog)
        m_printSettingsDialog = new PrintSettingsDialog(m_dialogParent);
    return m_printSettingsDialog;
}

talvent::PrintSettings &LogFileCommands::printSettings(int station)
{
    // Any station number other than 2 maps to the first slot, so 0 or 3 both mean station 1.
    return m_printSettings[station == 2 ? 1 : 0];
}

StationLog &LogFileCommands::log(int which) const
{
    // The same mapping as printSettings: 2 picks the second log, anything else the first.
    return *m_logs[which == 2 ? 1 : 0];
}

int LogFileCommands::station() const
{
    // Without an activeStation function, or with any answer but 2, the command works on station 1.
    return activeStation && activeStation() == 2 ? 2 : 1;
}

QString LogFileCommands::chooseFile(QFileDialog *dialog)
{
    // Loops while the dialog is accepted. Only the first selected file counts, and value(0) gives
    // an empty name when none is selected.
    while (runDialog(dialog)) {
        const QString fileName = dialog->selectedFiles().value(0);
        // A file is saved only into a folder that exists; otherwise the dialog is asked again.
        if (dialog->acceptMode() != QFileDialog::AcceptSave ||
            QFileInfo(fileName).absoluteDir().exists())
            return fileName;
        notices().message(
            QStringLiteral("%1\nThe path does not exist.\nCheck the path and try again.")
                .arg(QDir::toNativeSeparators(QFileInfo(fileName).absolutePath())));
    }
    return QString();
}

void LogFileCommands::NewClick()
{
    const Busy busy(m_busy);
    if (!busy.free())
        return;
    const QString fileName = chooseFile(SaveDialog1());
    if (fileName.isEmpty())
        return;
    // New always writes station 1's table, whatever tab is active; a cancel needs no handling
    // here.
    writeLogFile(1, fileName);
}

bool LogFileCommands::mayReplace(int which)
{
    const StationLog &target = log(which);
    // A table with no unsaved minutes is replaced without asking.
    if (target.unsavedMinutes() == 0)
        return true;
    const auto answer = notices().ask(
        QStringLiteral("Open log file"),
        QStringLiteral(
            "Clock %1's log holds %2 logged minute(s) that are in no file yet. Save them "
            "before another file replaces the log?")
            .arg(which)
            .arg(target.unsavedMinutes()),
        {NoticeSink::Answer::Save, NoticeSink::Answer::Discard, NoticeSink::Answer::Cancel});
    // Save goes through the station's own file or the save dialog; cancelling that dialog or the
    // save work cancels the open as well.
    if (answer == NoticeSink::Answer::Save)
        return saveStation(which);
    return answer == NoticeSink::Answer::Discard;
}

void LogFileCommands::OpenClick()
{
    const Busy busy(m_busy);
    if (!busy.free())
        return;
    // Taken first: the tab may change while the dialogs are open or events are processed.
    const int target = station();
    if (!mayReplace(target))
        return;
    const QString fileName = chooseFile(OpenDialog1());
    if (fileName.isEmpty())
        return;
    StationLog &into = log(target);
    // Taken before the load, which processes events, and handed to replace() together with the
    // table that was read.
    const StationLog::Mark before = into.mark();
    LongWork work(m_dialogParent, quoted(QStringLiteral("Opening"), fileName),
                  QStringLiteral("rows"));
    LogTable table;
    try {
        // Reads on this thread with keepAlive called at each report; a cancel returns before
        // replace(), leaving the station's log untouched.
        table = ReadStationTable(fileName, withKeepAlive(work));
    } catch (const WorkCancelled &) {
        return;
    }
    into.replace(std::move(table), fileName, before);
}

bool LogFileCommands::saveStation(int which)
{
    StationLog &from = log(which);
    // A station with no file yet goes through the save dialog, as Save As does.
    if (from.fileName().isEmpty())
        return saveStationAs(which);
    return writeLogFile(which, from.fileName());
}

bool LogFileCommands::saveStationAs(int which)
{
    // The one save dialog is shared by both stations and by New, so it keeps the last file chosen
    // unless the station has a file of its own.
    QFileDialog *dialog = SaveDialog1();
    // The dialog offers the station's own file, not the other station's.
    if (!log(which).fileName().isEmpty())
        dialog->selectFile(log(which).fileName());
    const QString fileName = chooseFile(dialog);
    if (fileName.isEmpty())
        return false;
    return writeLogFile(which, fileName);
}

void LogFileCommands::SaveClick()
{
    const Busy busy(m_busy);
    // A click made while another command works is ignored; the save's result is not needed here.
    if (busy.free())
        saveStation(station());
}

void LogFileCommands::SaveAsClick()
{
    const Busy busy(m_busy);
    if (busy.free())
        saveStationAs(station());
}

void LogFileCommands::PrintClick()
{
    const Busy busy(m_busy);
    // The print dialog runs first: cancelling it prints nothing and leaves the bound station
    // unchanged.
    if (!busy.free() || !runDialog(PrintDialog1()))
        return;
    // Binds the print settings dialog to this station, so the next SpeedButton3Click edits these
    // settings.
    m_printSettingsStation = station();
    // Pages are painted here between events: from a copy the ticks do not change.
    const LogTable snapshot = log(m_printSettingsStation).table();
    // A copy taken together with the table, so the printout uses the settings as they were when it
    // started.
    const talvent::PrintSettings settings = printSettings(m_printSettingsStation);
    LongWork work(m_dialogParent,
                  QStringLiteral("Printing clock %1's log").arg(m_printSettingsStation),
                  QStringLiteral("pages"));
    try {
        // Cancelling stops the printout quietly; no message follows.
        printLogTable(snapshot, settings, printer(), withKeepAlive(work));
    } catch (const WorkCancelled &) {
    }
}

void LogFileCommands::SpeedButton3Click()
{
    const Busy busy(m_busy);
    if (!busy.free())
        return;
    // Edits the station the last Print chose (1 before any print), not the active tab.
    talvent::PrintSettings &bound = printSettings(m_printSettingsStation);
    talvent::PrintSettingsDialog *dialog = PrintSettings();
    dialog->setSettings(bound);
    // Only an accepted dialog writes back; cancelling keeps the old settings.
    if (runDialog(dialog))
        bound = dialog->settings();
}

void LogFileCommands::SpeedButton2Click()
{
    const Busy busy(m_busy);
    if (!busy.free())
        return;
    // The export file is chosen first, and the table is copied afterwards from the tab that is
    // active then.
    const QString fileName = chooseFile(SaveDialog2());
    if (fileName.isEmpty())
        return;
    const LogTable snapshot = log(station()).table();
    LongWork work(m_dialogParent, quoted(QStringLiteral("Exporting"), fileName),
                  QStringLiteral("rows"));
    try {
        // Exports the copy on the worker thread; a cancel ends the command without a message.
        runOnWorker(work,
                    [&](const WorkProgress &progress) { SaveToXLS(snapshot, fileName, progress); });
    } catch (const WorkCancelled &) {
    }
}

} // namespace talvent
