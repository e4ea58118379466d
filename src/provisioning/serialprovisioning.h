#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QDialog;
class QLineEdit;
class QTimer;
class QWidget;

namespace talvent
{

class ComPort;

// Where the serial port keeps its settings; the port's own name is the last level.
inline const QString SerialSettingsPath =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Dravik baud");

// The provisioning box of Clock 1: sends the network name, device ID and pass phrase to the
// clock's network module over the serial port, and edits and keeps that port's settings.
// The handlers throw AppError; the window runs them through runHandler.
class SerialProvisioning : public QObject
{
    Q_OBJECT
public:
    SerialProvisioning(QWidget *dialogParent, QLineEdit *ssid, QLineEdit *deviceId,
                       QLineEdit *passPhrase, QObject *parent = nullptr);
    ~SerialProvisioning() override;

    // "Save settings": open the port (nothing when open), write the message twice, close.
    void VrShadowButton4Click();
    // "Serial setup": the setup dialog; accepted, its six selections go to the port at once.
    void VrShadowButton3Click();
    // Bytes arrived: open the port (nothing when open) and arm Timer5.
    void ComPort1RxChar();
    // One shot: disarm and close the port.
    void Timer5Timer();

    // Start-up and close: the port's settings under SerialSettingsPath.
    void loadSettings();
    void storeSettings();

    // Runs the setup dialog; true when accepted. Tests replace it to choose without a person.
    std::function<bool(QDialog *)> runDialog;

    ComPort *const ComPort1;
    QTimer *const Timer5;

private:
    QByteArray message() const;

    QWidget *m_dialogParent;
    QLineEdit *m_ssid;
    QLineEdit *m_deviceId;
    QLineEdit *m_passPhrase;
};

} // namespace talvent
