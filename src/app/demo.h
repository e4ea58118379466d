#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;
class QProcessEnvironment;
class QTemporaryDir;

namespace talvent
{

// The demo: two simulated clocks on 127.0.0.1 and 127.0.0.2, port 2000, and a throw-away
// settings and data folder that holds their addresses, so the user's own settings and logs
// are never touched. The second clock's temperature ramps across the high alarm limit set for
// it and it goes away for 10 s four minutes after it starts; TALVENT_DEMO_SILENT=<s> makes it
// stop sending that many seconds after the program connects instead, TALVENT_DEMO_VANISH=<s>
// makes it stop sending and reading with the connection left open.
class Demo
{
public:
    Demo();
    ~Demo();
    Demo(const Demo &) = delete;
    Demo &operator=(const Demo &) = delete;

    // Checks the demo's environment variables, makes the folder and points XDG_CONFIG_HOME and
    // XDG_DATA_HOME at it. Runs before the application object exists, so nothing has read a
    // setting yet.
    bool prepareSettings(QString *failure);
    // Starts the clocks, which end with the program (even when it is killed).
    bool startClocks(QString *failure);
    // Stops the clocks; the folder goes with the object.
    void stopClocks();

    QString folder() const;
    // The simulated clock's program the demo started.
    QString clocksim() const;
    QList<qint64> clockProcessIds() const;

    // The simulated clock's program: beside this one, then where it is installed, then where
    // the build wrote it.
    static QString clocksimProgram();
    // The arguments of the two clocks; empty with the reason in failure when an environment
    // variable is not a number of seconds.
    static QList<QStringList> clockArguments(const QProcessEnvironment &environment,
                                             QString *failure);
    // The demo's settings, as the settings store writes them.
    static QByteArray settingsText();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<QStringList> m_arguments;
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_clocks;
};

// Makes SIGINT, SIGTERM and SIGHUP end the event loop instead of the process, so that what the
// demo started is stopped and its folder removed.
void quitOnTerminationSignals();

} // namespace talvent
