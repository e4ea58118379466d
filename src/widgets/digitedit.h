#pragma once

#include <QLineEdit>

// A one-line field that takes typed digits only; editing keys, shortcuts and pasted or
// program-set text pass unfiltered. typedLimit caps what the user types or pastes, not what
// the program sets: a stored "120" stays "120" in a field for two typed characters.
class DigitEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int typedLimit READ typedLimit WRITE setTypedLimit)

public:
    explicit DigitEdit(QWidget *parent = nullptr);

    // 0: no limit.
    int typedLimit() const { return m_typedLimit; }
    void setTypedLimit(int characters);
    // Pastes the clipboard's text as far as the limit leaves room.
    void pasteWithinLimit();

    // Whether a typed key with this text and these modifiers is kept out of the field.
    static bool isRejectedKey(const QString &text, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Characters the user may still add in place of the selection.
    int room() const;

    int m_typedLimit = 0;
};
