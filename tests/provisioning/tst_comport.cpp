/*
 * Qt Test cases for ComPort: serial tests open the slave side of a PtyPair pseudo-terminal and
 * play the device on its master, while settings tests read and write an INI file inside a
 * temporary config directory. errorOf turns a thrown AppError into its message, so every case
 * compares the exact text, with an empty string meaning success. initTestCase must run first: it
 * points XDG_CONFIG_HOME at the temporary directory so that no QSettings object touches the real
 * user's files. Settings rows are written through QSettings into the group named by the ComPort's
 * object name, and ComPort then reads that group back.
 */
#include "../support/fullfilesystem.h"
#include "ptypair.h"

#include "core/apperror.h"
#include "provisioning/comport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <memory>
#include <optional>

using namespace talvent;

// Registering the type lets SerialSettings be a QTest data column and be taken out again by
// QFETCH.
Q_DECLARE_METATYPE(talvent::SerialSettings)

namespace talvent
{
// Readable failures for the settings compared below.
char *toString(const SerialSettings &s)
{
    // QCOMPARE on two SerialSettings calls this overload to print both sides when they differ; the
    // fields are laid out in one line so the differing field is easy to spot.
    const QString text =
        QStringLiteral("%1 %2%3 %4 %5 %6 rts%7 cts%8 xon%9%10")
            .arg(s.port)
            .arg(s.baudRate)
            .arg(s.customBaud ? QStringLiteral("(custom)") : QString())
            .arg(dataBitsText(s.dataBits), stopBitsText(s.stopBits), parityText(s.parity))
            .arg(static_cast<int>(s.rts))
            .arg(int(s.ctsOutFlow))
            .arg(int(s.xonXoffOut))
            .arg(int(s.xonXoffIn));
    // QTest frees the returned text with delete[], so the string is copied with qstrdup rather
    // than returned from the temporary QByteArray.
    return qstrdup(text.toUtf8().constData());
}
} // namespace talvent

namespace
{

// Registry-style location that ComPort maps to a file; storeWhere shows it lands in
// Software/<name>.conf under the config home.
const QString kPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\Dravik baud");

// Runs the step and returns the AppError message, or an empty string when the step returns
// normally; any other exception escapes and fails the test.
template <typename F> QString errorOf(F &&step)
{
    try {
        step();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

// The settings of a port other than the design values in every field.
SerialSettings unusual()
{
    // Used as the starting point in load and store tests: because no field has its default value,
    // a field that loadSettings left untouched shows up in the comparison, and failed loads can be
    // checked to leave it exactly as it was.
    SerialSettings s;
    s.port = QStringLiteral("before");
    s.baudRate = 4800;
    s.dataBits = QSerialPort::Data7;
    s.stopBits = QSerialPort::TwoStop;
    s.parity = QSerialPort::EvenParity;
    applyFlowControl(s, FlowControl::Hardware);
    return s;
}

} // namespace

// Test slots run in declaration order within one process and share the config directory and the
// ComPort1 group, so each settings test first resets what it reads.
class TestComPort : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;

    // The group the port's settings live in, written the way the settings file holds them.
    static void writeStored(const QVariantMap &values)
    {
        // Native format in user scope, with organization Software, resolves on this platform to
        // Software/<name>.conf under XDG_CONFIG_HOME, which is the file ComPort uses for kPath.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Software"),
                        QStringLiteral("Dravik baud"));
        // The group is removed first so that keys from an earlier data row cannot leak into this
        // one.
        store.remove(QStringLiteral("ComPort1"));
        store.beginGroup(QStringLiteral("ComPort1"));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setValue(it.key(), it.value());
        store.endGroup();
        // The values are flushed to disk before ComPort opens its own QSettings on the same file.
        store.sync();
    }

