/*
 * Drives LogFileCommands, the file, print, print-settings and export actions of two station logs,
 * against two StationLog objects filled with generated tables and against files in a fresh
 * temporary folder. Every dialog goes through runDialog, which records the dialog's object name
 * and applies the next scripted answer from m_answers, or cancels when none is left; questions go
 * to a Questions sink with its own answer queue. Tests of long work use the onWorkerReport and
 * keepAlive hooks to hold a worker thread or to act while a command runs. They then check that the
 * files, tables, file names and unsaved-minute counts are exactly what the scripted outcome calls
 * for.
 */
#include "../support/logfixtures.h"
#include "core/apperror.h"
#include "core/notices.h"
#include "logfiles/logfilecommands.h"
#include "logfiles/logfileformat.h"
#include "logfiles/printsettingsdialog.h"
#include "widgets/longwork.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>

using namespace talvent;

namespace
{

// Fills rows 1 to rows with a fixed date, the tag in column 1 so files and printouts show which
// station's table they hold, a temperature text "23,<r mod 10>" and a humidity of 40 plus r mod
// 20.
LogTable stationTable(const QString &tag, int rows)
{
    LogTable table;
    for (int r = 1; r <= rows; ++r) {
        table.setCell(0, r, QStringLiteral("09.12.2021"));
        table.setCell(1, r, tag);
        table.setCell(2, r, QStringLiteral("23,%1").arg(r % 10));
        table.setCell(3, r, QString::number(40 + r % 20));
        table.appendRow();
    }
    return table;
}

// A station's log holding a table that is in no file yet, or none.
void fill(StationLog &log, const LogTable &table, int unsaved = 0)
{
    // The cursor goes to the end of the table's data so a later append follows its last row, the
    // empty name leaves the station without a file, and unsaved sets how many minutes are in no
    // file.
    log.restore(table, StationLog::dataEnd(table), QString(), unsaved);
}

// Gives 15:<minute>:00 on a fixed date, temperature "21,<minute mod 10>" and humidity 50 plus
// minute mod 10; sampleAt(8) gives "21,8" and 58, which the narrow-file test reads back.
LogSample sampleAt(int minute)
{
    LogSample s;
    s.instant = QDateTime(QDate(2021, 12, 9), QTime(15, minute));
    s.dateText = QStringLiteral("09.12.2021");
    s.timeText = s.instant.time().toString(QStringLiteral("HH:mm:ss"));
    s.temperatureText = QStringLiteral("21,%1").arg(minute % 10);
    s.humidity = 50 + minute % 10;
    return s;
}

// Answers questions from a queue (Cancel when empty) and keeps what was asked.
class Questions final : public NoticeSink
{
public:
    // Installs itself as the global sink for its lifetime; init makes one per test and cleanup
    // destroys it.
    Questions() { setNoticeSink(this); }
    ~Questions() override { setNoticeSink(nullptr); }
    void message(const QString &text) override { messages << text; }
    void information(const QString &, const QString &) override {}
    void error(const QString &, const QString &) override {}
    Answer ask(const QString &, const QString &text, const QList<Answer> &buttons) override
    {
        asked << text;
        offered << buttons;
        // An empty queue answers Cancel, so a question a test did not expect stops the command
        // instead of saving or discarding.
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    QStringList messages;
    QStringList asked;
    QList<QList<Answer>> offered;
    QList<Answer> answers;
};

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so a file that must not exist compares equal to an empty
    // QByteArray.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The progress dialog of long work, once it shows.
QProgressDialog *progressDialog()
{
    // Only a visible dialog with LongWork's object name counts, so a dialog that has not shown yet
    // is not found.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(LongWork::DialogName) && w->isVisible())
            return static_cast<QProgressDialog *>(w);
    return nullptr;
}

void pressCancel(QProgressDialog *dialog)
{
    // The first push button found in the dialog is taken as its Cancel button.
    if (auto *button = dialog->findChild<QPushButton *>())
        button->click();
}

// Runs an external tool for up to 30 seconds and returns its standard output; if the tool cannot
// run, the output is empty and the text checks fail.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestLogFileCommands : public QObject
{
    Q_OBJECT
private:
    // Fresh for each test, so tests can list the folder and expect only what the command wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StationLog> m_log1;
    std::unique_ptr<StationLog> m_log2;
    std::unique_ptr<Questions> m_questions;
    std::unique_ptr<LogFileCommands> m_commands;
    // What activeStation returns, so a test picks the station a command works on by setting it.
    int m_active = 1;
    // The answers the person would give, one per dialog, and the dialogs that were run.
    std::deque<std::function<bool(QDialog *)>> m_answers;
    QStringList m_dialogsRun;

    const LogTable &clock1() const { return m_log1->table(); }
    const LogTable &clock2() const { return m_log2->table(); }

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // File-dialog answer: selects the file and accepts; the dialog must be a QFileDialog.
    static std::function<bool(QDialog *)> choose(const QString &file)
    {
        return [file](QDialog *dialog) {
            static_cast<QFileDialog *>(dialog)->selectFile(file);
            return true;
        };
    }
    // Accepts a dialog as it stands, as the print dialog tests do; cancel is the matching refusal.
    static std::function<bool(QDialog *)> accept()
    {
        return [](QDialog *) { return true; };
    }
    static std::function<bool(QDialog *)> cancel()
    {
        return [](QDialog *) { return false; };
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_questions = std::make_unique<Questions>();
        m_log1 = std::make_unique<StationLog>(1);
        m_log2 = std::make_unique<StationLog>(2);
        fill(*m_log1, stationTable(QStringLiteral("one"), 3));
        fill(*m_log2, stationTable(QStringLiteral("two"), 5));
        m_active = 1;
        m_answers.clear();
        m_dialogsRun.clear();
        // Made without a parent window and owned here through unique_ptr;
        // theWindowOwnsCommandsAndDialogs covers the parented case.
        m_commands = std::make_unique<LogFileCommands>(nullptr, m_log1.get(), m_log2.get());
        m_commands->activeStation = [this] { return m_active; };
        // Each dialog is recorded before it is answered, so cancelled and unanswered dialogs show
        // in m_dialogsRun too; an empty queue counts as Cancel.
        m_commands->runDialog = [this](QDialog *dialog) {
            m_dialogsRun << dialog->objectName();
            if (m_answers.empty())
                return false;
            const auto answer = m_answers.front();
            m_answers.pop_front();
            return answer(dialog);
        };
        // Printing goes to a PDF in the temporary folder, so no printer is needed and the output
        // can be read back.
        m_commands->printer()->setOutputFormat(QPrinter::PdfFormat);
        m_commands->printer()->setOutputFileName(path(QStringLiteral("print.pdf")));
    }
    void cleanup()
    {
        m_commands.reset();
        m_questions.reset();
        // Restores the delay before the progress dialog shows, which cancelLeavesEverythingAsItWas
        // sets to 0.
        LongWork::showAfterMs = 500;
    }

    void fileDialogs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("SaveDialog1")
            << "SaveDialog1" << true << "log" << QStringList{"Log files(*.log)"};
        QTest::newRow("OpenDialog1") << "OpenDialog1" << false << "log"
                                     << QStringList{"Log files (*.log)", "Excell files ( *.xls)"};
        QTest::newRow("SaveDialog2")
            << "SaveDialog2" << true << "xlsx" << QStringList{"Excel files(*.xlsx)"};
    }
    // Checks each file dialog's object name, mode, default suffix and exact filter strings, and
    // that overwrite confirmation stays on.
    void fileDialogs()
    {
        QFETCH(QString, name);
        QFETCH(bool, save);
        QFETCH(QString, suffix);
        QFETCH(QStringList, filters);
        QFileDialog *dialog = name == u"SaveDialog1"   ? m_commands->SaveDialog1()
                              : name == u"OpenDialog1" ? m_commands->OpenDialog1()
                                                       : m_commands->SaveDialog2();
        QCOMPARE(dialog->objectName(), name);
        QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog->defaultSuffix(), suffix);
        QCOMPARE(dialog->nameFilters(), filters);
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(m_commands->PrintDialog1()->objectName(), QStringLiteral("PrintDialog1"));
        QCOMPARE(m_commands->PrintSettings()->objectName(), QStringLiteral("PrintSettings"));
    }

