#pragma once

#include <QImage>
#include <QSize>

class QPainter;

namespace talvent
{

// The program's own pictures: the 32 x 32 toolbar glyphs, the logo, the wireless-network
// picture and the program icon.
enum class Picture {
    New,
    Open,
    Save,
    SaveAs,
    Print,
    PrintSetup,
    LogWindow,
    Export,
    Calibration,
    History,
    Logo,
    Wireless,
    ProgramIcon
};
inline constexpr int PictureCount = int(Picture::ProgramIcon) + 1;

QSize pictureSize(Picture which);
// Paints the picture at its own size onto p, antialiased.
void paintPicture(QPainter &p, Picture which);
// The picture on a transparent image of its size.
QImage drawPicture(Picture which);

// The pictures as the build painted them, so that start-up does not paint them (the logo's
// text alone loads a font of its own): premultiplied ARGB, one row after the other.
struct BakedPicture {
    int width;
    int height;
    const unsigned char *pixels;
};
const BakedPicture &bakedPicture(Picture which);

} // namespace talvent
