/*
 * Builds the "Setup" dialog as a grid of six labelled combo boxes, each filled from a text list of
 * the settings code and started at the text for the current settings. chosenSettings() sends the
 * combos' texts back through the matching text-to-value functions, over a copy of the settings the
 * dialog opened with. Fields without a combo, such as dtr, and fields that "Custom" leaves alone
 * keep their values. The port list comes from serialApi(), which throws AppError when the serial
 * port library cannot be loaded.
 */
#include "serialsetupdialog.h"

#include "provisioning/serialdevice.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace talvent
{

namespace
{

// The port field keeps the dialog's width; its list opens as wide as the longest path.
class PortCombo : public QComboBox
{
public:
    void showPopup() override
    {
        QAbstractItemView *list = view();
        // The widest entry plus the list frame on both sides, so long paths are not cut off in the
        // popup.
        int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
        // With more entries than fit, a scroll bar appears, so its width is added as well.
        if (count() > maxVisibleItems())
            width += list->verticalScrollBar()->sizeHint().width();
        list->setMinimumWidth(width);
        QComboBox::showPopup();
    }
};

QComboBox *addRow(QGridLayout *grid, const QString &label, const QString &name,
                  const QStringList &items, const QString &current, QComboBox *combo = nullptr)
{
    if (!combo)
        combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(items);
    // Each caller passes a text taken from the same list, including the port, which the
    // constructor adds, so the index found is not -1 here.
    combo->setCurrentIndex(static_cast<int>(items.indexOf(current)));
    auto *caption = new QLabel(label);
    caption->setBuddy(combo);
    // Each call places its label and combo below the rows already there, so rows appear in call
    // order.
    const int row = grid->rowCount();
    grid->addWidget(caption, row, 0);
    grid->addWidget(combo, row, 1);
    return combo;
}

} // namespace

SerialSetupDialog::SerialSetupDialog(const SerialSettings &current, QWidget *parent)
    : QDialog(parent), m_current(current)
{
    setWindowTitle(QStringLiteral("Setup"));

    QStringList ports = systemPorts();
    // The port in use stays selectable even when the system does not list it.
    if (!ports.contains(current.port)) {
        ports << current.port;
        // Sorted again so the added port sits among the others instead of trailing at the end.
        ports.sort();
    }

    auto *group = new QGroupBox(QStringLiteral(" Settings "));
    group->setObjectName(QStringLiteral("settingsGroup"));
    auto *grid = new QGridLayout(group);
    m_port = addRow(grid, QStringLiteral("Port"), QStringLiteral("portCombo"), ports, current.port,
                    new PortCombo);
    // Pseudo-terminals and some adapters are never listed here: their path can be typed.
    m_port->setEditable(true);
    // A typed path becomes the current text without being added to the list.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    // A long path (/dev/serial/by-id/...) would stretch the dialog; the tooltip shows it whole.
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_port->setMinimumContentsLength(12);
    m_port->setToolTip(current.port);
    // The tooltip follows every change, typed or picked, so a path cut off by the narrow field can
    // still be read whole.
    connect(m_port, &QComboBox::currentTextChanged, m_port, &QWidget::setToolTip);
    m_baudRate = addRow(grid, QStringLiteral("Baud rate"), QStringLiteral("baudRateCombo"),
                        baudRateTexts(), baudRateText(current));
    m_dataBits = addRow(grid, QStringLiteral("Data bits"), QStringLiteral("dataBitsCombo"),
                        dataBitsTexts(), dataBitsText(current.dataBits));
    m_stopBits = addRow(grid, QStringLiteral("Stop bits"), QStringLiteral("stopBitsCombo"),
                        stopBitsTexts(), stopBitsText(current.stopBits));
    m_parity = addRow(grid, QStringLiteral("Parity"), QStringLiteral("parityCombo"), parityTexts(),
                      parityText(current.parity));
    m_flowControl = addRow(grid, QStringLiteral("Flow control"), QStringLiteral("flowControlCombo"),
                           flowControlTexts(), flowControlText(flowControlOf(current)));

    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

SerialSettings SerialSetupDialog::chosenSettings() const
{
    // Starting from the opening settings keeps dtr, plus the rate's number and the line fields
    // when "Custom" is chosen.
    SerialSettings s = m_current;
    s.port = m_port->currentText();
    // The result is not checked: the combo is not editable, so its text is always one of
    // baudRateTexts().
    applyBaudRateText(s, m_baudRate->currentText());
    // value_or keeps the opening value if a text does not match.
    s.dataBits = dataBitsFromText(m_dataBits->currentText()).value_or(s.dataBits);
    s.stopBits = stopBitsFromText(m_stopBits->currentText()).value_or(s.stopBits);
    s.parity = parityFromText(m_parity->currentText()).value_or(s.parity);
    applyFlowControl(s, flowControlFromText(m_flowControl->currentText()));
    return s;
}

QStringList SerialSetupDialog::systemPorts()
{
    // Duplicates are dropped and the names sorted as text; a name reported twice appears once.
    QStringList names = serialApi().availablePorts();
    names.removeDuplicates();
    names.sort();
    return names;
}

} // namespace talvent
