/*
 * Exercises the toolbar's file, print, export and history commands on a form whose two stations
 * are connected to loopback peers and fed readings under a stepped clock. init builds the whole
 * fixture in order: recorded notices, a clock at 14:00:30, seeded settings, the form and log
 * windows, the peers, the connections and one first tick per station. File dialogs never open. The
 * runDialog hook answers them from m_pick, so each case sets m_pick before a command and clears it
 * to make that command cancel. sample stands in for minutes of live data by applying a reading,
 * advancing the clock and firing the station's timer.
 */
#include "../support/testsupport.h"
#include "app/clock.h"
#include "app/clockstation.h"
#include "history/historywindow.h"
#include "logfiles/logfilecommands.h"
#include "logfiles/logfileformat.h"
#include "measurements/logtablemodel.h"
#include "measurements/logwindow.h"
#include "settings/settingsstore.h"
#include "store/historyretention.h"
#include "ui_clock.h"
#include "widgets/messageline.h"

#include <QFileDialog>
#include <QPrinter>
#include <QProcess>
#include <QTest>

using namespace talvent;

namespace
{

// Every clock time in these cases falls on this one day.
QDateTime at(int h, int m, int s)
{
    return QDateTime(QDate(2021, 12, 9), QTime(h, m, s));
}

// Reads a file back into a table so it can be compared cell by cell with a station's table.
LogTable loaded(const QString &file)
{
    LogTable table;
    LoadFromFile(table, file);
    return table;
}

} // namespace

