/*
 * Toggles the hidden calibration controls: each action flips widgets between shown and hidden,
 * together with their captions. The right password flips the three offset fields and the send
 * button together.
 */
#include "calibrationpanel.h"

#include "core/notices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace talvent
{

CalibrationPanel::CalibrationPanel(const Controls &controls, QObject *parent)
    : QObject(parent), m_controls(controls)
{
    // A plain tooltip for the password field, not a balloon.
    m_controls.password->setProperty("plainTooltip", true);
}

void CalibrationPanel::flip(QWidget *widget)
{
    // The state is read before the change, so the caption and the focus follow the same decision
    // as the widget.
    const bool hiding = !widget->isHidden();
    const bool hadFocus = widget->hasFocus();
    widget->setVisible(!hiding);
    // A labelled field's caption comes and goes with it.
    if (auto *label = widget->parentWidget()->findChild<QLabel *>(widget->objectName() +
                                                                  QStringLiteral("Label")))
        label->setVisible(!hiding);
    // Hiding the focused control leaves the focus with the window itself, so F2 works again.
    if (hiding && hadFocus && m_controls.window)
        m_controls.window->setFocus(Qt::OtherFocusReason);
}

void CalibrationPanel::flipCalibrationButton()
{
    flip(m_controls.calibrationButton);
}

void CalibrationPanel::flipPassword()
{
    flip(m_controls.password);
}

void CalibrationPanel::passwordKey(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // A correct entry flips the four controls each time, so entering it again hides them.
    if (m_controls.password->text() == password()) {
        flip(m_controls.temperature);
        flip(m_controls.humidity);
        flip(m_controls.clock);
        flip(m_controls.send);
        m_controls.password->clear();
        return;
    }
    // A wrong entry is cleared before the box appears.
    m_controls.password->clear();
    notices().message(QStringLiteral("Invalid password"));
}

void CalibrationPanel::limitOffset(QLineEdit *field)
{
    // The whole field is emptied, not trimmed: "1234" becomes empty while "-12" stays.
    if (field->text().size() > 3)
        field->clear();
}

QString CalibrationPanel::temperatureOffset() const
{
    // The offsets are returned as typed, unparsed.
    return m_controls.temperature->text();
}
QString CalibrationPanel::humidityOffset() const
{
    return m_controls.humidity->text();
}
QString CalibrationPanel::clockOffset() const
{
    return m_controls.clock->text();
}

} // namespace talvent
