#pragma once

class QColor;
class QLineEdit;

namespace talvent
{

// A digital field's text colour from what it says: grey while its reading is old, red while an
// alarm limit of its quantity is crossed, else the colour it was given. Each state is set on
// its own; the field is then drawn from all of them, whichever order they come and go in.
enum class FieldState { Stale, Alarm };
void setFieldState(QLineEdit *field, FieldState state, bool on);
bool fieldState(const QLineEdit *field, FieldState state);

} // namespace talvent