    // Resolves a path relative to the temporary config home, for reading the stored file directly.
    QString configFile(const QString &relative) const { return m_config.filePath(relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // This must happen before any QSettings object exists, because QSettings looks up its user
        // paths on first use and keeps them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void openFailure_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("error");
        // Every name that does not exist fails with ENOENT, including an empty name, a bare name
        // that gets no /dev match and a Windows-style name.
        const QString missing = QStringLiteral("Unable to open com port (Error: %1)").arg(ENOENT);
        QTest::newRow("empty name") << "" << missing;
        QTest::newRow("no such path") << "/dev/talvent-no-such-port" << missing;
        QTest::newRow("bare name under /dev") << "talvent-no-such-port" << missing;
        QTest::newRow("a Windows name") << "COM1" << missing;
        // A regular file does exist, but terminal calls on it fail, so this row expects ENOTTY
        // rather than ENOENT.
        QTest::newRow("not a serial device")
            << "<file>" << QStringLiteral("Unable to open com port (Error: %1)").arg(ENOTTY);
    }
    void openFailure()
    {
        QFETCH(QString, port);
        QFETCH(QString, error);
        // The temporary file lives until the end of the test, so its path exists while open()
        // runs.
        QTemporaryFile plainFile;
        if (port == QLatin1String("<file>")) {
            QVERIFY(plainFile.open());
            port = plainFile.fileName();
        }
        ComPort com;
        SerialSettings s;
        s.port = port;
        com.setSettings(s);
        QCOMPARE(errorOf([&] { com.open(); }), error);
        // A failed open must leave the port closed, not half open.
        QVERIFY(!com.isOpen());
    }

    // The serial port side is a library loaded when a port is first opened or listed; one that
    // cannot be loaded gives its reason instead of entry points.
    void serialLibraryLoads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loads");
        // The path comes from a build definition naming the module that was just built.
        QTest::newRow("built one") << QStringLiteral(TALVENT_SERIAL_MODULE) << true;
        QTest::newRow("missing file")
            << QStringLiteral("/nonexistent/libtalvent_serial.so") << false;
    }
    void serialLibraryLoads()
    {
        QFETCH(QString, file);
        QFETCH(bool, loads);
        QString failure;
        const SerialApi *api = loadSerialApi(file, &failure);
        QCOMPARE(api != nullptr, loads);
        // Success and a failure text are exclusive: null comes with a reason, a valid API with an
        // empty one.
        QCOMPARE(failure.isEmpty(), loads);
        if (!api) {
            // The reason has to name the file that could not be loaded.
            QVERIFY2(failure.contains(QStringLiteral("/nonexistent/libtalvent_serial.so")),
                     qPrintable(failure));
            return;
        }
        // The device is owned by the unique_ptr; it reports DeviceNotFoundError for a missing port
        // just as QSerialPort would.
        const std::unique_ptr<SerialDevice> device(api->createDevice(64));
        QVERIFY(!device->isOpen());
        device->setPortName(QStringLiteral("/dev/talvent-no-such-port"));
        QVERIFY(!device->open(QIODevice::ReadWrite));
        QCOMPARE(device->error(), QSerialPort::DeviceNotFoundError);
    }