    // Deleting the window must delete the commands object and every dialog it made, which each
    // QPointer shows by turning null.
    void theWindowOwnsCommandsAndDialogs()
    {
        auto *window = new QWidget;
        auto *commands = new LogFileCommands(window, m_log1.get(), m_log2.get());
        const QPointer<QObject> owned[] = {commands,
                                           commands->SaveDialog1(),
                                           commands->OpenDialog1(),
                                           commands->SaveDialog2(),
                                           commands->PrintDialog1(),
                                           commands->PrintSettings()};
        delete window;
        for (const auto &object : owned)
            QVERIFY(object.isNull());
    }

    // New writes station 1's table to the chosen file even with station 2 active, and only station
    // 1 takes the file name.
    void newAlwaysWritesClock1()
    {
        m_active = 2;
        const QString file = path(QStringLiteral("new.log"));
        m_answers.push_back(choose(file));
        m_commands->NewClick();
        QCOMPARE(m_dialogsRun, QStringList{"SaveDialog1"});
        QCOMPARE(readBytes(file), encodeLogFile(clock1()));
        QCOMPARE(m_commands->stationFileName(1), file);
        QCOMPARE(m_commands->stationFileName(2), QString());
    }

    // One station's Save never writes over the other station's file.
    void eachStationSavesToItsOwnFile()
    {
        const QString one = path(QStringLiteral("one.log"));
        m_answers.push_back(choose(one));
        m_commands->SaveAsClick();
        QCOMPARE(readBytes(one), encodeLogFile(clock1()));
        // Kept to show that station 2's saves never touch station 1's file.
        const QByteArray oneBytes = readBytes(one);

        // Clock 2 has no file yet: its Save asks for one.
        m_active = 2;
        const QString two = path(QStringLiteral("two.log"));
        m_answers.push_back(choose(two));
        m_commands->SaveClick();
        QCOMPARE(m_dialogsRun, (QStringList{"SaveDialog1", "SaveDialog1"}));
        QCOMPARE(readBytes(two), encodeLogFile(clock2()));
        QCOMPARE(readBytes(one), oneBytes);

        // From now on each Save goes to the station's own file without a dialog.
        m_log2->append(sampleAt(1));
        // Station 2 has a file now, so this Save and station 1's next one run no dialog and the
        // count stays at 2.
        m_commands->SaveClick();
        m_active = 1;
        m_log1->append(sampleAt(2));
        m_commands->SaveClick();
        QCOMPARE(m_dialogsRun.size(), 2);
        QCOMPARE(readBytes(two), encodeLogFile(clock2()));
        QCOMPARE(readBytes(one), encodeLogFile(clock1()));
        // A save to the station's own file clears that station's count of unsaved minutes.
        QCOMPARE(m_log1->unsavedMinutes(), 0);
        QCOMPARE(m_log2->unsavedMinutes(), 0);
    }

