/*
 * Drives SerialProvisioning end to end against a pseudo-terminal pair: the send button writes the
 * network message twice and closes the port, received bytes open the port until Timer5 closes it,
 * and the setup dialog and settings store are exercised with their real widgets and files. A Box
 * builds the window, the three line edits and the provisioning object the way the main window
 * holds them. XDG_CONFIG_HOME points at a temporary folder so QSettings writes there, and init
 * removes the store file before every test. Notices go to a RecordingSink, letting tests check
 * which error boxes were shown without any appearing.
 */
#include "ptypair.h"

#include "core/apperror.h"
#include "core/notices.h"
#include "provisioning/comport.h"
#include "provisioning/provisionnetwork.h"
#include "provisioning/serialprovisioning.h"
#include "provisioning/serialsetupdialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>

using namespace talvent;

// Lets SerialSettings be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(talvent::SerialSettings)

namespace
{

// Runs the step and returns the AppError message it throws, or an empty string if it finishes;
// other exception types are not caught.
template <typename F> QString errorOf(F &&step)
{
    try {
        step();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

// Returns the combo's item texts in list order, for comparing whole lists at once.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Every notice kind, whatever its title, lands in the one errors list as its text, so a test only
// checks the texts and their count.
class RecordingSink : public NoticeSink
{
public:
    QStringList errors;
    void message(const QString &text) override { errors << text; }
    void information(const QString &, const QString &text) override { errors << text; }
    void error(const QString &, const QString &text) override { errors << text; }
};

// The provisioning box as the main window holds it.
struct Box {
    // Declared first so it exists before the children parented to it and is destroyed last,
    // deleting the line edits it owns.
    QWidget window;
    QLineEdit *ssid = new QLineEdit(&window);
    QLineEdit *deviceId = new QLineEdit(QStringLiteral("Dravik"), &window);
    QLineEdit *passPhrase = new QLineEdit(&window);
    // Declared after the line edits so their pointers are already set when SerialProvisioning is
    // built.
    SerialProvisioning provisioning{&window, ssid, deviceId, passPhrase};

    // Read-modify-write, so only the port name changes and the rest of the settings stay.
    void usePort(const QString &port)
    {
        SerialSettings s = provisioning.ComPort1->settings();
        s.port = port;
        provisioning.ComPort1->setSettings(s);
    }
};

} // namespace

class TestSerialProvisioning : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;
    RecordingSink m_sink;

    QString storeFile() const
    {
        // QSettings in native format, user scope, organisation "Software" and application "Dravik
        // baud" resolves to this file under XDG_CONFIG_HOME.
        return m_config.filePath(QStringLiteral("Software/Dravik baud.conf"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before any Box or QSettings is created, so every store read or write lands in the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // Reset to null after the last test so nothing is left pointing at this object's sink.
        setNoticeSink(&m_sink);
    }
    void cleanupTestCase() { setNoticeSink(nullptr); }
    void init()
    {
        // Each test starts with no stored settings, so loadSettings sees a first start unless the
        // test writes the file.
        QFile::remove(storeFile());
        m_sink.errors.clear();
    }

    void saveSettingsSendsTheMessageTwice()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Box box;
        box.ssid->setText(QStringLiteral("Home"));
        box.passPhrase->setText(QStringLiteral("x"));
        box.usePort(pty.slavePath());

        box.provisioning.VrShadowButton4Click();

        const QByteArray line("#Home|Dravik|x\r");
        // Two copies of the 15-byte message ("#Home|Dravik|x\r" is 4 + 1 + 10), waited for because
        // the pty delivers asynchronously.
        QTRY_COMPARE(pty.received().size(), 30);
        QCOMPARE(pty.received(), line + line);
        // The port is closed again once both copies are written.
        QVERIFY(!box.provisioning.ComPort1->isOpen());
    }

    // Opening raises DTR and RTS, which resets some modules: both are low before the message.
    void saveSettingsLowersTheControlLinesFirst()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Box box;
        box.usePort(pty.slavePath());
        QStringList calls;
        ComPort *port = box.provisioning.ComPort1;
        // setControlLine is a replaceable callable; the wrapper logs each call with the bytes
        // already received, then forwards to the real one so the line still changes.
        const auto real = port->setControlLine;
        port->setControlLine = [&](SerialDevice &device, ControlLine line, bool high) {
            calls << QStringLiteral("%1 %2 after %3 bytes")
                         .arg(line == ControlLine::Dtr ? "DTR" : "RTS", high ? "high" : "low")
                         .arg(pty.received().size());
            return real(device, line, high);
        };

        box.provisioning.VrShadowButton4Click();

        QTRY_COMPARE(pty.received(), QByteArray("#|Dravik|\r#|Dravik|\r"));
        // Only two low calls are expected: no line is raised at any point in the send.
        QCOMPARE(calls, (QStringList{"DTR low after 0 bytes", "RTS low after 0 bytes"}));
        QVERIFY(m_sink.errors.isEmpty());
    }

    void saveSettingsOnOpenPortKeepsUsingIt()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Box box;
        box.usePort(pty.slavePath());
        // Opening beforehand checks that the send reuses the open port instead of failing on a
        // second open, and still closes it after.
        box.provisioning.ComPort1->open();

        box.provisioning.VrShadowButton4Click();

        QTRY_COMPARE(pty.received(), QByteArray("#|Dravik|\r#|Dravik|\r"));
        QVERIFY(!box.provisioning.ComPort1->isOpen());
    }

