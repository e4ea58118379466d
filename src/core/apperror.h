#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace talvent
{

// An error that ends the handler it happens in; the handler's guard shows it in the error box.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8())
    {
    }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace talvent
