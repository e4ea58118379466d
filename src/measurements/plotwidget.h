#pragma once

// QCustomPlot's header is written with Qt's keyword macros, which our build switches off: allow
// them for that header alone. Include this first in a file, before any other Qt header.
#undef QT_NO_KEYWORDS
#undef QT_NO_FOREACH
#include <qcustomplot.h>
#undef signals
#undef slots
#undef emit
#undef foreach
