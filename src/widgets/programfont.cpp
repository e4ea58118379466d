#include "programfont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace
{

// The installed families, not hasFamily(): that runs fontconfig's whole list of substitution
// rules on every call, twice here at each start.
bool hasTahoma()
{
    return QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive);
}

} // namespace

bool installProgramFont()
{
    const QString wineTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (!hasTahoma() && QFile::exists(wineTahoma))
        QFontDatabase::addApplicationFont(wineTahoma);
    if (!hasTahoma())
        return false;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    return true;
}
