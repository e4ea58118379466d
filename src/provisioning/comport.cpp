#include "comport.h"

#include "core/apperror.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <memory>

namespace talvent
{

namespace
{

const QString kOpenFailure = QStringLiteral("Unable to open com port (Error: %1)");
const QString kApplyFailure = QStringLiteral("Unable to apply com port settings (Error: %1)");

// A device that never answers must not hold the program: unread input stays bounded.
constexpr qint64 kReadBufferSize = 4096;

// Where the platform keeps a port of this name.
QString systemLocation(const QString &name)
{
#ifdef Q_OS_WIN
    return name.startsWith(QLatin1String("\\\\.\\")) ? name : QStringLiteral("\\\\.\\") + name;
#else
    if (name.startsWith(u'/') || name.startsWith(QLatin1String("./")) ||
        name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
#endif
}

// The device has gone away (unplugged, hung up).
bool lineLost(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

int systemErrorCode(QSerialPort::SerialPortError error, const QString &location)
{
    switch (error) {
    case QSerialPort::NoError:
        return 0;
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError: {
        // The port's lock held by another program is reported as a permission error too.
        const QFileInfo device(location);
        return device.isReadable() && device.isWritable() ? EBUSY : EACCES;
    }
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::UnsupportedOperationError:
        return EINVAL;
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    case QSerialPort::NotOpenError:
        return EBADF;
    default:
        return EIO;
    }
}

// Opens the settings key of one port; nullptr when the path names no key below its root.
std::unique_ptr<QSettings> openKey(const QString &registryPath, const QString &name)
{
    const qsizetype slash = registryPath.indexOf(u'\\');
    const QString root = slash < 0 ? registryPath : registryPath.left(slash);
    const QString subKey = slash < 0 ? QString() : registryPath.mid(slash + 1);
#ifdef Q_OS_WIN
    const QString hive = root.toUpper() == QLatin1String("HKEY_LOCAL_MACHINE")
                             ? QStringLiteral("HKEY_LOCAL_MACHINE")
                             : QStringLiteral("HKEY_CURRENT_USER");
    QString path = hive;
    for (const QString &level : {subKey, name}) {
        if (!level.isEmpty()) {
            path += QLatin1Char('\\');
            path += level;
        }
    }
    return std::make_unique<QSettings>(path, QSettings::NativeFormat);
#else
    Q_UNUSED(root) // both roots are the user's own settings here
    QStringList parts = subKey.split(u'\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    const QString organization = parts.takeFirst();
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             organization, parts.join(u'/'));
    if (!name.isEmpty())
        store->beginGroup(name);
    return store;
#endif
}

} // namespace

ComPort::ComPort(QObject *parent)
    : QObject(parent), setControlLine([](SerialDevice &port, ControlLine line, bool high) {
          const bool set = line == ControlLine::Dtr ? port.setDataTerminalReady(high)
                                                    : port.setRequestToSend(high);
          return set ? QSerialPort::NoError : port.error();
      })
{
}

ComPort::~ComPort() = default;

SerialDevice &ComPort::device()
{
    if (m_port)
        return *m_port;
    m_port.reset(serialApi().createDevice(kReadBufferSize));
    m_port->onReadyRead = [this] { Q_EMIT rxChar(static_cast<int>(m_port->bytesAvailable())); };
    // A device that hangs up keeps the port reporting read errors without end: close it, but
    // only after the port's own notification has returned, and only the line that was lost.
    m_port->onError = [this](QSerialPort::SerialPortError error) {
        if (!lineLost(error) || !m_port->isOpen() || m_writing)
            return;
        const quint64 opened = m_openCount;
        QMetaObject::invokeMethod(
            this,
            [this, opened] {
                if (m_openCount == opened)
                    close();
            },
            Qt::QueuedConnection);
    };
    return *m_port;
}

void ComPort::setSettings(const Settings &settings)
{
    m_settings = settings;
    if (isOpen())
        applyToDevice();
}

void ComPort::applyToDevice()
{
    const bool ok =
        m_port->setBaudRate(m_settings.baudRate) && m_port->setDataBits(m_settings.dataBits) &&
        m_port->setParity(m_settings.parity) && m_port->setStopBits(m_settings.stopBits) &&
        m_port->setFlowControl(driverFlowControl(m_settings));
    const QSerialPort::SerialPortError error = ok ? driveControlLines() : m_port->error();
    if (error == QSerialPort::NoError)
        return;
    const int code = systemErrorCode(error, systemLocation(m_settings.port));
    m_port->clearError();
    m_port->close();
    throw AppError(kApplyFailure.arg(code));
}

// Opening raises DTR and RTS: a module that resets on DTR would restart with every message.
QSerialPort::SerialPortError ComPort::driveControlLines()
{
    const auto drive = [this](ControlLine line, bool high) {
        const QSerialPort::SerialPortError error = setControlLine(*m_port, line, high);
        m_port->clearError();
        // Pseudo-terminals and some adapters have no modem lines to drive.
        return error == QSerialPort::UnsupportedOperationError ? QSerialPort::NoError : error;
    };
    const QSerialPort::SerialPortError error =
        drive(ControlLine::Dtr, m_settings.dtr == DtrControl::Enable);
    // Under hardware flow control the driver owns RTS.
    if (error != QSerialPort::NoError ||
        driverFlowControl(m_settings) == QSerialPort::HardwareControl)
        return error;
    return drive(ControlLine::Rts, m_settings.rts == RtsControl::Enable);
}

void ComPort::open()
{
    if (isOpen())
        return;
    if (m_settings.port.isEmpty())
        throw AppError(kOpenFailure.arg(ENOENT));
    const QString location = systemLocation(m_settings.port);
    device().setPortName(location);
    // The device opens with settings every port takes, so a rejected setting is told apart.
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // Qt reports a device that is no terminal as an unsupported operation.
        const int code = m_port->error() == QSerialPort::UnsupportedOperationError
                             ? ENOTTY
                             : systemErrorCode(m_port->error(), location);
        m_port->clearError();
        throw AppError(kOpenFailure.arg(code));
    }
    ++m_openCount;
    applyToDevice();
}

void ComPort::write(const QByteArray &bytes)
{
    if (!isOpen())
        throw AppError(QStringLiteral("Com port is not open"));
    if (bytes.isEmpty())
        return;
    // Ten to twelve bits a character at the port's rate, plus a second for the driver.
    const qint64 lineMs = bytes.size() * 12 * 1000 / qMax<qint64>(1, m_settings.baudRate);
    QDeadlineTimer deadline(1000 + lineMs);
    m_writing = true;
    bool ok = m_port->write(bytes) == bytes.size();
    while (ok && m_port->bytesToWrite() > 0)
        ok = m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    m_writing = false;
    if (ok)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    QString text = error == QSerialPort::TimeoutError
                       ? QStringLiteral("Write to com port timed out")
                       : m_port->errorString();
    if (text.isEmpty())
        text = QStringLiteral("Unable to write to com port");
    m_port->clearError();
    if (lineLost(error)) {
        m_port->close();
    } else {
        // Bytes not taken are dropped, so they cannot trail into a later message.
        m_port->clearOutput();
    }
    throw AppError(text);
}

void ComPort::close()
{
    if (isOpen())
        m_port->close();
}

bool ComPort::isOpen() const
{
    return m_port && m_port->isOpen();
}

void ComPort::storeSettings(const QString &registryPath)
{
    const QString failure = QStringLiteral("Failed to store settings");
    const std::unique_ptr<QSettings> store = openKey(registryPath, objectName());
    // A file with lines QSettings cannot read reports a format error, yet is written over
    // all the same: only an access error means the settings were not stored.
    if (!store || store->status() == QSettings::AccessError || !store->isWritable())
        throw AppError(failure);
    writeSerialSettings(*store, m_settings);
    store->sync();
    if (store->status() == QSettings::AccessError)
        throw AppError(failure);
}

void ComPort::loadSettings(const QString &registryPath)
{
    const std::unique_ptr<QSettings> store = openKey(registryPath, objectName());
    const std::optional<Settings> loaded =
        store ? readSerialSettings(*store, m_settings) : std::nullopt;
    if (!loaded)
        throw AppError(QStringLiteral("Failed to load settings"));
    setSettings(*loaded);
}

} // namespace talvent