    void saveWithoutAFileAsksForOne()
    {
        // No answer is queued, so the dialog counts as cancelled: nothing is written and no file
        // name is kept.
        m_commands->SaveClick();
        QCOMPARE(m_dialogsRun, QStringList{"SaveDialog1"});
        QVERIFY(QDir(m_dir->path()).isEmpty());
        QCOMPARE(m_commands->stationFileName(1), QString());
    }

    // Open over a longer table, then Save: the file's own bytes, nothing of the old table.
    void openThenSaveWritesTheOpenedFileAsItWas()
    {
        const QString other = path(QStringLiteral("other.log"));
        m_answers.push_back(choose(other));
        m_commands->SaveAsClick();
        const QByteArray otherBytes = readBytes(other);

        const QString opened = path(QStringLiteral("opened.log"));
        // This file plays the opened file; its bytes must come through a later Save unchanged.
        SaveToFile(test::twoSamples(), opened);
        const QByteArray openedBytes = readBytes(opened);
        m_active = 2;
        m_answers.push_back(choose(opened));
        m_commands->OpenClick();
        QCOMPARE(clock2(), test::twoSamples());
        // After the open the cursor is at 3, just after the file's data rows, so the next sample
        // goes to row 3.
        QCOMPARE(m_log2->cursor(), 3);
        QCOMPARE(m_commands->stationFileName(2), opened);

        m_commands->SaveClick();
        QCOMPARE(readBytes(opened), openedBytes);
        QCOMPARE(readBytes(other), otherBytes);

        // The next sample follows the file's rows.
        m_log2->append(sampleAt(7));
        // The append writes row 3 and leaves row 2 and the row count of 5 as the file had them.
        QCOMPARE(clock2().cell(1, 3), QStringLiteral("15:07:00"));
        QCOMPARE(clock2().rowCount(), 5);
        QCOMPARE(clock2().cell(1, 2), QStringLiteral("14:06:00"));
    }

