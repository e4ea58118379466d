#pragma once

#include "pictures/pictures.h"

#include <QIcon>
#include <QPixmap>

namespace talvent
{

// The toolbar's glyphs are the first of the program's pictures.
using ToolbarIcon = Picture;

// The program's own pictures as the build painted them: 32 x 32 toolbar glyphs, the logo, the
// wireless-network picture and the program icon.
QIcon toolbarIcon(ToolbarIcon which);
QPixmap logoPixmap();
QPixmap wirelessPixmap();
QIcon programIcon();

} // namespace talvent
