#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace talvent
{

// One serial port as the program drives it. Its implementation lives in a library of its own
// that is loaded when a port is first opened or listed, not at start-up: the program starts
// without Qt's serial port library. Only the enums of <QSerialPort> are used on this side.
class SerialDevice
{
public:
    virtual ~SerialDevice() = default;

    virtual void setPortName(const QString &name) = 0;
    virtual bool setBaudRate(qint32 baudRate) = 0;
    virtual bool setDataBits(QSerialPort::DataBits dataBits) = 0;
    virtual bool setParity(QSerialPort::Parity parity) = 0;
    virtual bool setStopBits(QSerialPort::StopBits stopBits) = 0;
    virtual bool setFlowControl(QSerialPort::FlowControl flowControl) = 0;
    virtual bool setDataTerminalReady(bool high) = 0;
    virtual bool setRequestToSend(bool high) = 0;
    virtual bool open(QIODevice::OpenMode mode) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual QSerialPort::SerialPortError error() const = 0;
    virtual void clearError() = 0;
    virtual QString errorString() const = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual bool waitForBytesWritten(int msecs) = 0;
    // Drops the bytes not yet taken by the device.
    virtual bool clearOutput() = 0;

    std::function<void()> onReadyRead;
    std::function<void(QSerialPort::SerialPortError error)> onError;
};

struct SerialApi {
    // A new closed port that holds at most readBufferSize unread bytes.
    SerialDevice *(*createDevice)(qint64 readBufferSize);
    // The names of the serial ports the system has.
    QStringList (*availablePorts)();
};

// The serial port library's entry points, loaded on first use; throws AppError naming the
// reason when it cannot be loaded.
const SerialApi &serialApi();

// Loads the serial port library from the given file: the entry points, or null with the reason.
const SerialApi *loadSerialApi(const QString &fileName, QString *failure);

} // namespace talvent
