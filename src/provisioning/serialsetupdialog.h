#pragma once

#include "provisioning/serialsettings.h"

#include <QDialog>
#include <QStringList>

class QComboBox;

namespace talvent
{

// The "Setup" dialog over a port's six settings; it starts at the given settings and, once
// accepted, chosenSettings() holds all six selections together.
class SerialSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SerialSetupDialog(const SerialSettings &current, QWidget *parent = nullptr);

    // The current settings with the six selections applied ("Custom" keeps the rate's number
    // and the line settings as they are).
    SerialSettings chosenSettings() const;

    // The system's serial ports by name (ttyUSB0, ttyS0 ...), sorted as text. The port list
    // holds them and the port in use, and takes a typed name or path as well.
    static QStringList systemPorts();

private:
    SerialSettings m_current;
    QComboBox *m_port;
    QComboBox *m_baudRate;
    QComboBox *m_dataBits;
    QComboBox *m_stopBits;
    QComboBox *m_parity;
    QComboBox *m_flowControl;
};

} // namespace talvent
