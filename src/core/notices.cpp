/*
 * Holds the process-wide notice sink, falling back to one that writes each box to the warning log,
 * and formats the error box's title and text for showError.
 */
#include "notices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtDebug>

namespace talvent
{

namespace
{

class LoggingSink final : public NoticeSink
{
public:
    void message(const QString &text) override { qWarning().noquote() << "notice:" << text; }
    void information(const QString &caption, const QString &text) override
    {
        qWarning().noquote() << caption << ':' << text;
    }
    void error(const QString &title, const QString &text) override
    {
        qWarning().noquote() << title << "error:" << text;
    }
    // Without anyone to answer, nothing is thrown away.
    Answer ask(const QString &caption, const QString &text, const QList<Answer> &) override
    {
        qWarning().noquote() << caption << ':' << text << "(cancelled)";
        return Answer::Cancel;
    }
};

LoggingSink g_loggingSink;
// The logging sink is static, so notices() has a sink to return even before one is installed.
NoticeSink *g_sink = &g_loggingSink;

} // namespace

NoticeSink &notices()
{
    return *g_sink;
}

NoticeSink *setNoticeSink(NoticeSink *sink)
{
    // The logging sink is reported as null, so passing the result back restores it.
    NoticeSink *previous = g_sink == &g_loggingSink ? nullptr : g_sink;
    g_sink = sink ? sink : &g_loggingSink;
    return previous;
}

QString errorBoxText(const QString &message)
{
    // E.g. "failed" gets a "." but "done." and "stop!" stay, since "!" is coded below "."; an
    // empty message stays empty.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString errorBoxTitle(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    // E.g. "MYAPP.EXE" becomes "MYAPP", then "Myapp"; a one-letter name keeps its case.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

void showError(const QString &message)
{
    // Without an application object the program's file path cannot be asked for, so a fixed name
    // is used.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("Talvent");
    notices().error(errorBoxTitle(program), errorBoxText(message));
}

} // namespace talvent
