#pragma once

#include "provisioning/serialdevice.h"
#include "provisioning/serialsettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace talvent
{

// The control lines the port drives itself.
enum class ControlLine { Dtr, Rts };

// One serial port with its settings, opened only while the program talks to the device.
//
// Port names are the platform's: "/dev/ttyUSB0", or a bare "ttyUSB0" meaning /dev/ttyUSB0.
// Failures throw AppError. The number in "(Error: %d)" is an errno value: ENOENT (2) for no
// such port or an empty name, EACCES (13) for no access, EBUSY (16) for a port another program
// holds, ENOTTY (25) for a device that is no serial port, EINVAL (22) for a rejected setting,
// EIO (5) otherwise.
class ComPort : public QObject
{
    Q_OBJECT
public:
    using Settings = SerialSettings;

    explicit ComPort(QObject *parent = nullptr);
    ~ComPort() override;

    Settings settings() const { return m_settings; }
    // Replaces all settings in one update; an open port takes them at once, and when the device
    // rejects them it is closed and "Unable to apply com port settings (Error: %d)" thrown.
    void setSettings(const Settings &settings);

    // Does nothing when open. Throws "Unable to open com port (Error: %d)" when the device cannot
    // be opened, and "Unable to apply com port settings (Error: %d)" (port closed again) when it
    // rejects the settings. DTR and RTS are then low or high as the settings say (RTS left to
    // the driver under hardware flow control); a device without these lines is no failure.
    void open();
    // Returns when the device has taken all bytes; a failure or a stall past the time the bytes
    // need on the line plus a second throws the port's error text. The port stays open, unless
    // the device has gone away (hung up, unplugged): then it is closed.
    void write(const QByteArray &bytes);
    // Does nothing when closed; unread input is dropped.
    void close();
    bool isOpen() const;

    // The settings key is registryPath + "\" + objectName(). Its part before the first backslash
    // names the root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, else the current user's). Outside
    // Windows both roots are the user's settings file named by the rest of the path
    // (Software\Dravik baud → $XDG_CONFIG_HOME/Software/Dravik baud.conf), group objectName().
    // Throws "Failed to store settings" when the key cannot be written.
    void storeSettings(const QString &registryPath);
    // Applies the stored settings in one update, or throws "Failed to load settings" and changes
    // nothing (unreadable key, a value of the wrong type, "Custom" without "CustomBaudRate").
    void loadSettings(const QString &registryPath);

    // Sets one control line of the open port; the port's error, NoError when the line is set.
    // Tests replace it to watch the lines.
    std::function<QSerialPort::SerialPortError(SerialDevice &port, ControlLine line, bool high)>
        setControlLine;

Q_SIGNALS:
    // Bytes arrived while the port is open; count is the number waiting.
    void rxChar(int count);

private:
    void applyToDevice();
    QSerialPort::SerialPortError driveControlLines();
    // The device, made when the port is first opened: that loads the serial port library.
    SerialDevice &device();

    std::unique_ptr<SerialDevice> m_port;
    Settings m_settings;
    quint64 m_openCount = 0;
    bool m_writing = false;
};

} // namespace talvent