    // A two-column file is widened to the log's four columns with the standard headers for the new
    // ones, its rows are kept, and the next sample fills all four columns of row 2.
    void aNarrowFileIsWidenedToTheLog()
    {
        LogTable narrow(2, 3);
        narrow.setCell(0, 0, QStringLiteral("Date"));
        narrow.setCell(1, 0, QStringLiteral("Time"));
        narrow.setCell(0, 1, QStringLiteral("09.12.2021"));
        narrow.setCell(1, 1, QStringLiteral("14:05:00"));
        const QString file = path(QStringLiteral("narrow.log"));
        SaveToFile(narrow, file);
        m_answers.push_back(choose(file));
        m_commands->OpenClick();
        QCOMPARE(clock1().columnCount(), 4);
        QCOMPARE(clock1().cell(2, 0), LogTable::headerText(2));
        QCOMPARE(clock1().cell(3, 0), LogTable::headerText(3));
        QCOMPARE(clock1().cell(1, 1), QStringLiteral("14:05:00"));
        QCOMPARE(clock1().rowCount(), 3);
        m_log1->append(sampleAt(8));
        QCOMPARE(clock1().cell(2, 2), QStringLiteral("21,8"));
        QCOMPARE(clock1().cell(3, 2), QStringLiteral("58"));
    }

