/*
 * A QLineEdit that keeps typed and input-method text to ASCII digits within a count limit. Key
 * presses go through isRejectedKey and, when they would add characters, through room. Paste by
 * shortcut and by the context menu both go through pasteWithinLimit, which cuts the clipboard text
 * to the room left. Input-method commits are checked the same way in inputMethodEvent.
 */
#include "digitedit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <limits>

namespace
{

bool isAsciiDigit(QChar c)
{
    // ASCII only, unlike QChar::isDigit, which also takes digits of other scripts.
    return c >= u'0' && c <= u'9';
}

} // namespace

DigitEdit::DigitEdit(QWidget *parent) : QLineEdit(parent) {}

void DigitEdit::setTypedLimit(int characters)
{
    m_typedLimit = std::max(characters, 0);
}

int DigitEdit::room() const
{
    if (m_typedLimit == 0)
        return std::numeric_limits<int>::max();
    // With a limit of 4, text "1234" and "23" selected, room is 4 - (4 - 2) = 2. Text set longer
    // than the limit gives 0, not a negative count.
    return std::max(m_typedLimit - int(text().size() - selectedText().size()), 0);
}

void DigitEdit::pasteWithinLimit()
{
    if (isReadOnly())
        return;
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty() && room() > 0)
        insert(clip.left(room()));
}

void DigitEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The menu's Paste keeps to the limit as typing does.
    for (QAction *action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste")) {
            // Drops the standard paste connection, so only the limited paste runs.
            action->disconnect();
            connect(action, &QAction::triggered, this, &DigitEdit::pasteWithinLimit);
        }
    // The popup is freed when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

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
    // "7" and "12" are kept; "a" and "1a" are rejected.
    return !std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

void DigitEdit::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Paste) {
        pasteWithinLimit();
        event->accept();
        return;
    }
    // Only printable text without Ctrl or Meta counts as typing. At zero room, Backspace, Delete
    // and the arrows still work.
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (isRejectedKey(event->text(), event->modifiers()) || (typing && room() == 0)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DigitEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() &&
        (!std::all_of(commit.cbegin(), commit.cend(), isAsciiDigit) || commit.size() > room())) {
        // an input method types too: its non-digit text is dropped, its preedit kept
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&filtered);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}
