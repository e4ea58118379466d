#include "programfont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

bool installProgramFont()
{
    const QString wineTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")) && QFile::exists(wineTahoma))
        QFontDatabase::addApplicationFont(wineTahoma);
    if (!QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return false;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    return true;
}
