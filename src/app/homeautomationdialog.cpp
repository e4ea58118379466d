/*
 * Builds a form for the MQTT publishing settings and the broker password, and checks it when OK is
 * pressed. setSettings fills the widgets and settings reads them back, trimming every text field
 * except the user name. The password travels separately, through password and offerPassword.
 * accept runs problem first, then the keep callback only when the fields pass, and closes only
 * when both give empty text; otherwise the red error line shows the text and the dialog stays
 * open. The CA file field and its browse button are enabled only while TLS is checked.
 */
#include "homeautomationdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvent
{

namespace
{

// Makes a hidden, word-wrapping label with dark red text; it stays out of sight until a caller
// shows it.
QLabel *redLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(150, 0, 0));
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

HomeAutomationDialog::HomeAutomationDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HomeAutomationDialog"));
    setWindowTitle(tr("Home automation"));
    // By default the file dialog runs modally and only OK counts as a choice; tests replace this
    // member to answer without a window.
    runDialog = [](QDialog *dialog) { return dialog->exec() == QDialog::Accepted; };

    auto *layout = new QVBoxLayout(this);
    m_enabled = new QCheckBox(tr("Publish to an MQTT broker"), this);
    m_enabled->setObjectName(QStringLiteral("MqttEnabled"));
    layout->addWidget(m_enabled);

    auto *form = new QFormLayout;
    const auto field = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    m_host = field(QStringLiteral("MqttHost"));
    form->addRow(tr("Broker host:"), m_host);
    m_port = field(QStringLiteral("MqttPort"));
    form->addRow(tr("Port:"), m_port);
    m_tls = new QCheckBox(tr("Use TLS"), this);
    m_tls->setObjectName(QStringLiteral("MqttTls"));
    form->addRow(QString(), m_tls);
    m_caFile = field(QStringLiteral("MqttCaFile"));
    m_browse = new QPushButton(tr("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("MqttCaBrowse"));
    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile);
    caRow->addWidget(m_browse);
    form->addRow(tr("CA file:"), caRow);
    m_user = field(QStringLiteral("MqttUser"));
    form->addRow(tr("User name:"), m_user);
    m_password = field(QStringLiteral("MqttPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"), m_password);
    m_baseTopic = field(QStringLiteral("MqttBaseTopic"));
    form->addRow(tr("Base topic:"), m_baseTopic);
    layout->addLayout(form);

    m_control = new QCheckBox(tr("Allow control from home automation"), this);
    m_control->setObjectName(QStringLiteral("MqttControl"));
    layout->addWidget(m_control);

    m_keyring = redLine(QStringLiteral("MqttKeyring"), this);
    layout->addWidget(m_keyring);
    m_error = redLine(QStringLiteral("MqttError"), this);
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &HomeAutomationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_browse, &QPushButton::clicked, this, &HomeAutomationDialog::browseCaFile);
    connect(m_tls, &QCheckBox::toggled, this, &HomeAutomationDialog::enableFields);
    // Only the person's edits set the flag: textEdited is not emitted for setText, so
    // offerPassword's own fills never stop later offers.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    // Default settings fill every field at once, and through setSettings enableFields runs once,
    // so the CA controls match the TLS box from the start.
    setSettings(HomeAutomationSettings());
}

HomeAutomationSettings HomeAutomationDialog::settings() const
{
    HomeAutomationSettings s;
    s.enabled = m_enabled->isChecked();
    s.host = m_host->text().trimmed();
    // Text that is not a number becomes 0 here; settings itself does not reject it, problem
    // reports it.
    s.port = m_port->text().trimmed().toInt();
    s.tls = m_tls->isChecked();
    s.caFile = m_caFile->text().trimmed();
    // The user name is taken exactly as typed, spaces included, unlike the other text fields.
    s.user = m_user->text();
    s.baseTopic = m_baseTopic->text().trimmed();
    s.control = m_control->isChecked();
    return s;
}

