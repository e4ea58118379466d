#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace talvent
{

namespace
{

void show(QMessageBox::Icon icon, const QString &title, const QString &text)
{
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

} // namespace talvent
