/*
 * Shows the program's modal boxes as Qt message boxes parented to the active window, and maps the
 * Save, Discard and Cancel answers of a question to Qt standard buttons and back.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace talvent
{

namespace
{

void show(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // With no active window the parent is null and the box stands alone; exec blocks in a nested
    // event loop until the box is closed.
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void MessageBoxes::message(const QString &text)
{
    show(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text);
}

void MessageBoxes::information(const QString &caption, const QString &text)
{
    show(QMessageBox::Information, caption, text);
}

void MessageBoxes::error(const QString &title, const QString &text)
{
    show(QMessageBox::Critical, title, text);
}

NoticeSink::Answer MessageBoxes::ask(const QString &caption, const QString &text,
                                     const QList<Answer> &buttons)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    for (const Answer answer : buttons) {
        // Any answer other than Save or Discard becomes a Cancel button.
        const QMessageBox::StandardButton button = answer == Answer::Save ? QMessageBox::Save
                                                   : answer == Answer::Discard
                                                       ? QMessageBox::Discard
                                                       : QMessageBox::Cancel;
        box.addButton(button);
        if (answer == Answer::Cancel)
            escape = button;
    }
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    box.setDefaultButton(escape);
    // Closing the box without a Cancel button, or any other result, counts as Cancel, so nothing
    // is thrown away.
    switch (box.exec()) {
    case QMessageBox::Save:
        return Answer::Save;
    case QMessageBox::Discard:
        return Answer::Discard;
    default:
        return Answer::Cancel;
    }
}

} // namespace talvent
