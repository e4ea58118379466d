#include "appsetup.h"

#include "widgets/programfont.h"

#include <QApplication>

namespace talvent
{

void setUpApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("Talvent"));
    // The main window ends the program; the log windows do not keep it alive.
    app.setQuitOnLastWindowClosed(false);
    installProgramFont();
}

} // namespace talvent
