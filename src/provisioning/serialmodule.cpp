// The serial port library of the provisioning, loaded when a port is first opened or listed.

#include "serialdevice.h"

#include <QSerialPortInfo>

namespace talvent
{

namespace
{

// Forwards each call to its own QSerialPort and turns the port's readyRead and errorOccurred
// signals into the optional onReadyRead and onError callbacks.
class QtSerialDevice final : public SerialDevice
{
public:
    explicit QtSerialDevice(qint64 readBufferSize)
    {
        m_port.setReadBufferSize(readBufferSize);
        // The callback is looked up at each signal, so one set or cleared after construction takes
        // effect at once; with none set, the signal is dropped.
        QObject::connect(&m_port, &QSerialPort::readyRead, [this] {
            if (onReadyRead)
                onReadyRead();
        });
        QObject::connect(&m_port, &QSerialPort::errorOccurred,
                         [this](QSerialPort::SerialPortError e) {
                             if (onError)
                                 onError(e);
                         });
    }
    // Cuts every connection of m_port before the port is destroyed, so no signal sent during its
    // teardown reaches a lambda that captured this.
    ~QtSerialDevice() override { QObject::disconnect(&m_port, nullptr, nullptr, nullptr); }

    void setPortName(const QString &name) override { m_port.setPortName(name); }
    bool setBaudRate(qint32 baudRate) override { return m_port.setBaudRate(baudRate); }
    bool setDataBits(QSerialPort::DataBits dataBits) override
    {
        return m_port.setDataBits(dataBits);
    }
    bool setParity(QSerialPort::Parity parity) override { return m_port.setParity(parity); }
    bool setStopBits(QSerialPort::StopBits stopBits) override
    {
        return m_port.setStopBits(stopBits);
    }
    bool setFlowControl(QSerialPort::FlowControl flowControl) override
    {
        return m_port.setFlowControl(flowControl);
    }
    bool setDataTerminalReady(bool high) override { return m_port.setDataTerminalReady(high); }
    bool setRequestToSend(bool high) override { return m_port.setRequestToSend(high); }
    bool open(QIODevice::OpenMode mode) override { return m_port.open(mode); }
    bool isOpen() const override { return m_port.isOpen(); }
    void close() override { m_port.close(); }
    QSerialPort::SerialPortError error() const override { return m_port.error(); }
    void clearError() override { m_port.clearError(); }
    QString errorString() const override { return m_port.errorString(); }
    qint64 write(const QByteArray &bytes) override { return m_port.write(bytes); }
    qint64 bytesToWrite() const override { return m_port.bytesToWrite(); }
    qint64 bytesAvailable() const override { return m_port.bytesAvailable(); }
    bool waitForBytesWritten(int msecs) override { return m_port.waitForBytesWritten(msecs); }
    // Only the output direction is cleared; unread input stays in the read buffer.
    bool clearOutput() override { return m_port.clear(QSerialPort::Output); }

private:
    QSerialPort m_port;
};

// The device is handed out as a raw pointer; the holder deletes it through SerialDevice, whose
// destructor is virtual.
SerialDevice *createDevice(qint64 readBufferSize)
{
    return new QtSerialDevice(readBufferSize);
}

QStringList availablePorts()
{
    QStringList names;
    // Keeps only each port's name, in the order the system reports them; the list is empty when no
    // port is found.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names << info.portName();
    return names;
}

// One table for the library's whole lifetime; callers get its address, so it must not be a
// temporary.
const SerialApi api{&createDevice, &availablePorts};

} // namespace

} // namespace talvent

// The unmangled C name is the symbol loadSerialApi asks for; it returns the address of the static
// table.
extern "C" Q_DECL_EXPORT const talvent::SerialApi *talvent_serial_api()
{
    return &talvent::api;
}
