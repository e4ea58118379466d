#pragma once

#include <QIcon>
#include <QPixmap>

namespace talvent
{

enum class ToolbarIcon {
    New,
    Open,
    Save,
    SaveAs,
    Print,
    PrintSetup,
    LogWindow,
    Export,
    Calibration,
    History
};

// The program's own pictures as the build painted them: 32 x 32 toolbar glyphs, the logo, the
// wireless-network picture and the program icon.
QIcon toolbarIcon(ToolbarIcon which);
QPixmap logoPixmap();
QPixmap wirelessPixmap();
QIcon programIcon();

} // namespace talvent