    // Minutes in no file are never replaced without a word.
    void openOverUnsavedMinutesAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("savedFirst");
        QTest::newRow("save") << int(NoticeSink::Answer::Save) << true << true;
        QTest::newRow("discard") << int(NoticeSink::Answer::Discard) << true << false;
        QTest::newRow("cancel") << int(NoticeSink::Answer::Cancel) << false << false;
    }
    // Two appended minutes make the question say "2 logged minute". Save first runs a save dialog
    // for kept.log and then opens the file; Discard opens it at once; Cancel keeps the live table
    // and writes nothing.
    void openOverUnsavedMinutesAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        QFETCH(bool, savedFirst);
        m_log1->append(sampleAt(1));
        m_log1->append(sampleAt(2));
        // Copy of the live table, compared afterwards to tell whether Open replaced it.
        const LogTable live = clock1();
        const QString opened = path(QStringLiteral("opened.log"));
        SaveToFile(test::twoSamples(), opened);
        const QString kept = path(QStringLiteral("kept.log"));
        m_questions->answers << NoticeSink::Answer(answer);
        // Save's own file dialog comes before the open dialog, hence the queue order.
        if (savedFirst)
            m_answers.push_back(choose(kept));
        m_answers.push_back(choose(opened));
        m_commands->OpenClick();

        QCOMPARE(m_questions->asked.size(), 1);
        QVERIFY2(m_questions->asked.front().contains(QStringLiteral("2 logged minute")),
                 qPrintable(m_questions->asked.front()));
        QCOMPARE(m_questions->offered.front(),
                 (QList<NoticeSink::Answer>{NoticeSink::Answer::Save, NoticeSink::Answer::Discard,
                                            NoticeSink::Answer::Cancel}));
        QCOMPARE(clock1() == test::twoSamples(), replaced);
        QCOMPARE(clock1() == live, !replaced);
        QCOMPARE(readBytes(kept), savedFirst ? encodeLogFile(live) : QByteArray());
    }

    // With nothing unsaved no question is asked and the file replaces the table directly.
    void openWithNothingUnsavedAsksNothing()
    {
        const QString opened = path(QStringLiteral("opened.log"));
        SaveToFile(test::twoSamples(), opened);
        m_answers.push_back(choose(opened));
        m_commands->OpenClick();
        QVERIFY(m_questions->asked.isEmpty());
        QCOMPARE(clock1(), test::twoSamples());
    }

    // Saving runs beside the ticks: the file gets the table as it stood when the dialog closed,
    // and a minute logged meanwhile stays in the log as one not in any file yet.
    void saveRunsBesideTheTicks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Save, the station's own file") << "save";
        QTest::newRow("Save as") << "save as";
        QTest::newRow("New") << "new";
    }
    // The worker is held at its first report until a single-shot timer has run on the main thread;
    // the timer appends a sample and releases it. The timer can fire only if the command keeps the
    // event loop running while it waits, and the file must then hold the table as it was before
    // that minute.
    void saveRunsBesideTheTicks()
    {
        QFETCH(QString, command);
        // 10000 rows, all counted unsaved, make the save long enough to report to the hook.
        fill(*m_log1, stationTable(QStringLiteral("big"), 10000), 10000);
        const QString file = path(QStringLiteral("beside.log"));
        // For plain Save the station already has the file, so no dialog is queued.
        if (command == u"save")
            m_log1->saved(file);
        const LogTable written = clock1();
        if (command != u"save")
            m_answers.push_back(choose(file));

        QSemaphore gate;
        bool held = false;
        m_commands->onWorkerReport = [&] {
            // std::exchange makes only the first report wait; later reports pass straight through.
            if (!std::exchange(held, true))
                gate.acquire();
        };
        bool sampled = false;
        QTimer::singleShot(0, this, [&] {
            m_log1->append(sampleAt(9));
            sampled = true;
            gate.release();
        });
        if (command == u"save")
            m_commands->SaveClick();
        else if (command == u"save as")
            m_commands->SaveAsClick();
        else
            m_commands->NewClick();

        QVERIFY(sampled);
        QVERIFY(!m_commands->isBusy());
        QCOMPARE(readBytes(file), encodeLogFile(written));
        QCOMPARE(m_log1->fileName(), file);
        QCOMPARE(m_log1->unsavedMinutes(), 1);
        // The last data row after the command is the 15:09 sample added during the save.
        QCOMPARE(clock1().cell(1, StationLog::dataEnd(clock1()) - 1), QStringLiteral("15:09:00"));
    }

    // Cancel in the progress dialog stops the work and leaves the file and the log as they were.
    void cancelLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("save") << "save";
        QTest::newRow("export") << "export";
        QTest::newRow("open") << "open";
        QTest::newRow("print to a PDF file") << "print";
    }
    // Whichever way the work is cancelled, the target file keeps its earlier bytes and the log
    // keeps its table, no file name and its 7 unsaved minutes. No message is shown and no progress
    // dialog is left, and only the two files written during setup remain in the folder.
    void cancelLeavesEverythingAsItWas()
    {
        QFETCH(QString, command);
        // 0 shows the progress dialog at once, so it is there to be cancelled.
        LongWork::showAfterMs = 0;
        const QString target = path(command == u"export"  ? QStringLiteral("kept.xlsx")
                                    : command == u"print" ? QStringLiteral("print.pdf")
                                                          : QStringLiteral("kept.log"));
        const QString opened = path(QStringLiteral("other.log"));
        SaveToFile(stationTable(QStringLiteral("other"), 40000), opened);
        // 40000 rows, like the file opened, keep the work running long enough to be cancelled
        // partway through.
        fill(*m_log1, stationTable(QStringLiteral("big"), 40000), 7);
        // The target already holds twoSamples, so any partial write would change its bytes.
        SaveToFile(test::twoSamples(), target);
        const QByteArray before = readBytes(target);
        const LogTable table = clock1();

        QSemaphore gate;
        bool held = false;
        m_commands->onWorkerReport = [&] {
            if (!std::exchange(held, true))
                gate.acquire();
        };
        // A worker waits until the dialog showed and Cancel was pressed; work on this thread
        // meets Cancel at its next report.
        const bool onWorker = command == u"save" || command == u"export";
        if (onWorker)
            QTimer::singleShot(0, this, [&] {
                // qWaitFor runs the event loop, which lets the progress dialog show while the
                // worker is held.
                if (QTest::qWaitFor([] { return progressDialog() != nullptr; }, 5000))
                    pressCancel(progressDialog());
                gate.release();
            });
        bool cancelled = false;
        m_commands->keepAlive = [&] {
            if (QProgressDialog *dialog = progressDialog(); dialog && !cancelled) {
                pressCancel(dialog);
                cancelled = true;
            }
        };
        m_answers.push_back(command == u"print" ? accept()
                                                : choose(command == u"open" ? opened : target));
        if (command == u"open" || command == u"print") {
            // Discard answers the question Open raises about the 7 unsaved minutes, so the load
            // goes ahead and can be cancelled.
            m_questions->answers << NoticeSink::Answer::Discard;
            if (command == u"open")
                m_commands->OpenClick();
            else
                m_commands->PrintClick();
            QVERIFY(cancelled);
        } else if (command == u"save") {
            m_commands->SaveAsClick();
        } else {
            // SpeedButton2Click is the command these rows call export.
            m_commands->SpeedButton2Click();
        }
        if (onWorker)
            QVERIFY(held);
        QCOMPARE(readBytes(target), before);
        QCOMPARE(clock1(), table);
        QCOMPARE(m_log1->fileName(), QString());
        QCOMPARE(m_log1->unsavedMinutes(), 7);
        QVERIFY(progressDialog() == nullptr);
        QVERIFY(m_questions->messages.isEmpty());
        const QStringList left = QDir(m_dir->path()).entryList(QDir::Files);
        // Only other.log and the target remain, so cancelled work leaves no partial file behind.
        QCOMPARE(left.size(), 2);
    }

    // A minute logged while a long file loads follows the file's rows instead of vanishing.
    void aSampleDuringTheLoadIsKept()
    {
        // keepAlive appends one sample on its first call, while the 3000-row load is under way.
        // The sample must follow the file's data: the cursor ends at 3002, the sample sits in row
        // 3001 after the file's last row, 3000, and it counts as one unsaved minute.
        const QString file = path(QStringLiteral("long.log"));
        const LogTable long1 = stationTable(QStringLiteral("long"), 3000);
        SaveToFile(long1, file);
        bool sampled = false;
        m_commands->keepAlive = [&] {
            if (!std::exchange(sampled, true))
                m_log1->append(sampleAt(9));
        };
        m_answers.push_back(choose(file));
        m_commands->OpenClick();
        QVERIFY(sampled);
        QCOMPARE(m_log1->cursor(), 3002);
        QCOMPARE(clock1().cell(1, 3001), QStringLiteral("15:09:00"));
        QCOMPARE(clock1().cell(1, 3000), QStringLiteral("long"));
        QCOMPARE(m_log1->unsavedMinutes(), 1);
    }

    // Open loads into station 2 while it is active, leaves station 1 untouched, and calls
    // keepAlive at least once during the load.
    void openLoadsIntoTheActiveStationAndStaysLive()
    {
        m_active = 2;
        const QString file = path(QStringLiteral("long.log"));
        const LogTable long1 = stationTable(QStringLiteral("long"), 3000);
        SaveToFile(long1, file);
        int calls = 0;
        m_commands->keepAlive = [&calls] { ++calls; };
        const LogTable before1 = clock1();
        m_answers.push_back(choose(file));
        m_commands->OpenClick();
        QCOMPARE(clock2(), long1);
        QCOMPARE(clock1(), before1);
        QVERIFY(calls > 0);
    }

    // A file that is not a log makes OpenClick throw an AppError naming the file, and the table
    // and file name stay as they were.
    void openOfANonLogChangesNothing()
    {
        const QString file = path(QStringLiteral("book.xls"));
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("PK\x03\x04 not a log");
        bad.close();
        const LogTable before = clock1();
        m_answers.push_back(choose(file));
        try {
            m_commands->OpenClick();
            QFAIL("opened");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("File contains no data or corrupt file ") + file);
        }
        QCOMPARE(clock1(), before);
        QCOMPARE(m_commands->stationFileName(1), QString());
    }

    void cancelDoesNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("new") << "NewClick"
                             << "SaveDialog1";
        QTest::newRow("open") << "OpenClick"
                              << "OpenDialog1";
        QTest::newRow("save as") << "SaveAsClick"
                                 << "SaveDialog1";
        QTest::newRow("print") << "PrintClick"
                               << "PrintDialog1";
        QTest::newRow("print settings") << "SpeedButton3Click"
                                        << "PrintSettings";
        QTest::newRow("export") << "SpeedButton2Click"
                                << "SaveDialog2";
    }
    // Cancelling the command's only dialog after picking a file or editing PageNumSep must write
    // nothing and change no table or file name. Both stations' print settings must stay at their
    // defaults, with station 1 still the one they apply to.
    void cancelDoesNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        m_active = 2;
        const LogTable before1 = clock1();
        const LogTable before2 = clock2();
        // The person picks a file, or edits a setting, and then cancels.
        m_answers.push_back([this](QDialog *d) {
            if (auto *files = qobject_cast<QFileDialog *>(d))
                files->selectFile(path(QStringLiteral("picked.log")));
            if (auto *edit = d->findChild<QLineEdit *>(QStringLiteral("PageNumSep")))
                edit->setText(QStringLiteral("edited"));
            return false;
        });
        // Member-function pointers let each row name the command it runs; all these handlers take
        // no arguments.
        const QHash<QString, void (LogFileCommands::*)()> handlers{
            {"NewClick", &LogFileCommands::NewClick},
            {"OpenClick", &LogFileCommands::OpenClick},
            {"SaveAsClick", &LogFileCommands::SaveAsClick},
            {"PrintClick", &LogFileCommands::PrintClick},
            {"SpeedButton3Click", &LogFileCommands::SpeedButton3Click},
            {"SpeedButton2Click", &LogFileCommands::SpeedButton2Click}};
        (m_commands.get()->*handlers.value(command))();
        QCOMPARE(m_dialogsRun, QStringList{dialog});
        QVERIFY(QDir(m_dir->path()).isEmpty());
        QCOMPARE(clock1(), before1);
        QCOMPARE(clock2(), before2);
        QCOMPARE(m_commands->stationFileName(1), QString());
        QCOMPARE(m_commands->stationFileName(2), QString());
        QCOMPARE(m_commands->printSettingsStation(), 1);
        QCOMPARE(m_commands->printSettings(1), PrintSettings());
        QCOMPARE(m_commands->printSettings(2), PrintSettings());
    }

    // A file in a folder that does not exist is refused with a word and the dialog asked again;
    // nothing is written and no station takes the file.
    void aMissingFolderIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("thenValid");
        for (const bool thenValid : {false, true}) {
            const char *end = thenValid ? ", then a folder that exists" : ", then cancel";
            QTest::addRow("new%s", end) << "NewClick"
                                        << "SaveDialog1"
                                        << "log" << thenValid;
            QTest::addRow("save%s", end) << "SaveClick"
                                         << "SaveDialog1"
                                         << "log" << thenValid;
            QTest::addRow("save as%s", end) << "SaveAsClick"
                                            << "SaveDialog1"
                                            << "log" << thenValid;
            QTest::addRow("export%s", end) << "SpeedButton2Click"
                                           << "SaveDialog2"
                                           << "xlsx" << thenValid;
        }
    }
    // The first answer names a file in a missing folder: the command must show one message naming
    // that folder, write nothing and run the same dialog again, which is then cancelled or given a
    // valid file. Only a .log file gives station 1 a file name, and the log must report the same
    // name.
    void aMissingFolderIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        QFETCH(QString, suffix);
        QFETCH(bool, thenValid);
        const QString missing = path(QStringLiteral("missing-folder/x.") + suffix);
        const QString valid = path(QStringLiteral("x.") + suffix);
        m_answers.push_back(choose(missing));
        if (thenValid)
            m_answers.push_back(choose(valid));
        const QHash<QString, void (LogFileCommands::*)()> handlers{
            {"NewClick", &LogFileCommands::NewClick},
            {"SaveClick", &LogFileCommands::SaveClick},
            {"SaveAsClick", &LogFileCommands::SaveAsClick},
            {"SpeedButton2Click", &LogFileCommands::SpeedButton2Click}};
        (m_commands.get()->*handlers.value(command))();

        // Two runs of the same dialog, whether the second is cancelled or answered.
        QCOMPARE(m_dialogsRun, (QStringList{dialog, dialog}));
        QCOMPARE(m_questions->messages.size(), 1);
        QVERIFY2(m_questions->messages.front().contains(QStringLiteral("missing-folder")),
                 qPrintable(m_questions->messages.front()));
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 thenValid ? QStringList{QFileInfo(valid).fileName()} : QStringList());
        const bool logFile = suffix == u"log";
        QCOMPARE(m_commands->stationFileName(1), thenValid && logFile ? valid : QString());
        QCOMPARE(m_log1->fileName(), m_commands->stationFileName(1));
        QCOMPARE(m_commands->stationFileName(2), QString());
    }

    // With station 2 active, Print prints only station 2's table and uses its " of " separator for
    // the "1 of 1" footer, and station 2 becomes the station whose print settings are edited.
    void printBindsTheSettingsDialog()
    {
        m_active = 2;
        m_commands->printSettings(2).pageNumSep = QStringLiteral(" of ");
        m_answers.push_back(accept());
        m_commands->PrintClick();
        // The PDF's text is pulled out to check what was printed.
        const QString text = run(QStringLiteral("pdftotext"),
                                 {m_commands->printer()->outputFileName(), QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("two")) && !text.contains(QStringLiteral("one")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1 of 1")), qPrintable(text));
        QCOMPARE(m_commands->printSettingsStation(), 2);

        // Print settings on the Clock 1 tab edit the table printed last: Clock 2's.
        m_active = 1;
        m_answers.push_back([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("PageNumSep"))->setText(QStringLiteral("-"));
            return true;
        });
        m_commands->SpeedButton3Click();
        QCOMPARE(m_commands->printSettings(2).pageNumSep, QStringLiteral("-"));
        QCOMPARE(m_commands->printSettings(1), PrintSettings());
    }

    // The whole table is always printed: the dialog offers no pages to choose from.
    void printDialogOffersNoPageChoice()
    {
        const QPrintDialog *dialog = m_commands->PrintDialog1();
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintPageRange));
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintSelection));
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintCurrentPage));
        // Collation stays on offer, since several copies can be printed.
        QVERIFY(dialog->testOption(QAbstractPrintDialog::PrintCollateCopies));
    }

    // The copies chosen in the print dialog are all printed: a PDF holds them as pages.
    void printMakesTheCopiesChosenInTheDialog()
    {
        const QString pdf = m_commands->printer()->outputFileName();
        m_answers.push_back([pdf](QDialog *d) {
            auto *dialog = static_cast<QPrintDialog *>(d);
            // The copies box is found by object name; without it the answer cancels and the copy
            // count check fails.
            auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
            if (!copies)
                return false;
            // Shown first, so the dialog starts from the printer's PDF file.
            dialog->show();
            copies->setValue(2);
            dialog->accept();
            // The answer accepts the print only if the dialog kept the printer on PDF output to
            // the same file.
            return dialog->printer()->outputFormat() == QPrinter::PdfFormat &&
                   dialog->printer()->outputFileName() == pdf;
        });
        m_commands->PrintClick();
        QCOMPARE(m_commands->printer()->copyCount(), 2);
        // Pages are split on form feeds and only pages with the Humidity header count; each of the
        // two copies holds station 1's three rows.
        const QStringList pages = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                                      .split(u'\f', Qt::SkipEmptyParts)
                                      .filter(QStringLiteral("Humidity"));
        QCOMPARE(pages.size(), 2);
        for (const QString &page : pages)
            QCOMPARE(page.count(QStringLiteral("one")), 3);
    }

    // Export writes the active station's table: the sheet XML inside the .xlsx must hold station
    // 2's tag and not station 1's.
    void exportWritesTheActiveTable()
    {
        m_active = 2;
        const QString file = path(QStringLiteral("book.xlsx"));
        m_answers.push_back(choose(file));
        m_commands->SpeedButton2Click();
        const QString strings =
            run(QStringLiteral("unzip"),
                {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY2(strings.contains(QStringLiteral(">two<")) &&
                     !strings.contains(QStringLiteral(">one<")),
                 qPrintable(strings));
    }
};

// QTEST_MAIN makes the full application object that the widgets and dialogs need.
QTEST_MAIN(TestLogFileCommands)
#include "tst_logfilecommands.moc"
