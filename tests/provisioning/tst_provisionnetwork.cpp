/*
 * Checks the pure helpers behind serial provisioning: how ProvisionNetwork turns an SSID, device
 * id and pass phrase into the bytes sent, and how SerialSettings maps to and from flow control
 * summaries, driver flow control and the texts shown for baud rate, parity, stop bits, data bits
 * and flow control. Each data-driven test has a `_data` slot that fills the rows and a slot of the
 * same name that fetches and checks one row. No serial port or window is opened, so the GUI-less
 * test main is enough.
 */
#include "provisioning/provisionnetwork.h"
#include "provisioning/serialsettings.h"

#include <QTest>

using namespace talvent;

class TestProvisionNetwork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("passPhrase");
        QTest::addColumn<QByteArray>("bytes");
        // The message is '#', SSID, '|', device id, '|', pass phrase, '\r', with no escaping, so
        // separators inside a field go out as typed.
        QTest::newRow("four-letter SSID, one-character pass phrase")
            << "Home"
            << "x" << QByteArray("#Home|Dravik|x\r");
        QTest::newRow("empty fields") << ""
                                      << "" << QByteArray("#|Dravik|\r");
        QTest::newRow("separators typed go out unchanged")
            << "a#b|c"
            << "|#" << QByteArray("#a#b|c|Dravik||#\r");
        QTest::newRow("blanks kept") << " net "
                                     << " p " << QByteArray("# net |Dravik| p \r");
        // Each QChar becomes one byte: up to U+00FF it is that code, and above it only the low
        // byte is kept, as the next rows show (U+0141 gives 0x41, U+20AC gives 0xAC).
        QTest::newRow("Latin-1 as its own byte")
            << QStringLiteral("Caf\u00e9") << "" << QByteArray("#Caf\xe9|Dravik|\r");
        QTest::newRow("above U+00FF keeps its low byte")
            << QStringLiteral("\u0141") << QStringLiteral("\u20ac")
            << QByteArray("#A|Dravik|\xac\r");
        // The emoji is two UTF-16 units, so it gives two bytes; the length 12 is passed because
        // the second byte is 0 and the C-string constructor would stop there.
        QTest::newRow("surrogate pair is two bytes")
            << QStringLiteral("\U0001F600") << "" << QByteArray("#=\0|Dravik|\r", 12);
    }
    void message()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, passPhrase);
        QFETCH(QByteArray, bytes);
        // The device id is fixed at "Dravik" for every row, which fixes the framing length checked
        // below.
        const QByteArray sent = ProvisionNetwork(ssid, QStringLiteral("Dravik"), passPhrase);
        QCOMPARE(sent, bytes);
        // One byte per QChar plus 10 for framing: '#', two '|', '\r' and the six letters of
        // "Dravik"; e.g. "Home"/"x" gives 4 + 1 + 10 = 15.
        QCOMPARE(sent.size(), ssid.size() + passPhrase.size() + 10);
    }

    void flowControlSummary_data()
    {
        QTest::addColumn<RtsControl>("rts");
        QTest::addColumn<bool>("cts");
        QTest::addColumn<bool>("xonOut");
        QTest::addColumn<bool>("xonIn");
        QTest::addColumn<FlowControl>("summary");
        QTest::addColumn<QSerialPort::FlowControl>("driver");
        using R = RtsControl;
        using F = FlowControl;
        // Only the exact combinations in the first three rows get a named summary; any other mix
        // is Custom.
        QTest::newRow("hardware") << R::Handshake << true << false << false << F::Hardware
                                  << QSerialPort::HardwareControl;
        QTest::newRow("software") << R::Disable << false << true << true << F::Software
                                  << QSerialPort::SoftwareControl;
        QTest::newRow("none") << R::Disable << false << false << false << F::None
                              << QSerialPort::NoFlowControl;
        // The driver setting is chosen separately: RTS handshake or CTS gives HardwareControl even
        // with XON/XOFF on, otherwise any XON/XOFF direction gives SoftwareControl, otherwise
        // none.
        QTest::newRow("RTS raised, nothing else")
            << R::Enable << false << false << false << F::Custom << QSerialPort::NoFlowControl;
        QTest::newRow("RTS handshake without CTS")
            << R::Handshake << false << false << false << F::Custom << QSerialPort::HardwareControl;
        QTest::newRow("CTS with RTS disabled")
            << R::Disable << true << false << false << F::Custom << QSerialPort::HardwareControl;
        QTest::newRow("XON/XOFF one way")
            << R::Disable << false << true << false << F::Custom << QSerialPort::SoftwareControl;
        QTest::newRow("hardware plus XON/XOFF")
            << R::Handshake << true << true << true << F::Custom << QSerialPort::HardwareControl;
        QTest::newRow("XON/XOFF with RTS raised")
            << R::Enable << false << true << true << F::Custom << QSerialPort::SoftwareControl;
    }
    void flowControlSummary()
    {
        QFETCH(RtsControl, rts);
        QFETCH(bool, cts);
        QFETCH(bool, xonOut);
        QFETCH(bool, xonIn);
        QFETCH(FlowControl, summary);
        QFETCH(QSerialPort::FlowControl, driver);
        SerialSettings s;
        s.rts = rts;
        s.ctsOutFlow = cts;
        s.xonXoffOut = xonOut;
        s.xonXoffIn = xonIn;
        QCOMPARE(flowControlOf(s), summary);
        QCOMPARE(driverFlowControl(s), driver);

        // Back: each named summary sets all five from any start; "Custom" leaves them.
        const SerialSettings before = s;
        for (const FlowControl flow :
             {FlowControl::Hardware, FlowControl::Software, FlowControl::None}) {
            SerialSettings applied = before;
            applyFlowControl(applied, flow);
            QCOMPARE(flowControlOf(applied), flow);
        }
        applyFlowControl(s, FlowControl::Custom);
        QVERIFY(s == before);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint32>("rate");
        QTest::addColumn<bool>("custom");
        // A listed rate sets baudRate and leaves customBaud false.
        QTest::newRow("listed rate") << "115200" << true << 115200 << false;
        QTest::newRow("lowest rate") << "110" << true << 110 << false;
        // "Custom" is matched without regard to case and only raises customBaud, keeping the rate
        // already stored (4800 here).
        QTest::newRow("Custom keeps the number") << "Custom" << true << 4800 << true;
        QTest::newRow("custom in lower case") << "custom" << true << 4800 << true;
        // Unlisted or padded text is rejected: the function returns false and leaves both fields
        // as they were, since no trimming is done.
        QTest::newRow("rate not listed") << "9601" << false << 4800 << false;
        QTest::newRow("blank around rate") << " 9600" << false << 4800 << false;
        QTest::newRow("empty") << "" << false << 4800 << false;
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(qint32, rate);
        QFETCH(bool, custom);
        SerialSettings s;
        s.baudRate = 4800;
        QCOMPARE(applyBaudRateText(s, text), known);
        QCOMPARE(s.baudRate, rate);
        QCOMPARE(s.customBaud, custom);
    }

    void textsIgnoreLetterCase()
    {
        QCOMPARE(parityFromText(QStringLiteral("oDD")), QSerialPort::OddParity);
        QCOMPARE(stopBitsFromText(QStringLiteral("1.5")), QSerialPort::OneAndHalfStop);
        QCOMPARE(dataBitsFromText(QStringLiteral("5")), QSerialPort::Data5);
        QCOMPARE(flowControlFromText(QStringLiteral("SOFTWARE")), FlowControl::Software);
        // A trailing blank is not ignored, so the text is unknown and no parity is returned.
        QCOMPARE(parityFromText(QStringLiteral("Odd ")), std::nullopt);
        // Unknown flow control text yields Custom rather than an empty result, unlike parity.
        QCOMPARE(flowControlFromText(QStringLiteral("Xon")), FlowControl::Custom);
    }

    void rateShownAsCustom_data()
    {
        QTest::addColumn<qint32>("rate");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("text");
        // The text is "Custom" when customBaud is set even for a listed rate, or when the rate is
        // not in the list; otherwise it is the number.
        QTest::newRow("listed") << 56000 << false << "56000";
        QTest::newRow("listed but custom") << 9600 << true << "Custom";
        QTest::newRow("not listed") << 250000 << false << "Custom";
    }
    void rateShownAsCustom()
    {
        QFETCH(qint32, rate);
        QFETCH(bool, custom);
        QFETCH(QString, text);
        SerialSettings s;
        s.baudRate = rate;
        s.customBaud = custom;
        QCOMPARE(baudRateText(s), text);
    }
};

// Only QCoreApplication is needed, since these checks create no widgets.
QTEST_GUILESS_MAIN(TestProvisionNetwork)
#include "tst_provisionnetwork.moc"
