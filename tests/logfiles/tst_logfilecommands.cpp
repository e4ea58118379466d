#include "core/apperror.h"
#include "logfiles/logfilecommands.h"
#include "logfiles/logfileformat.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

using namespace talvent;

namespace
{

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

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    std::unique_ptr<QTemporaryDir> m_dir;
    LogTable m_clock1;
    LogTable m_clock2;
    std::unique_ptr<LogFileCommands> m_commands;
    int m_active = 1;
    // The answers the person would give, one per dialog, and the dialogs that were run.
    std::deque<std::function<bool(QDialog *)>> m_answers;
    QStringList m_dialogsRun;
    QList<int> m_replaced;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    static std::function<bool(QDialog *)> choose(const QString &file)
    {
        return [file](QDialog *dialog) {
            static_cast<QFileDialog *>(dialog)->selectFile(file);
            return true;
        };
    }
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
        m_clock1 = stationTable(QStringLiteral("one"), 3);
        m_clock2 = stationTable(QStringLiteral("two"), 5);
        m_active = 1;
        m_answers.clear();
        m_dialogsRun.clear();
        m_replaced.clear();
        m_commands = std::make_unique<LogFileCommands>(nullptr, &m_clock1, &m_clock2);
        m_commands->activeStation = [this] { return m_active; };
        m_commands->tableReplaced = [this](int station) { m_replaced << station; };
        m_commands->runDialog = [this](QDialog *dialog) {
            m_dialogsRun << dialog->objectName();
            if (m_answers.empty())
                return false;
            const auto answer = m_answers.front();
            m_answers.pop_front();
            return answer(dialog);
        };
        m_commands->printer()->setOutputFormat(QPrinter::PdfFormat);
        m_commands->printer()->setOutputFileName(path(QStringLiteral("print.pdf")));
    }
    void cleanup() { m_commands.reset(); }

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

    void theWindowOwnsCommandsAndDialogs()
    {
        auto *window = new QWidget;
        auto *commands = new LogFileCommands(window, &m_clock1, &m_clock2);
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

    void newAlwaysWritesClock1()
    {
        m_active = 2;
        const QString file = path(QStringLiteral("new.log"));
        m_answers.push_back(choose(file));
        m_commands->NewClick();
        QCOMPARE(m_dialogsRun, QStringList{"SaveDialog1"});
        QCOMPARE(readBytes(file), encodeLogFile(m_clock1));
        QCOMPARE(m_commands->rememberedFileName(), file);
    }

    void saveGoesToTheNameChosenLast()
    {
        const QString file = path(QStringLiteral("shared.log"));
        m_answers.push_back(choose(file));
        m_commands->SaveAsClick();
        QCOMPARE(readBytes(file), encodeLogFile(m_clock1));

        m_active = 2;
        m_commands->SaveClick();
        QCOMPARE(m_dialogsRun, QStringList{"SaveDialog1"}); // Save shows no dialog
        QCOMPARE(readBytes(file), encodeLogFile(m_clock2));
    }

    void openThenSaveWritesTheRememberedFile()
    {
        const QString remembered = path(QStringLiteral("remembered.log"));
        m_answers.push_back(choose(remembered));
        m_commands->SaveAsClick();
        const QString opened = path(QStringLiteral("opened.log"));
        SaveToFile(m_clock2, opened);
        const QByteArray openedBytes = readBytes(opened);

        m_answers.push_back(choose(opened));
        m_commands->OpenClick();
        QCOMPARE(m_clock1, m_clock2);
        QCOMPARE(m_replaced, QList<int>{1});

        m_clock1.setCell(1, 1, QStringLiteral("changed"));
        m_commands->SaveClick();
        QCOMPARE(readBytes(remembered), encodeLogFile(m_clock1));
        QCOMPARE(readBytes(opened), openedBytes);
    }

    void openLoadsIntoTheActiveStationAndStaysLive()
    {
        m_active = 2;
        const QString file = path(QStringLiteral("long.log"));
        const LogTable long1 = stationTable(QStringLiteral("long"), 3000);
        SaveToFile(long1, file);
        int calls = 0;
        m_commands->keepAlive = [&calls] { ++calls; };
        const LogTable clock1 = m_clock1;
        m_answers.push_back(choose(file));
        m_commands->OpenClick();
        QCOMPARE(m_clock2, long1);
        QCOMPARE(m_clock1, clock1);
        QCOMPARE(m_replaced, QList<int>{2});
        QVERIFY(calls > 0);
    }

    void openOfANonLogChangesNothing()
    {
        const QString file = path(QStringLiteral("book.xls"));
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("PK\x03\x04 not a log");
        bad.close();
        const LogTable before = m_clock1;
        m_answers.push_back(choose(file));
        try {
            m_commands->OpenClick();
            QFAIL("opened");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("File contains no data or corrupt file ") + file);
        }
        QCOMPARE(m_clock1, before);
        QVERIFY(m_replaced.isEmpty());
    }

    void saveBeforeAnyNameFails()
    {
        try {
            m_commands->SaveClick();
            QFAIL("saved");
        } catch (const AppError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Cannot create file \"\". No such file or directory"));
        }
        QVERIFY(QDir(m_dir->path()).isEmpty());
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
    void cancelDoesNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        m_active = 2;
        const LogTable clock1 = m_clock1;
        const LogTable clock2 = m_clock2;
        // The person picks a file, or edits a setting, and then cancels.
        m_answers.push_back([this](QDialog *d) {
            if (auto *files = qobject_cast<QFileDialog *>(d))
                files->selectFile(path(QStringLiteral("picked.log")));
            if (auto *edit = d->findChild<QLineEdit *>(QStringLiteral("PageNumSep")))
                edit->setText(QStringLiteral("edited"));
            return false;
        });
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
        QCOMPARE(m_clock1, clock1);
        QCOMPARE(m_clock2, clock2);
        QVERIFY(m_replaced.isEmpty());
        QCOMPARE(m_commands->rememberedFileName(), QString());
        QCOMPARE(m_commands->printSettingsStation(), 1);
        QCOMPARE(m_commands->printSettings(1), PrintSettings());
        QCOMPARE(m_commands->printSettings(2), PrintSettings());
    }

    void printBindsTheSettingsDialog()
    {
        m_active = 2;
        m_commands->printSettings(2).pageNumSep = QStringLiteral(" of ");
        m_answers.push_back(accept());
        m_commands->PrintClick();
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

    void exportWritesTheActiveTable()
    {
        m_active = 2;
        const QString file = path(QStringLiteral("book.xlsx"));
        m_answers.push_back(choose(file));
        m_commands->SpeedButton2Click();
        const QString strings =
            run(QStringLiteral("unzip"),
                {QStringLiteral("-p"), file, QStringLiteral("xl/sharedStrings.xml")});
        QVERIFY2(strings.contains(QStringLiteral(">two<")) &&
                     !strings.contains(QStringLiteral(">one<")),
                 qPrintable(strings));
    }
};

QTEST_MAIN(TestLogFileCommands)
#include "tst_logfilecommands.moc"