    void openBusyPort()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        ComPort first;
        first.setSettings(s);
        first.open();
        ComPort second;
        second.setSettings(s);
        // The first holder has the line exclusively, so a second open of the same path is refused
        // with EBUSY.
        QCOMPARE(errorOf([&] { second.open(); }),
                 QStringLiteral("Unable to open com port (Error: %1)").arg(EBUSY));
        // Open again is nothing; the holder keeps working.
        first.open();
        QVERIFY(first.isOpen());
        // Closing releases the exclusive hold, which is why the second port can then open.
        first.close();
        second.open();
        QVERIFY(second.isOpen());
    }

    void rejectedSettingClosesAgain()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        s.customBaud = true;
        // A negative custom rate is rejected only when settings are applied after the device
        // opens; the expected EINVAL and closed state show the port is closed again rather than
        // left open unconfigured.
        s.baudRate = -5;
        ComPort com;
        com.setSettings(s);
        QCOMPARE(errorOf([&] { com.open(); }),
                 QStringLiteral("Unable to apply com port settings (Error: %1)").arg(EINVAL));
        QVERIFY(!com.isOpen());
    }

    void writeAndReceive()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        ComPort com;
        com.setSettings(s);
        // The spy is attached before open so no early rxChar emission is missed.
        QSignalSpy rx(&com, &ComPort::rxChar);
        com.open();
        com.write(QByteArrayLiteral("ping\r"));
        // QTRY_COMPARE polls for a while; each call of received() drains the non-blocking master
        // and adds to what was already read.
        QTRY_COMPARE(pty.received(), QByteArrayLiteral("ping\r"));

        QVERIFY(pty.send(QByteArrayLiteral("abc")));
        QTRY_VERIFY(!rx.isEmpty());
        // After three bytes come in, the latest rxChar must carry 3.
        QTRY_COMPARE(rx.last().at(0).toInt(), 3);

        com.close();
        // A second close on a closed port is accepted and changes nothing.
        com.close();
        QVERIFY(!com.isOpen());
    }

    void writeStalledKeepsPortOpen()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        s.customBaud = true;
        s.baudRate = 4000000;
        ComPort com;
        com.setSettings(s);
        com.open();
        // The master reads nothing, so the line stops taking bytes long before this is out.
        const QString error = errorOf([&] { com.write(QByteArray(64 * 1024, 'x')); });
        QCOMPARE(error, QStringLiteral("Write to com port timed out"));
        QVERIFY(com.isOpen());
        // What the line did not take is dropped, not sent before the next message.
        pty.received();
        QCOMPARE(errorOf([&] { com.write(QByteArrayLiteral("next\r")); }), QString());
        QTRY_VERIFY(pty.received().endsWith("next\r"));
        // Together with the tail check, a total below 64 KiB shows that the untaken rest of the
        // big write was discarded.
        QVERIFY(pty.received().size() < 64 * 1024);
    }

    void hangUpClosesPort()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        ComPort com;
        com.setSettings(s);
        com.open();
        // The slave is dropped before the master so that closing the master really hangs up the
        // line.
        pty.closeSlave();
        pty.closeMaster();
        // Only the presence of an error is checked; the write fails because the other end is gone.
        QVERIFY(!errorOf([&] { com.write(QByteArrayLiteral("#a|Dravik|b\r")); }).isEmpty());
        QVERIFY(!com.isOpen());

        // A hang-up between writes closes the port by itself.
        PtyPair second;
        // The same ComPort object is reused; with no write this time, the port has to notice the
        // hang-up by itself, which QTRY_VERIFY waits for.
        s.port = second.slavePath();
        com.setSettings(s);
        com.open();
        second.closeSlave();
        second.closeMaster();
        QTRY_VERIFY(!com.isOpen());
    }

    void settingsOfOpenPortApplyAtOnce()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        ComPort com;
        com.setSettings(s);
        com.open();
        s.baudRate = 115200;
        // New settings on an open port are applied to the device at once, without a close and
        // reopen.
        com.setSettings(s);
        QVERIFY(com.isOpen());
        const termios line = pty.slaveLine();
        // The slave's own termios shows the new output speed, B115200, so the setting reached the
        // line itself.
        QCOMPARE(::cfgetospeed(&line), speed_t(B115200));
    }

    // Opening raises DTR and RTS; before anything is written they are set as the settings say,
    // and again when an open port takes new settings.
    void controlLinesFollowTheSettings_data()
    {
        QTest::addColumn<SerialSettings>("settings");
        QTest::addColumn<QStringList>("lines");
        const SerialSettings none;
        // Default settings drive both lines low; each row lists the calls made during open, in
        // order.
        QTest::newRow("both disabled") << none << QStringList{"DTR low", "RTS low"};
        SerialSettings enabled;
        enabled.dtr = DtrControl::Enable;
        enabled.rts = RtsControl::Enable;
        QTest::newRow("both enabled") << enabled << QStringList{"DTR high", "RTS high"};
        SerialSettings software;
        applyFlowControl(software, FlowControl::Software);
        QTest::newRow("software flow control") << software << QStringList{"DTR low", "RTS low"};
        SerialSettings hardware;
        applyFlowControl(hardware, FlowControl::Hardware);
        // With hardware flow control, RTS belongs to the flow control, so open makes no RTS call
        // at all.
        QTest::newRow("hardware flow control owns RTS") << hardware << QStringList{"DTR low"};
        SerialSettings ctsOnly;
        ctsOnly.rts = RtsControl::Enable;
        ctsOnly.ctsOutFlow = true;
        // CTS output flow on its own is enough to leave RTS alone, even with RTS set to Enable.
        QTest::newRow("CTS flow alone owns RTS too") << ctsOnly << QStringList{"DTR low"};
    }
    void controlLinesFollowTheSettings()
    {
        QFETCH(SerialSettings, settings);
        QFETCH(QStringList, lines);
        PtyPair pty;
        QVERIFY(pty.isValid());
        settings.port = pty.slavePath();
        ComPort com;
        com.setSettings(settings);
        QStringList calls;
        // The real hook is kept and wrapped: each call is recorded, then forwarded so the device
        // still gets it.
        const auto real = com.setControlLine;
        com.setControlLine = [&](SerialDevice &port, ControlLine line, bool high) {
            calls << QStringLiteral("%1 %2").arg(line == ControlLine::Dtr ? "DTR" : "RTS",
                                                 high ? "high" : "low");
            return real(port, line, high);
        };
        com.open();
        QCOMPARE(calls, lines);
        // The pseudo-terminal has no modem lines; the message goes out all the same.
        com.write(QByteArrayLiteral("ping\r"));
        QTRY_COMPARE(pty.received(), QByteArrayLiteral("ping\r"));
        // Writing made no further control-line calls.
        QCOMPARE(calls, lines);

        calls.clear();
        settings.dtr = DtrControl::Enable;
        com.setSettings(settings);
        QVERIFY(com.isOpen());
        QCOMPARE(calls.value(0), QStringLiteral("DTR high"));
        // Taking new settings replays the same sequence, with DTR now first and high.
        QCOMPARE(calls.size(), lines.size());
    }

    void controlLineRefused_data()
    {
        QTest::addColumn<QSerialPort::SerialPortError>("answer");
        QTest::addColumn<QString>("error");
        // A device without modem lines is tolerated: open succeeds with no error.
        QTest::newRow("device without modem lines")
            << QSerialPort::UnsupportedOperationError << QString();
        // Any other refusal fails the open with EIO.
        QTest::newRow("device gone")
            << QSerialPort::ResourceError
            << QStringLiteral("Unable to apply com port settings (Error: %1)").arg(EIO);
    }
    void controlLineRefused()
    {
        QFETCH(QSerialPort::SerialPortError, answer);
        QFETCH(QString, error);
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialSettings s;
        s.port = pty.slavePath();
        ComPort com;
        com.setSettings(s);
        // The hook is replaced outright, so the device is never touched and only the returned code
        // matters.
        com.setControlLine = [&](SerialDevice &, ControlLine, bool) { return answer; };
        QCOMPARE(errorOf([&] { com.open(); }), error);
        // The port is open exactly when no error was reported.
        QCOMPARE(com.isOpen(), error.isEmpty());
        if (!com.isOpen())
            return;
        com.write(QByteArrayLiteral("ping\r"));
        QTRY_COMPARE(pty.received(), QByteArrayLiteral("ping\r"));
    }

    void load_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<SerialSettings>("expected");

        // Nothing stored resets port and framing to 9600 8N1 with no port, but leaves the
        // flow-control fields from unusual().
        SerialSettings fallBack = unusual();
        fallBack.port.clear();
        fallBack.baudRate = 9600;
        fallBack.dataBits = QSerialPort::Data8;
        fallBack.stopBits = QSerialPort::OneStop;
        fallBack.parity = QSerialPort::NoParity;
        QTest::newRow("nothing stored: fall-backs, flow control kept")
            << QVariantMap{} << true << fallBack;

        SerialSettings full;
        full.port = QStringLiteral("ttyUSB1");
        full.baudRate = 115200;
        full.dataBits = QSerialPort::Data5;
        full.stopBits = QSerialPort::OneAndHalfStop;
        full.parity = QSerialPort::MarkParity;
        applyFlowControl(full, FlowControl::None);
        QTest::newRow("every value")
            << QVariantMap{{"Port", "ttyUSB1"}, {"BaudRate", "115200"}, {"DataBits", "5"},
                           {"StopBits", "1.5"}, {"Parity", "Mark"},     {"FlowControl", "None"}}
            << true << full;

        SerialSettings cased = unusual();
        cased.port = QStringLiteral("/dev/ttyACM0");
        cased.customBaud = true;
        cased.baudRate = 250000;
        cased.dataBits = QSerialPort::Data8;
        cased.stopBits = QSerialPort::OneStop;
        cased.parity = QSerialPort::OddParity;
        applyFlowControl(cased, FlowControl::Software);
        // Keys are matched case-insensitively; "CUSTOM" reads the rate from CustomBaudRate, here
        // stored as a number.
        QTest::newRow("texts in any letter case") << QVariantMap{{"Port", "/dev/ttyACM0"},
                                                                 {"BaudRate", "CUSTOM"},
                                                                 {"CustomBaudRate", 250000},
                                                                 {"Parity", "odd"},
                                                                 {"FlowControl", "software"}}
                                                  << true << cased;

        // Each unknown text falls back on its own while the port is still taken as given.
        SerialSettings unknown = fallBack;
        unknown.port = QStringLiteral("COM3");
        QTest::newRow("unknown texts fall back")
            << QVariantMap{{"Port", "COM3"},  {"BaudRate", "fast"}, {"DataBits", "9"},
                           {"StopBits", "3"}, {"Parity", "weird"},  {"FlowControl", "auto"}}
            << true << unknown;

        // With a listed rate such as 300, CustomBaudRate is never read, so its bad value does no
        // harm.
        SerialSettings listed = fallBack;
        listed.port = QStringLiteral("p");
        listed.baudRate = 300;
        QTest::newRow("custom rate unread without Custom")
            << QVariantMap{{"Port", "p"}, {"BaudRate", "300"}, {"CustomBaudRate", "fast"}} << true
            << listed;

        // Every row below fails the whole load: the error is reported and all fields, the port
        // included, stay as unusual() set them.
        const SerialSettings unchanged = unusual();
        QTest::newRow("Custom without CustomBaudRate")
            << QVariantMap{{"Port", "p"}, {"BaudRate", "Custom"}} << false << unchanged;
        QTest::newRow("CustomBaudRate not a number")
            << QVariantMap{{"BaudRate", "Custom"}, {"CustomBaudRate", "fast"}} << false
            << unchanged;
        // 4294967296 is 2^32, one more than a 32-bit unsigned value can hold.
        QTest::newRow("CustomBaudRate beyond 32 bits")
            << QVariantMap{{"BaudRate", "Custom"}, {"CustomBaudRate", "4294967296"}} << false
            << unchanged;
        QTest::newRow("BaudRate not a text")
            << QVariantMap{{"BaudRate", QStringList{"9600", "19200"}}} << false << unchanged;
        // A byte array is not accepted where text is expected.
        QTest::newRow("Port not a text")
            << QVariantMap{{"Port", QByteArray("\x01\x02", 2)}} << false << unchanged;
    }
    void load()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, loads);
        QFETCH(SerialSettings, expected);
        writeStored(stored);
        ComPort com;
        // The object name picks the settings group, which is why it matches what writeStored
        // wrote.
        com.setObjectName(QStringLiteral("ComPort1"));
        com.setSettings(unusual());
        const QString error = errorOf([&] { com.loadSettings(kPath); });
        QCOMPARE(error, loads ? QString() : QStringLiteral("Failed to load settings"));
        QCOMPARE(com.settings(), expected);
    }

    void storeAndLoadBack_data()
    {
        QTest::addColumn<SerialSettings>("settings");
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<QVariant>("customBaudRate");
        SerialSettings design;
        // Listed rates are stored as their text, with no CustomBaudRate key.
        QTest::newRow("design values") << design << "9600" << QVariant();
        SerialSettings custom = unusual();
        custom.customBaud = true;
        custom.baudRate = 250000;
        QTest::newRow("custom rate") << custom << "Custom" << QVariant(QStringLiteral("250000"));
        SerialSettings offList = unusual();
        // 31250 is not a listed rate, so it is stored as Custom even though customBaud is false.
        offList.baudRate = 31250;
        QTest::newRow("rate not listed")
            << offList << "Custom" << QVariant(QStringLiteral("31250"));
    }
    void storeAndLoadBack()
    {
        QFETCH(SerialSettings, settings);
        QFETCH(QString, baudRate);
        QFETCH(QVariant, customBaudRate);
        // A custom rate stored before must not linger once a listed rate is stored.
        writeStored({{"BaudRate", "Custom"}, {"CustomBaudRate", 1234}});
        ComPort com;
        com.setObjectName(QStringLiteral("ComPort1"));
        com.setSettings(settings);
        com.storeSettings(kPath);

        // The INI file is read directly so the exact stored keys can be checked, not just the
        // round trip.
        QSettings file(configFile(QStringLiteral("Software/Dravik baud.conf")),
                       QSettings::IniFormat);
        file.beginGroup(QStringLiteral("ComPort1"));
        QCOMPARE(file.value("BaudRate").toString(), baudRate);
        // An invalid QVariant means the key is absent, so the stale custom rate written above was
        // removed.
        QCOMPARE(file.value("CustomBaudRate"), customBaudRate);
        QCOMPARE(file.value("Port").toString(), settings.port);

        ComPort fresh;
        fresh.setObjectName(QStringLiteral("ComPort1"));
        fresh.loadSettings(kPath);
        SerialSettings expected = settings;
        // Rows stored as Custom come back with customBaud set; for "rate not listed" it changes
        // from false to true.
        expected.customBaud = baudRate == QLatin1String("Custom");
        QCOMPARE(fresh.settings(), expected);
    }

    // Storing what is already stored leaves the file as it is (a comment line survives); any
    // difference, the removal of a stale custom rate included, rewrites it.
    void storeRewritesOnlyOnChange_data()
    {
        QTest::addColumn<SerialSettings>("second");
        QTest::addColumn<bool>("rewritten");
        const SerialSettings first = unusual();
        QTest::newRow("same") << first << false;
        SerialSettings port = first;
        port.port = QStringLiteral("ttyUSB9");
        QTest::newRow("other port") << port << true;
        SerialSettings custom = first;
        custom.customBaud = true;
        custom.baudRate = 250000;
        QTest::newRow("custom rate") << custom << true;
    }
    void storeRewritesOnlyOnChange()
    {
        QFETCH(SerialSettings, second);
        QFETCH(bool, rewritten);
        // The group starts out empty so the first store writes everything.
        writeStored({});
        ComPort com;
        com.setObjectName(QStringLiteral("ComPort1"));
        com.setSettings(unusual());
        com.storeSettings(kPath);
        QFile file(configFile(QStringLiteral("Software/Dravik baud.conf")));
        QVERIFY(file.open(QIODevice::Append));
        // A comment line survives only as long as the file is not rewritten.
        file.write("; kept unless rewritten\n");
        file.close();

        com.setSettings(second);
        com.storeSettings(kPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comment is gone exactly when the second store rewrote the file.
        QCOMPARE(!file.readAll().contains("; kept unless rewritten"), rewritten);
        ComPort fresh;
        fresh.setObjectName(QStringLiteral("ComPort1"));
        fresh.loadSettings(kPath);
        // Whether or not the file was rewritten, loading gives back the second settings unchanged.
        QCOMPARE(fresh.settings(), second);
    }

    // A settings file with a line it cannot read is written over at close, not refused.
    void storeOverDamagedFile()
    {
        const QString path = configFile(QStringLiteral("Software/Dravik baud.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A line that QSettings cannot parse as a key or a group.
        file.write("_\n");
        file.close();
        ComPort com;
        com.setObjectName(QStringLiteral("ComPort1"));
        com.setSettings(unusual());
        com.storeSettings(kPath);
        ComPort fresh;
        fresh.setObjectName(QStringLiteral("ComPort1"));
        fresh.loadSettings(kPath);
        // Loading back the values proves that the store wrote over the damaged file.
        QCOMPARE(fresh.settings(), unusual());
    }

    void storeWhere_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("current user") << kPath << "Software/Dravik baud.conf";
        // Both registry roots map to the same per-user file.
        QTest::newRow("local machine is the user's file too")
            << "HKEY_LOCAL_MACHINE\\Software\\Dravik baud"
            << "Software/Dravik baud.conf";
        QTest::newRow("root in lower case") << "hkey_current_user\\Software\\Dravik baud"
                                            << "Software/Dravik baud.conf";
        // A key directly under the root becomes a file directly in the config home.
        QTest::newRow("key right under the root") << "HKEY_CURRENT_USER\\Dravik serial"
                                                  << "Dravik serial.conf";
    }
    void storeWhere()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        // The file is removed first, so the value read back can only come from this store.
        QFile::remove(configFile(file));
        SerialSettings s;
        s.port = QStringLiteral("ttyUSB7");
        ComPort com;
        com.setObjectName(QStringLiteral("ComPort1"));
        com.setSettings(s);
        com.storeSettings(path);
        QSettings stored(configFile(file), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("ComPort1/Port")).toString(), s.port);
    }

    void storeFailure_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<bool>("asFolder");
        // The three rows block the store with a file where the folder should be, with a folder
        // where the file should be, and with a full disk.
        QTest::newRow("folder is a file") << "Software" << false;
        QTest::newRow("file is a folder") << "Software/Dravik baud.conf" << true;
        QTest::newRow("folder on a full disk") << "" << false;
    }
    void storeFailure()
    {
        QFETCH(QString, blocked);
        QFETCH(bool, asFolder);
        // Either form of Software left from earlier tests is cleared before the blocker is put in
        // place.
        QDir(configFile(QStringLiteral("Software"))).removeRecursively();
        QFile::remove(configFile(QStringLiteral("Software")));
        std::optional<test::FullFileSystem> disk;
        if (blocked.isEmpty()) {
            disk.emplace();
            // The case is skipped where no full filesystem can be set up, and the reason is
            // reported.
            if (!disk->isValid())
                QSKIP(qPrintable(disk->whyNot()));
            // The filled filesystem is linked in as the Software folder, so the settings file
            // would have to be written onto it.
            QVERIFY(QFile::link(disk->path(), configFile(QStringLiteral("Software"))));
            QVERIFY(disk->fill());
        } else if (asFolder) {
            QVERIFY(QDir(m_config.path()).mkpath(blocked));
        } else {
            QFile file(configFile(blocked));
            // An empty file named Software is enough; it is closed when the block ends.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ComPort com;
        com.setObjectName(QStringLiteral("ComPort1"));
        QCOMPARE(errorOf([&] { com.storeSettings(kPath); }),
                 QStringLiteral("Failed to store settings"));
        // The blocker is removed so that later tests can store again.
        QDir(configFile(QStringLiteral("Software"))).removeRecursively();
        QFile::remove(configFile(QStringLiteral("Software")));
    }
};

// No GUI is needed, but the QCoreApplication event loop is, for rxChar and for the QTRY polling.
QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
