/*
 * Ties the three line edits to the clock's serial port. One button sends the provisioning line and
 * another runs the setup dialog, keeping the port's settings. Received bytes open the port and arm
 * Timer5, whose single tick closes it again. The port and timer signals reach their handlers only
 * through runHandler.
 */
#include "serialprovisioning.h"

#include "core/handler.h"
#include "provisioning/comport.h"
#include "provisioning/provisionnetwork.h"
#include "provisioning/serialsetupdialog.h"

#include <QLineEdit>
#include <QTimer>

namespace talvent
{

SerialProvisioning::SerialProvisioning(QWidget *dialogParent, QLineEdit *ssid, QLineEdit *deviceId,
                                       QLineEdit *passPhrase, QObject *parent)
    : QObject(parent),
      runDialog([](QDialog *dialog) { return dialog->exec() == QDialog::Accepted; }),
      ComPort1(new ComPort(this)), Timer5(new QTimer(this)), m_dialogParent(dialogParent),
      m_ssid(ssid), m_deviceId(deviceId), m_passPhrase(passPhrase)
{
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    Timer5->setObjectName(QStringLiteral("Timer5"));
    // The port closes 100 ms after the first byte of a burst, because the timer is not restarted
    // while armed: bytes at 0, 40 and 90 ms still close it at 100 ms.
    Timer5->setInterval(100);
    connect(ComPort1, &ComPort::rxChar, this, [this] { runHandler([this] { ComPort1RxChar(); }); });
    connect(Timer5, &QTimer::timeout, this, [this] { runHandler([this] { Timer5Timer(); }); });
}

SerialProvisioning::~SerialProvisioning() = default;

QByteArray SerialProvisioning::message() const
{
    return ProvisionNetwork(m_ssid->text(), m_deviceId->text(), m_passPhrase->text());
}

void SerialProvisioning::VrShadowButton4Click()
{
    // Each write builds the message again from the line edits' current texts, so the two copies
    // are identical.
    ComPort1->open();
    ComPort1->write(message());
    ComPort1->write(message());
    ComPort1->close();
}

void SerialProvisioning::VrShadowButton3Click()
{
    // The dialog starts from the port's current settings; on cancel the port is left unchanged.
    SerialSetupDialog dialog(ComPort1->settings(), m_dialogParent);
    if (runDialog(&dialog))
        ComPort1->setSettings(dialog.chosenSettings());
}

void SerialProvisioning::ComPort1RxChar()
{
    ComPort1->open();
    // Arming an armed timer leaves its first tick where it was.
    if (!Timer5->isActive())
        Timer5->start();
}

void SerialProvisioning::Timer5Timer()
{
    Timer5->stop();
    ComPort1->close();
}

void SerialProvisioning::loadSettings()
{
    ComPort1->loadSettings(SerialSettingsPath);
}

void SerialProvisioning::storeSettings()
{
    ComPort1->storeSettings(SerialSettingsPath);
}

} // namespace talvent
