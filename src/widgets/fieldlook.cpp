/*
 * Stores the stale and alarm flags as dynamic properties on the field, and recolours the text from
 * both flags each time one changes. The field's first colour is saved in a third property so it
 * can come back once both flags clear.
 */
#include "fieldlook.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>

namespace talvent
{

namespace
{

const char *propertyOf(FieldState state)
{
    return state == FieldState::Stale ? "fieldStale" : "fieldAlarm";
}

} // namespace

bool fieldState(const QLineEdit *field, FieldState state)
{
    return field->property(propertyOf(state)).toBool();
}

void setFieldState(QLineEdit *field, FieldState state, bool on)
{
    // Setting a flag to the value it already has changes nothing.
    if (fieldState(field, state) == on)
        return;
    // The colour the field was given, kept the first time another is shown.
    if (!field->property("fieldOwnText").isValid())
        field->setProperty("fieldOwnText",
                           field->palette().color(QPalette::Active, QPalette::Text));
    field->setProperty(propertyOf(state), on);
    // Stale wins over alarm: a stale field in alarm is grey, and clearing stale then shows red.
    const QColor colour = fieldState(field, FieldState::Stale) ? QColor(0x80, 0x80, 0x80)
                          : fieldState(field, FieldState::Alarm)
                              ? QColor(Qt::red)
                              : field->property("fieldOwnText").value<QColor>();
    QPalette palette = field->palette();
    // All three groups get the colour, so it holds while the window is inactive or the field is
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, colour);
    field->setPalette(palette);
}

} // namespace talvent
