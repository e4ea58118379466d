#pragma once

#include <QString>
#include <QStringList>

namespace talvent
{

// What the program's command line asks for, decided without a display or an application
// object, so that --help, --version and mistakes are answered before any window system is
// reached.
struct CommandLine {
    enum class Action {
        Window,     // the main window, as usual
        Demo,       // the main window with two simulated clocks and a throw-away settings folder
        HistoryCsv, // a clock's history as CSV, without a window
        Help,
        Version,
        Refuse // a mistake: message on standard error, exit status 2
    };
    Action action = Action::Window;
    // The text to print for Help and Version (standard output) and Refuse (standard error).
    QString message;
    int exitCode = 0;
    // A picture of the main window to save before quitting; empty for none.
    QString screenshot;
    bool quitAfterShow = false;
};

// Parses the arguments as main() receives them, the program's name first. Qt's own options
// (-platform, -style, ...) are left for QApplication.
CommandLine parseCommandLine(const QStringList &arguments);

// "Talvent 4.11" and, on a second line, the build's details: source revision, build type, Qt
// version, compiler.
QString versionText();

} // namespace talvent