    void saveSettingsBeforeAPortIsChosen()
    {
        // A first start: nothing stored, so the port has no name.
        Box box;
        box.provisioning.loadSettings();
        QCOMPARE(box.provisioning.ComPort1->settings().port, QString());
        // With an empty port name the open fails and the error carries ENOENT; it is thrown out of
        // the click handler rather than sent to the sink.
        QCOMPARE(errorOf([&] { box.provisioning.VrShadowButton4Click(); }),
                 QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT));
        QVERIFY(!box.provisioning.ComPort1->isOpen());
    }

    void receivedBytesOpenBrieflyThenClose()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Box box;
        box.usePort(pty.slavePath());
        ComPort *port = box.provisioning.ComPort1;
        QTimer *timer = box.provisioning.Timer5;
        // Timer5 ticks every 100 ms and stays idle until a byte arrives.
        QCOMPARE(timer->interval(), 100);
        QVERIFY(!timer->isActive());

        QSignalSpy rx(port, &ComPort::rxChar);
        port->open();
        QVERIFY(pty.send(QByteArrayLiteral("OK\r\n")));
        // A received byte starts Timer5, and its tick closes the port and stops the timer.
        QVERIFY(rx.wait());
        QVERIFY(timer->isActive());
        QTRY_VERIFY(!port->isOpen());
        QVERIFY(!timer->isActive());
        QVERIFY(m_sink.errors.isEmpty());
    }

    void rxCharOpensTheClosedPortUntilTimer5()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Box box;
        box.usePort(pty.slavePath());

        // Called directly on a closed port, the handler opens it and starts Timer5 the same way.
        box.provisioning.ComPort1RxChar();
        QVERIFY(box.provisioning.ComPort1->isOpen());
        QVERIFY(box.provisioning.Timer5->isActive());
        QTRY_VERIFY(!box.provisioning.ComPort1->isOpen());
        QVERIFY(!box.provisioning.Timer5->isActive());

        // Its tick on a closed port is nothing.
        box.provisioning.Timer5Timer();
        QVERIFY(!box.provisioning.ComPort1->isOpen());
    }

    void rxCharWithoutPortShowsTheError()
    {
        Box box;
        box.usePort(QString());
        // The port's own notification runs the handler through the error box.
        QMetaObject::invokeMethod(box.provisioning.ComPort1, "rxChar", Q_ARG(int, 1));
        // The open error reaches the sink exactly once, and since the open failed Timer5 is never
        // started.
        QCOMPARE(m_sink.errors, QStringList{QStringLiteral("Unable to open com port (Error: 2)")});
        QVERIFY(!box.provisioning.Timer5->isActive());
    }

    void dialogShowsTheSettings_data()
    {
        QTest::addColumn<SerialSettings>("current");
        QTest::addColumn<QStringList>("shown");
        SerialSettings design;
        QTest::newRow("design values")
            << design << QStringList{"COM1", "9600", "8", "1", "None", "None"};
        SerialSettings other;
        other.port = QStringLiteral("/dev/pts/99");
        other.customBaud = true;
        other.baudRate = 250000;
        other.dataBits = QSerialPort::Data5;
        other.stopBits = QSerialPort::OneAndHalfStop;
        other.parity = QSerialPort::SpaceParity;
        other.rts = RtsControl::Enable;
        QTest::newRow("custom everything")
            << other << QStringList{"/dev/pts/99", "Custom", "5", "1.5", "Space", "Custom"};
        SerialSettings software;
        software.port.clear();
        software.baudRate = 110;
        software.parity = QSerialPort::MarkParity;
        applyFlowControl(software, FlowControl::Software);
        // An empty port name is shown as empty text rather than replaced with a default.
        QTest::newRow("no port yet")
            << software << QStringList{"", "110", "8", "1", "Mark", "Software"};
    }
    void dialogShowsTheSettings()
    {
        QFETCH(SerialSettings, current);
        QFETCH(QStringList, shown);
        SerialSetupDialog dialog(current);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
        QCOMPARE(dialog.findChild<QGroupBox *>()->title(), QStringLiteral(" Settings "));

        const QStringList names{"portCombo",     "baudRateCombo", "dataBitsCombo",
                                "stopBitsCombo", "parityCombo",   "flowControlCombo"};
        const QStringList labels{"Port",      "Baud rate", "Data bits",
                                 "Stop bits", "Parity",    "Flow control"};
        // Each combo is found by object name and its caption by the label whose buddy it is.
        const QList<QLabel *> captions = dialog.findChildren<QLabel *>();
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto *combo = dialog.findChild<QComboBox *>(names.at(i));
            QVERIFY2(combo, qPrintable(names.at(i)));
            QCOMPARE(combo->currentText(), shown.at(i));
            const auto label = std::find_if(captions.cbegin(), captions.cend(),
                                            [&](QLabel *l) { return l->buddy() == combo; });
            QVERIFY(label != captions.cend());
            QCOMPARE((*label)->text(), labels.at(i));
        }
        // The first entry is "Custom", followed by the listed rates in ascending order.
        QCOMPARE(
            itemsOf(dialog.findChild<QComboBox *>("baudRateCombo")),
            (QStringList{"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                         "19200", "38400", "56000", "57600", "115200", "128000", "256000"}));
        QCOMPARE(itemsOf(dialog.findChild<QComboBox *>("dataBitsCombo")),
                 (QStringList{"5", "6", "7", "8"}));
        QCOMPARE(itemsOf(dialog.findChild<QComboBox *>("stopBitsCombo")),
                 (QStringList{"1", "1.5", "2"}));
        QCOMPARE(itemsOf(dialog.findChild<QComboBox *>("parityCombo")),
                 (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
        QCOMPARE(itemsOf(dialog.findChild<QComboBox *>("flowControlCombo")),
                 (QStringList{"Hardware", "Software", "None", "Custom"}));

        // The system's ports, sorted, with the one in use among them.
        const QStringList ports = itemsOf(dialog.findChild<QComboBox *>("portCombo"));
        QStringList sorted = ports;
        sorted.sort();
        QCOMPARE(ports, sorted);
        // The current port is listed even when it is not a system port, as with /dev/pts/99 or an
        // empty name.
        QVERIFY(ports.contains(current.port));
        for (const QString &system : SerialSetupDialog::systemPorts())
            QVERIFY(ports.contains(system));

        auto *ok = dialog.findChild<QPushButton *>("okButton");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QCOMPARE(dialog.findChild<QPushButton *>("cancelButton")->text(), QStringLiteral("Cancel"));

        // Untouched, OK gives back exactly what was there.
        QCOMPARE(dialog.chosenSettings(), current);
    }

    // A long device path keeps the dialog at its usual size; the open list shows the path whole
    // and the field's tooltip holds the full text it shows, typed or chosen.
    void dialogShowsALongPathWhole()
    {
        const QString path =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // A dialog with default settings gives the usual size to compare against.
        SerialSetupDialog usual{SerialSettings{}};
        usual.show();
        SerialSettings current;
        current.port = path;
        SerialSetupDialog dialog(current);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), usual.size());

        auto *combo = dialog.findChild<QComboBox *>("portCombo");
        // The edit field is narrower than the path's text, so the path is cut in the field while
        // the tooltip carries it whole.
        QVERIFY(combo->lineEdit()->width() < combo->fontMetrics().horizontalAdvance(path));
        QCOMPARE(combo->toolTip(), path);
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex item = list->model()->index(combo->findText(path), 0);
        QVERIFY(item.isValid());
        // The open list's viewport must be at least as wide as the path's item; the message gives
        // both widths on failure.
        QVERIFY2(list->viewport()->width() >= list->sizeHintForIndex(item).width(),
                 qPrintable(QStringLiteral("list %1 px, path %2 px")
                                .arg(list->viewport()->width())
                                .arg(list->sizeHintForIndex(item).width())));
        combo->hidePopup();

        // Typed text updates the tooltip and becomes the chosen port without a pick from the list.
        combo->setEditText(QStringLiteral("/dev/pts/7"));
        QCOMPARE(combo->toolTip(), QStringLiteral("/dev/pts/7"));
        QCOMPARE(dialog.chosenSettings().port, QStringLiteral("/dev/pts/7"));
    }

    void dialogCustomKeepsWhatItCannotShow()
    {
        SerialSettings current;
        current.baudRate = 31250;
        current.customBaud = true;
        current.rts = RtsControl::Enable;
        current.xonXoffIn = true;
        // 31250 is not a listed rate and RTS Enable with XON/XOFF in matches no named flow, so the
        // dialog can show them only as Custom.
        SerialSetupDialog dialog(current);
        dialog.findChild<QComboBox *>("parityCombo")->setCurrentText(QStringLiteral("Even"));
        const SerialSettings chosen = dialog.chosenSettings();
        // Changing only parity keeps the custom rate and raw flow fields as they were instead of
        // resetting them from the "Custom" texts.
        QCOMPARE(chosen.baudRate, 31250);
        QVERIFY(chosen.customBaud);
        QCOMPARE(chosen.rts, RtsControl::Enable);
        QVERIFY(chosen.xonXoffIn);
        QCOMPARE(chosen.parity, QSerialPort::EvenParity);
    }

    void serialSetupAppliesOnlyWhenAccepted_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void serialSetupAppliesOnlyWhenAccepted()
    {
        QFETCH(bool, accept);
        Box box;
        const SerialSettings before = box.provisioning.ComPort1->settings();
        // runDialog replaces the modal run: it changes the combos as a user would and returns
        // whether the dialog was accepted.
        box.provisioning.runDialog = [&](QDialog *dialog) {
            dialog->findChild<QComboBox *>("portCombo")
                ->setCurrentText(QStringLiteral("/dev/pts/42"));
            dialog->findChild<QComboBox *>("baudRateCombo")
                ->setCurrentText(QStringLiteral("115200"));
            dialog->findChild<QComboBox *>("flowControlCombo")
                ->setCurrentText(QStringLiteral("Hardware"));
            return accept;
        };
        box.provisioning.VrShadowButton3Click();
        SerialSettings expected = before;
        if (accept) {
            expected.port = QStringLiteral("/dev/pts/42");
            expected.baudRate = 115200;
            // The Hardware text applies the same fields as applyFlowControl with Hardware.
            applyFlowControl(expected, FlowControl::Hardware);
        }
        QCOMPARE(box.provisioning.ComPort1->settings(), expected);
        // Applying the dialog changes only the port's settings in memory; nothing is written to
        // the store.
        QVERIFY(!QFile::exists(storeFile()));
    }

    void chosenPortAndRateSurviveARestart()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings chosen;
        {
            // Scoped so this Box is destroyed before the restarted one is built, and only the
            // stored file links them.
            Box box;
            box.usePort(QStringLiteral("ttyUSB0"));
            box.provisioning.runDialog = [&](QDialog *dialog) {
                dialog->findChild<QComboBox *>("portCombo")->setCurrentText(pty.slavePath());
                dialog->findChild<QComboBox *>("baudRateCombo")
                    ->setCurrentText(QStringLiteral("115200"));
                return true;
            };
            box.provisioning.VrShadowButton3Click();
            chosen = box.provisioning.ComPort1->settings();
            box.provisioning.storeSettings();
        }

        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Settings are stored under a ComPort1 group, one key per field.
        QVERIFY(lines.contains("[ComPort1]"));
        for (const QByteArray &value :
             {QByteArray("Port=") + pty.slavePath().toLocal8Bit(), QByteArray("BaudRate=115200"),
              QByteArray("StopBits=1"), QByteArray("DataBits=8"), QByteArray("Parity=None"),
              QByteArray("FlowControl=None")})
            QVERIFY2(lines.contains(value), value.constData());
        // No CustomBaudRate key is written when customBaud is false.
        QVERIFY(std::none_of(lines.cbegin(), lines.cend(),
                             [](const QByteArray &l) { return l.startsWith("CustomBaudRate"); }));

        Box restarted;
        restarted.provisioning.loadSettings();
        QCOMPARE(restarted.provisioning.ComPort1->settings(), chosen);
        restarted.provisioning.ComPort1->open();
        // Opening the loaded port applies 115200 to the slave line, read back through its termios.
        const termios line = pty.slaveLine();
        QCOMPARE(::cfgetospeed(&line), speed_t(B115200));
        restarted.ssid->setText(QStringLiteral("Net"));
        restarted.provisioning.VrShadowButton4Click();
        QTRY_COMPARE(pty.received(), QByteArray("#Net|Dravik|\r#Net|Dravik|\r"));
    }

    void failedLoadChangesNothing()
    {
        {
            // Scoped so QSettings writes the values to the file when destroyed, before the Box
            // reads them.
            QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                            QStringLiteral("Software"), QStringLiteral("Dravik baud"));
            store.setValue(QStringLiteral("ComPort1/Port"), QStringLiteral("ttyUSB3"));
            // "Custom" is not accepted as a stored baud rate, so the load fails.
            store.setValue(QStringLiteral("ComPort1/BaudRate"), QStringLiteral("Custom"));
        }
        Box box;
        const SerialSettings before = box.provisioning.ComPort1->settings();
        QCOMPARE(errorOf([&] { box.provisioning.loadSettings(); }),
                 QStringLiteral("Failed to load settings"));
        // The failed load applies nothing, not even the readable port name.
        QCOMPARE(box.provisioning.ComPort1->settings(), before);
    }

    void failedStoreIsReported()
    {
        // A plain file named "Software" stands where the store's folder must be, so the store file
        // cannot be created.
        QDir(m_config.filePath(QStringLiteral("Software"))).removeRecursively();
        QFile blocker(m_config.filePath(QStringLiteral("Software")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Box box;
        QCOMPARE(errorOf([&] { box.provisioning.storeSettings(); }),
                 QStringLiteral("Failed to store settings"));
        // Removed so tests that run later can create the folder again.
        QVERIFY(blocker.remove());
    }
};

// A full QApplication is needed because the tests build and show widgets.
QTEST_MAIN(TestSerialProvisioning)
#include "tst_serialprovisioning.moc"
