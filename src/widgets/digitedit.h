#pragma once

#include <QLineEdit>

// A one-line field that takes typed digits only; editing keys, shortcuts and pasted or
// program-set text pass unfiltered.
class DigitEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DigitEdit(QWidget *parent = nullptr);

    // Whether a typed key with this text and these modifiers is kept out of the field.
    static bool isRejectedKey(const QString &text, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
};
