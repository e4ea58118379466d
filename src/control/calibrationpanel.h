#pragma once

#include <QObject>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace talvent
{

// The toolbar's hidden service panel: the "Calibration" button, the password field, the three
// offset fields and "Send calib". Every action flips visibilities; none sets them outright.
class CalibrationPanel : public QObject
{
    Q_OBJECT
public:
    struct Controls {
        QWidget *window = nullptr;
        QToolButton *calibrationButton = nullptr; // SpeedButton1
        QLineEdit *password = nullptr;
        QLineEdit *temperature = nullptr; // TemCalib
        QLineEdit *humidity = nullptr;    // HumCalib
        QLineEdit *clock = nullptr;       // ClockCalib
        QPushButton *send = nullptr;      // Button1
    };

    explicit CalibrationPanel(const Controls &controls, QObject *parent = nullptr);

    static QString password() { return QStringLiteral("vuqa"); }

    // F2 on the window itself, or a double-click on the logo.
    void flipCalibrationButton();
    // The "Calibration" button.
    void flipPassword();
    // A key in the password field; only Enter acts.
    void passwordKey(int key);
    // A change of "Tem Calib" or "Hum Calib": more than three characters empties the field.
    void limitOffset(QLineEdit *field);

    QString temperatureOffset() const;
    QString humidityOffset() const;
    QString clockOffset() const;

private:
    void flip(QWidget *widget);

    Controls m_controls;
};

} // namespace talvent
