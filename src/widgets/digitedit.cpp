#include "digitedit.h"

#include <QKeyEvent>

#include <algorithm>

namespace
{

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

DigitEdit::DigitEdit(QWidget *parent) : QLineEdit(parent) {}

bool DigitEdit::isRejectedKey(const QString &text, Qt::KeyboardModifiers modifiers)
{
    if (text.isEmpty())
        return false;
    // Ctrl or Meta make a shortcut, except Ctrl+Alt, which is AltGr typing a character
    const bool ctrlAlt = (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier);
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && !ctrlAlt)
        return false;
    // control characters (Backspace, Tab, Return, Escape, Delete) are editing keys
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isPrint(); }))
        return false;
    return !std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

void DigitEdit::keyPressEvent(QKeyEvent *event)
{
    if (isRejectedKey(event->text(), event->modifiers())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DigitEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() && !std::all_of(commit.cbegin(), commit.cend(), isAsciiDigit)) {
        // an input method types too: its non-digit text is dropped, its preedit kept
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&filtered);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}