void HomeAutomationDialog::setSettings(const HomeAutomationSettings &settings)
{
    m_enabled->setChecked(settings.enabled);
    m_host->setText(settings.host);
    // A port of 0 shows as "0" and then fails problem's range check until it is corrected.
    m_port->setText(QString::number(settings.port));
    m_tls->setChecked(settings.tls);
    m_caFile->setText(settings.caFile);
    m_user->setText(settings.user);
    m_baseTopic->setText(settings.baseTopic);
    m_control->setChecked(settings.control);
    // setChecked with an unchanged state emits no toggled signal, so the CA controls are refreshed
    // here explicitly.
    enableFields();
}

QString HomeAutomationDialog::password() const
{
    return m_password->text();
}

void HomeAutomationDialog::offerPassword(const QString &password)
{
    // Once the person has typed, keyring answers that arrive later leave their text alone.
    if (!m_passwordTyped)
        m_password->setText(password);
}

void HomeAutomationDialog::showNoKeyring(const QString &reason)
{
    m_keyring->setText(tr("No keyring is available: the password is kept until Talvent closes."));
    m_keyring->setToolTip(reason);
    m_keyring->show();
}

bool HomeAutomationDialog::noKeyringShown() const
{
    // isHidden rather than isVisible, so the answer holds even while the dialog itself is not on
    // screen.
    return !m_keyring->isHidden();
}

QString HomeAutomationDialog::problem() const
{
    bool number = false;
    // Checks run in order and the first failure wins: with port "70000" and an empty host, only
    // the port is reported.
    const int port = m_port->text().trimmed().toInt(&number);
    if (!number || port < 1 || port > 65535)
        return tr("The port must be a number from 1 to 65535.");
    const HomeAutomationSettings s = settings();
    // A host is needed only while publishing is on; the base topic and TLS checks below apply even
    // when it is off.
    if (s.enabled && s.host.isEmpty())
        return tr("The broker host is needed to publish.");
    if (s.baseTopic.isEmpty())
        return tr("The base topic is needed.");
    // Wildcards and outer slashes would make the topics of both clocks ambiguous or empty.
    if (s.baseTopic.contains(u'#') || s.baseTopic.contains(u'+'))
        return tr("The base topic may not contain \"#\" or \"+\".");
    if (s.baseTopic.startsWith(u'/') || s.baseTopic.endsWith(u'/'))
        return tr("The base topic may not start or end with \"/\".");
    if (s.tls && s.caFile.isEmpty())
        return tr("TLS needs a CA file.");
    // The CA path must name an existing regular file, so a directory fails here too.
    if (s.tls && !QFileInfo(s.caFile).isFile())
        return tr("The CA file \"%1\" does not exist.").arg(s.caFile);
    return QString();
}

QString HomeAutomationDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void HomeAutomationDialog::accept()
{
    QString error = problem();
    // keep is called only for fields that passed problem, and only when a callback is set; without
    // one, valid fields close the dialog directly.
    if (error.isEmpty() && keep)
        error = keep(settings(), password());
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    // Clears an earlier error, so the line is hidden once the dialog is accepted.
    showError(QString());
    QDialog::accept();
}

void HomeAutomationDialog::showError(const QString &text)
{
    m_error->setText(text);
    // An empty text hides the line, which errorText then reports as empty.
    m_error->setVisible(!text.isEmpty());
}

void HomeAutomationDialog::enableFields()
{
    m_caFile->setEnabled(m_tls->isChecked());
    m_browse->setEnabled(m_tls->isChecked());
}

void HomeAutomationDialog::browseCaFile()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("MqttCaFileDialog"));
    dialog.setWindowTitle(tr("CA file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("Certificates (*.pem *.crt)"), tr("All files (*)")});
    // The chooser starts at the current path when the field has one.
    if (!m_caFile->text().isEmpty())
        dialog.selectFile(m_caFile->text());
    // The answer is taken only when the chooser was accepted and gave at least one file; otherwise
    // the field keeps its text.
    if (runDialog(&dialog) && !dialog.selectedFiles().isEmpty())
        m_caFile->setText(dialog.selectedFiles().constFirst());
}

} // namespace talvent
