#include "appsetup.h"

#include "widgets/programfont.h"

#include <QApplication>

namespace talvent
{

void setUpApplication(QApplication &app)
{
    // Set here, not taken from the command's name: installed, the command is "talvent".
    app.setApplicationName(QStringLiteral("Talvent"));
    // The desktop entry, so that the desktop shows the window under the program's icon.
    app.setDesktopFileName(QStringLiteral("talvent"));
    // The main window ends the program; the log windows do not keep it alive.
    app.setQuitOnLastWindowClosed(false);
    installProgramFont();
}

} // namespace talvent
