#pragma once

#include "integration/homeautomationsettings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvent
{

// The settings of publishing to an MQTT broker, and the broker's password. OK checks the fields
// and hands them on; what is wrong is shown inside the dialog, which then stays open.
class HomeAutomationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HomeAutomationDialog(QWidget *parent = nullptr);

    HomeAutomationSettings settings() const;
    void setSettings(const HomeAutomationSettings &settings);
    QString password() const;
    // Fills the password field unless the person has typed in it already.
    void offerPassword(const QString &password);
    // Says that the password cannot go to a keyring; the reason goes to the label's tooltip.
    void showNoKeyring(const QString &reason);
    bool noKeyringShown() const;
    // What is wrong with the fields, or an empty text.
    QString problem() const;
    // The text of the dialog's own error line, empty when it shows none.
    QString errorText() const;

    // Keeps what OK confirmed: an error text when that failed (the dialog stays open).
    std::function<QString(const HomeAutomationSettings &settings, const QString &password)> keep;
    // Runs the CA file's file dialog; true when a file was chosen. Tests choose here.
    std::function<bool(QDialog *)> runDialog;

    void accept() override;

private:
    void browseCaFile();
    void showError(const QString &text);
    void enableFields();

    QCheckBox *m_enabled;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QCheckBox *m_tls;
    QLineEdit *m_caFile;
    QPushButton *m_browse;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_baseTopic;
    QCheckBox *m_control;
    QLabel *m_keyring;
    QLabel *m_error;
    bool m_passwordTyped = false;
};

} // namespace talvent
