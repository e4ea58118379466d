#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace talvent
{

// How the port drives its RTS line.
enum class RtsControl { Disable, Enable, Handshake };

// How the port drives its DTR line.
enum class DtrControl { Disable, Enable };

// The one-word summary of the flow control line settings, as shown and stored.
enum class FlowControl { Hardware, Software, None, Custom };

// A serial port's settings, starting at the program's design values.
struct SerialSettings {
    QString port = QStringLiteral("COM1");
    qint32 baudRate = 9600;
    // Shown and stored as "Custom", with the rate itself as "CustomBaudRate".
    bool customBaud = false;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    // Not part of the flow control summary, nor stored.
    DtrControl dtr = DtrControl::Disable;
    // The line settings that the flow control summary covers.
    RtsControl rts = RtsControl::Disable;
    bool ctsOutFlow = false;
    bool xonXoffOut = false;
    bool xonXoffIn = false;

    friend bool operator==(const SerialSettings &, const SerialSettings &) = default;
};

// The texts of each setting, in the order the setup dialog lists them.
const QStringList &baudRateTexts();
const QStringList &dataBitsTexts();
const QStringList &stopBitsTexts();
const QStringList &parityTexts();
const QStringList &flowControlTexts();

// "Custom" for a custom rate or one the list does not hold, else the rate's text.
QString baudRateText(const SerialSettings &settings);
QString dataBitsText(QSerialPort::DataBits dataBits);
QString stopBitsText(QSerialPort::StopBits stopBits);
QString parityText(QSerialPort::Parity parity);
QString flowControlText(FlowControl flow);

// Texts are matched case-insensitively; std::nullopt / false for a text the list lacks.
// "Custom" marks the rate custom and keeps its number.
bool applyBaudRateText(SerialSettings &settings, const QString &text);
std::optional<QSerialPort::DataBits> dataBitsFromText(const QString &text);
std::optional<QSerialPort::StopBits> stopBitsFromText(const QString &text);
std::optional<QSerialPort::Parity> parityFromText(const QString &text);
// An unknown text is "Custom".
FlowControl flowControlFromText(const QString &text);

// "Hardware": RTS handshake, CTS output flow, no XON/XOFF; "Software": RTS disabled, no CTS
// flow, XON/XOFF both ways; "None": RTS disabled, no CTS flow, no XON/XOFF; else "Custom".
FlowControl flowControlOf(const SerialSettings &settings);
// Sets the five line settings for Hardware, Software or None; Custom leaves them.
void applyFlowControl(SerialSettings &settings, FlowControl flow);
// What the port's driver is asked for: it knows one hardware and one software mode.
QSerialPort::FlowControl driverFlowControl(const SerialSettings &settings);

// Writes "Port", "BaudRate", "CustomBaudRate" (only with "Custom"), "StopBits", "DataBits",
// "Parity" and "FlowControl" into the store's current group. The caller checks the store.
void writeSerialSettings(QSettings &store, const SerialSettings &settings);
// Reads those values over current: missing or unknown texts fall back (port empty, 9600, "1",
// "8", "None", flow control left as is). std::nullopt when the store is unreadable, a value has
// the wrong type, or "Custom" comes without an integer "CustomBaudRate".
std::optional<SerialSettings> readSerialSettings(const QSettings &store,
                                                 const SerialSettings &current);

} // namespace talvent