class TestToolbar : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    QTemporaryDir m_files;
    std::unique_ptr<test::RecordingNotices> m_boxes;
    std::unique_ptr<test::SteppedClock> m_clock;
    // Destroyed first in cleanup, ahead of the peers, clock and notice recorder it was built with.
    std::unique_ptr<TForm10> m_form;
    // The file the next file dialog picks; empty answers Cancel.
    QString m_pick;

    QString path(const QString &name) const { return m_files.filePath(name); }

    std::unique_ptr<test::LoopbackClock> m_peer1;
    std::unique_ptr<test::LoopbackClock> m_peer2;

    // Minutes of live readings with the given temperature text ("21,5").
    void sample(int station, int minutes, const QString &temperature)
    {
        // Each minute applies the reading, moves the clock 60 seconds and fires the station's
        // timer, so the logged row carries the time after the step. Three minutes from 14:00:30
        // end at 14:03:30.
        ClockStation *s = m_form->station(station);
        QString reading = temperature + QStringLiteral(" 45");
        // The reading travels in the peer's format with a point, so the comma-style argument is
        // converted before applying it.
        reading.replace(u',', u'.');
        for (int m = 0; m < minutes; ++m) {
            s->applyText(reading);
            m_clock->advance(60);
            if (station == 1)
                m_form->Timer1Timer();
            else
                m_form->Timer2Timer();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_files.isValid());
        test::useTemporaryConfig(m_config);
        // Fixes the default locale so dates and numbers are formatted the same on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void init()
    {
        m_boxes = std::make_unique<test::RecordingNotices>();
        m_clock = std::make_unique<test::SteppedClock>(at(14, 0, 30));
        test::seedSettings();
        m_form = std::make_unique<TForm10>();
        m_form->createLogWindows();
        m_peer1 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.1"));
        m_peer2 = std::make_unique<test::LoopbackClock>(QStringLiteral("127.0.0.2"));
        m_form->station(1)->socket()->setPort(m_peer1->port());
        m_form->station(2)->socket()->setPort(m_peer2->port());
        // The two connect buttons' handlers, called directly, and the wait below needs both
        // stations connected before any case runs.
        m_form->VrShadowButton1Click();
        m_form->VrShadowButton8Click();
        QTRY_VERIFY(m_form->station(1)->isConnected() && m_form->station(2)->isConnected());
        m_pick.clear();
        // Replaces showing the dialog: a file dialog gets m_pick selected and is accepted, an
        // empty m_pick rejects it, and any other dialog is accepted.
        m_form->logFileCommands()->runDialog = [this](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                if (m_pick.isEmpty())
                    return false;
                files->selectFile(m_pick);
            }
            return true;
        };
        // First ticks compare with nothing.
        m_form->Timer1Timer();
        m_form->Timer2Timer();
    }
    void cleanup()
    {
        m_form.reset();
        m_peer1.reset();
        m_peer2.reset();
        m_clock.reset();
        m_boxes.reset();
    }

    // The ninth button, after the others: each station's history in a window of its own, made
    // once; without the store it says so on the station's page.
    void historyOpensOneWindowPerStation()
    {
        auto &u = *m_form->ui();
        QCOMPARE(u.History->toolTip(), QStringLiteral("History"));
        // The History button must sit to the right of the export button.
        QVERIFY(u.History->geometry().left() > u.SpeedButton2->geometry().right());
        QVERIFY(!u.History->icon().isNull());
        u.History->click();
        // Without a log store no window is made, and the message line of the station's page says
        // so instead.
        QVERIFY(!m_form->historyWindow(1));
        QVERIFY(m_form->messageLine(1)->message().contains(QStringLiteral("log store")));

        m_form->keepLogs(path(QStringLiteral("talvent.db")));
        sample(1, 3, QStringLiteral("21,5"));
        u.History->click();
        HistoryWindow *first = m_form->historyWindow(1);
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->station(), 1);
        // Three sampled minutes at 21,5 give a summary count of 3 and a maximum of 21.5 once the
        // window has loaded.
        QTRY_COMPARE(first->view().summary.count, qint64(3));
        QCOMPARE(first->view().summary.tMax.value, 21.5);
        u.History->click();
        // A second click reuses the same window instead of making another.
        QCOMPARE(m_form->historyWindow(1), first);

        // Page index 1 is station 2, so History opens that station's window.
        u.PageControl1->setCurrentIndex(1);
        u.History->click();
        HistoryWindow *second = m_form->historyWindow(2);
        QVERIFY(second && second != first);
        QCOMPARE(second->station(), 2);
        QVERIFY(m_boxes->errors.isEmpty() && m_boxes->messages.isEmpty());
    }

    // The history's cap trims through the program's retention, and an open history window says
    // what went.
    void historyCapTrimsAndSaysSo()
    {
        m_form->keepLogs(path(QStringLiteral("talvent.db")));
        sample(1, 3, QStringLiteral("21,5"));
        m_form->ui()->History->click();
        HistoryWindow *window = m_form->historyWindow(1);
        QTRY_COMPARE(window->view().summary.count, qint64(3));
        // A cap of one day after two days have passed puts all three sampled minutes beyond it.
        WriteSetting(SettingsKey, settingnames::historyDays(), QStringLiteral("1"));
        m_clock->advance(2 * 86400);
        m_form->retention()->trimNow();
        QTRY_VERIFY2(
            window->message().startsWith(QStringLiteral("Removed 3 minutes logged before")),
            qPrintable(window->message()));
        QTRY_COMPARE(window->view().summary.count, qint64(0));
        QVERIFY(m_boxes->errors.isEmpty() && m_boxes->messages.isEmpty());
    }

    void newAlwaysWritesClockOne()
    {
        sample(1, 2, QStringLiteral("21,5"));
        sample(2, 3, QStringLiteral("18,0"));
        m_form->ui()->PageControl1->setCurrentIndex(1);
        m_pick = path(QStringLiteral("new.log"));
        // Even with station 2's page active, New writes station 1's table.
        m_form->NewClick();
        QVERIFY(m_boxes->errors.isEmpty());
        QCOMPARE(loaded(m_pick), m_form->station(1)->table());
        // New touches neither the table nor the cursor.
        QCOMPARE(m_form->station(1)->rowCursor(), 3);
    }

    void saveAsThenSaveOnTheOtherTab()
    {
        sample(1, 2, QStringLiteral("21,5"));
        sample(2, 3, QStringLiteral("18,0"));
        m_pick = path(QStringLiteral("one.log"));
        m_form->SaveAsClick();
        QCOMPARE(loaded(m_pick), m_form->station(1)->table());
        // Clock 2 has no file: its Save asks for one and never writes Clock 1's.
        m_form->ui()->PageControl1->setCurrentIndex(1);
        m_pick.clear();
        // Station 2 has no file yet and m_pick is empty, so its Save is cancelled and writes
        // nothing.
        m_form->SaveClick();
        QCOMPARE(loaded(path(QStringLiteral("one.log"))), m_form->station(1)->table());
        m_pick = path(QStringLiteral("two.log"));
        m_form->SaveClick();
        QCOMPARE(loaded(m_pick), m_form->station(2)->table());
        QCOMPARE(loaded(path(QStringLiteral("one.log"))), m_form->station(1)->table());
        QVERIFY(m_boxes->errors.isEmpty());
    }

    void saveWithoutANameAsksForOne()
    {
        const QStringList before = QDir(m_files.path()).entryList(QDir::Files);
        // No station has a file yet and m_pick is empty, so the asked-for name is cancelled and
        // the directory stays the same.
        m_form->SaveClick();
        QVERIFY(m_boxes->errors.isEmpty());
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Files), before);
    }

    void openThenSampleThenSave()
    {
        // A file of five samples from another day.
        LogTable five;
        for (int r = 1; r <= 5; ++r) {
            // Cells are addressed as column then row: date, time, temperature and humidity in
            // columns 0 to 3, rows 1 to 5.
            five.setCell(0, r, QStringLiteral("08.12.2021"));
            five.setCell(1, r, QStringLiteral("10:0%1:00").arg(r));
            five.setCell(2, r, QStringLiteral("19,%1").arg(r));
            five.setCell(3, r, QStringLiteral("50"));
            five.appendRow();
        }
        SaveToFile(five, path(QStringLiteral("five.log")));
        m_pick = path(QStringLiteral("remembered.log"));
        // Gives station 1 a file of its own, so the Open below must ask about unsaved rows.
        m_form->SaveAsClick();

        const LogTable remembered = loaded(m_pick);
        sample(1, 1, QStringLiteral("21,5"));
        m_pick = path(QStringLiteral("five.log"));
        m_form->OpenClick();
        QVERIFY(m_boxes->errors.isEmpty());
        // The minute logged since Save As was asked about (and discarded) first.
        QCOMPARE(m_boxes->questions.size(), 1);
        ClockStation *one = m_form->station(1);
        // Five loaded rows plus the header and one empty row make 7, with the cursor on row 6 and
        // the model showing 6 rows.
        QCOMPARE(one->table().rowCount(), 7);
        QCOMPARE(one->rowCursor(), 6);
        QCOMPARE(m_form->logWindow(1)->model()->rowCount(), 6);

        // Later samples follow the loaded rows.
        sample(1, 2, QStringLiteral("22,5"));
        QCOMPARE(one->table().cell(2, 5), QStringLiteral("19,5"));
        // New samples start on row 6, right after the last loaded one.
        QCOMPARE(one->table().cell(2, 6), QStringLiteral("22,5"));
        // Row 7 holds the third clock step, 14:00:30 plus 3 × 60 s, which is 14:03:30.
        QCOMPARE(one->table().cell(1, 7), QStringLiteral("14:03:30"));
        QCOMPARE(one->table().rowCount(), 9);

        // Save goes to the file the table was opened from.
        m_pick.clear();
        m_form->SaveClick();
        QCOMPARE(loaded(path(QStringLiteral("five.log"))), one->table());
        // The file named by Save As earlier is left as it was.
        QCOMPARE(loaded(path(QStringLiteral("remembered.log"))), remembered);
    }

    void openOfABadFileKeepsTheTable()
    {
        sample(2, 2, QStringLiteral("21,5"));
        const LogTable before = m_form->station(2)->table();
        QFile bad(path(QStringLiteral("bad.xls")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The content is not a log, so loading it must fail.
        bad.write("PK\x03\x04 not a log");
        bad.close();
        m_form->ui()->PageControl1->setCurrentIndex(1);
        m_pick = bad.fileName();
        m_form->OpenClick();
        QCOMPARE(m_boxes->errors,
                 QStringList{QStringLiteral("File contains no data or corrupt file ") +
                             bad.fileName() + u'.'});
        QCOMPARE(m_form->station(2)->table(), before);
        // The table and the cursor after its two sampled minutes stay as they were before the
        // failed open.
        QCOMPARE(m_form->station(2)->rowCursor(), 3);
    }

    void printTheActiveTable()
    {
        // The printed PDF is read back as text with pdftotext, so the case is skipped without it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        sample(2, 2, QStringLiteral("23,5"));
        m_form->ui()->PageControl1->setCurrentIndex(1);
        QPrinter *printer = m_form->logFileCommands()->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        // Sends the print job to a PDF file instead of a printer.
        printer->setOutputFileName(path(QStringLiteral("log.pdf")));
        m_form->PrintClick();
        QVERIFY(m_boxes->errors.isEmpty());
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {path(QStringLiteral("log.pdf")), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(page.contains(QStringLiteral("Temperature \u00B0C")), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("23,5")));
        // The page footer of a one-page printout.
        QVERIFY(page.contains(QStringLiteral("1/1")));
        // The print settings follow the active page, station 2.
        QCOMPARE(m_form->logFileCommands()->printSettingsStation(), 2);
    }

    void exportTheActiveTable()
    {
        sample(1, 2, QStringLiteral("23,5"));
        m_pick = path(QStringLiteral("log.xlsx"));
        // The export button's handler, which saves through the file dialog and takes m_pick as the
        // target.
        m_form->SpeedButton2Click();
        QVERIFY(m_boxes->errors.isEmpty());
        QVERIFY(QFileInfo(m_pick).size() > 0);
    }
};

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
