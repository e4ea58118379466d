#pragma once

#include <QList>
#include <QString>

namespace talvent
{

// The one place that shows modal boxes, so tests can answer them without a person.
class NoticeSink
{
public:
    virtual ~NoticeSink() = default;
    // A plain box with one OK button ("Not connected", "Invalid password", key errors).
    virtual void message(const QString &text) = 0;
    // An information box with a caption ("Failed to join network !").
    virtual void information(const QString &caption, const QString &text) = 0;
    // The error box for an error that ended a handler; text and title are already final.
    virtual void error(const QString &title, const QString &text) = 0;

    // A question before something is thrown away; the buttons offered are in the order given.
    // A sink that cannot ask anyone throws nothing away.
    enum class Answer { Save, Discard, Cancel };
    virtual Answer ask(const QString &caption, const QString &text, const QList<Answer> &buttons)
    {
        Q_UNUSED(caption)
        Q_UNUSED(text)
        Q_UNUSED(buttons)
        return Answer::Cancel;
    }
};

// The sink in use; without one installed, boxes are written to the log instead.
NoticeSink &notices();
// Installs a sink (nullptr restores the logging one); returns the previous one.
NoticeSink *setNoticeSink(NoticeSink *sink);

// The error box's text: a "." is appended when the last character's code is above that of ".".
QString errorBoxText(const QString &message);
// The error box's title: the program's file name up to its first ".", the rest of it lower case.
QString errorBoxTitle(const QString &programPath);

// Shows a handler's error the way every handler failure is shown.
void showError(const QString &message);

} // namespace talvent
