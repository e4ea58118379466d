/*
 * Turns the built-in pictures into pixmaps and icons: each is read as a premultiplied ARGB image,
 * four bytes per pixel and rows of width times four bytes, and converted to a QPixmap.
 */
#include "icons.h"

namespace talvent
{

namespace
{

QPixmap baked(Picture which)
{
    const BakedPicture &picture = bakedPicture(which);
    return QPixmap::fromImage(QImage(picture.pixels, picture.width, picture.height,
                                     picture.width * 4, QImage::Format_ARGB32_Premultiplied));
}

} // namespace

QIcon toolbarIcon(ToolbarIcon which)
{
    return QIcon(baked(which));
}

QPixmap logoPixmap()
{
    return baked(Picture::Logo);
}

QPixmap wirelessPixmap()
{
    return baked(Picture::Wireless);
}

QIcon programIcon()
{
    return QIcon(baked(Picture::ProgramIcon));
}

} // namespace talvent
