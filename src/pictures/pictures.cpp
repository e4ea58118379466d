/*
 * Paints the program's pictures with QPainter shapes in fixed units: 32 x 32 for the glyphs, 120 x
 * 40 for the logo and 97 x 105 for the wireless picture, as pictureSize reports. paintPicture
 * picks a case per Picture, and several cases reuse small helpers for a page, ruled lines, a disk
 * or a printer, then draw over them. drawPicture makes a transparent image of pictureSize's size
 * and paints into it, so a new picture needs both a size and a case. Pen and brush carry over
 * between calls, so each case sets them before it draws.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace talvent
{

namespace
{

// A sheet whose top-right corner is cut from (20,3) to (26,9); the two lines after the fill draw
// the folded corner over it.
void page(QPainter &p, const QColor &fill)
{
    QPainterPath sheet;
    sheet.moveTo(7, 3);
    sheet.lineTo(20, 3);
    sheet.lineTo(26, 9);
    sheet.lineTo(26, 29);
    sheet.lineTo(7, 29);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(fill);
    p.drawPath(sheet);
    p.drawLine(QPointF(20, 3), QPointF(20, 9));
    p.drawLine(QPointF(20, 9), QPointF(26, 9));
}

// Rules every 4 units from `from` up to `to` inclusive; Export's 13..25 gives rules at 13, 17, 21
// and 25.
void lines(QPainter &p, int from, int to)
{
    p.setPen(QPen(QColor(90, 110, 160), 1.5));
    for (int y = from; y <= to; y += 4)
        p.drawLine(11, y, 22, y);
}

// Label and shutter are fractions of r, so one shape fits any square: for (4,4,24,24) the label is
// at x 8.8, width 14.4, height 9.6, and the shutter is at x 11.2, y 19.6, size 9.6 x 7.2.
void disk(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(20, 40, 90), 1.2));
    p.setBrush(QColor(50, 90, 170));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + 2, r.width() * 0.6, r.height() * 0.4));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.35, r.width() * 0.4,
                      r.height() * 0.3));
}

// Paper tray, body, then output sheet: the later rectangle is painted over the body, so the order
// sets what shows.
void printer(QPainter &p)
{
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 4, 14, 10));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(4, 13, 24, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 20, 14, 9));
    p.setBrush(QColor(0, 170, 0));
    p.drawEllipse(QPointF(24, 17), 1.5, 1.5);
}

} // namespace

QSize pictureSize(Picture which)
{
    // Logo and Wireless have their own sizes; every other picture falls to the 32 x 32 default.
    switch (which) {
    case Picture::Logo:
        return {120, 40};
    case Picture::Wireless:
        return {97, 105};
    default:
        return {32, 32};
    }
}

void paintPicture(QPainter &p, Picture which)
{
    // Set on the caller's painter and not restored, so it stays on after the call.
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case Picture::New:
        page(p, Qt::white);
        p.setPen(QPen(QColor(230, 160, 0), 2));
        p.drawLine(22, 18, 22, 28);
        p.drawLine(17, 23, 27, 23);
        break;
    case Picture::Open: {
        p.setPen(QPen(QColor(120, 80, 0), 1.2));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(3, 9, 24, 18));
        QPolygonF flap;
        flap << QPointF(3, 27) << QPointF(9, 14) << QPointF(30, 14) << QPointF(27, 27);
        p.setBrush(QColor(250, 220, 120));
        p.drawPolygon(flap);
        break;
    }
    case Picture::Save:
        disk(p, QRectF(4, 4, 24, 24));
        break;
    case Picture::SaveAs:
        // The smaller disk leaves the lower-right corner free for the diagonal stroke.
        disk(p, QRectF(3, 3, 20, 20));
        p.setPen(QPen(QColor(200, 60, 0), 2.5));
        p.drawLine(16, 29, 29, 16);
        break;
    case Picture::Print:
        printer(p);
        break;
    case Picture::PrintSetup:
        printer(p);
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.setBrush(QColor(210, 210, 210));
        p.drawEllipse(QPointF(24, 24), 5, 5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(24, 24), 1.8, 1.8);
        break;
    case Picture::LogWindow:
        p.setPen(QPen(QColor(40, 40, 80), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 5, 26, 22));
        p.setBrush(QColor(0, 80, 160));
        p.drawRect(QRectF(3, 5, 26, 5));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        // Rows at 14, 19 and 24, under the blue title bar that ends at 10.
        for (int y = 14; y <= 24; y += 5)
            p.drawLine(5, y, 27, y);
        p.drawLine(14, 10, 14, 27);
        break;
    case Picture::Export:
        p.setPen(QPen(QColor(0, 90, 40), 1.2));
        p.setBrush(QColor(30, 120, 60));
        p.drawRoundedRect(QRectF(3, 5, 18, 22), 2, 2);
        p.setPen(QPen(Qt::white, 2.2));
        p.drawLine(7, 11, 17, 21);
        p.drawLine(17, 11, 7, 21);
        // The sheet spans x 7..26 and the green square 3..21, so the page covers most of the
        // square, leaving its left strip showing.
        page(p, QColor(235, 245, 235));
        lines(p, 13, 25);
        break;
    case Picture::Calibration:
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.setBrush(QColor(200, 40, 40));
        p.drawRoundedRect(QRectF(13, 3, 6, 20), 3, 3);
        p.drawEllipse(QPointF(16, 25), 5, 5);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        // Five scale ticks at 7, 10, 13, 16 and 19, right of the tube.
        for (int y = 7; y <= 19; y += 3)
            p.drawLine(20, y, 23, y);
        break;
    case Picture::History: {
        // A plot with a min-max band and its mean line, before a clock face.
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        p.drawLine(3, 4, 3, 28);
        p.drawLine(3, 28, 29, 28);
        QPolygonF band;
        // The band's upper edge runs left to right, then its lower edge back, making one closed
        // outline.
        band << QPointF(4, 18) << QPointF(10, 12) << QPointF(16, 15) << QPointF(22, 7)
             << QPointF(28, 10) << QPointF(28, 19) << QPointF(22, 15) << QPointF(16, 22)
             << QPointF(10, 19) << QPointF(4, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 120, 100, 150));
        p.drawPolygon(band);
        // The mean line lies inside the band: at x 4 the band spans 18..24 and the line is at 21.
        p.setPen(QPen(QColor(190, 30, 20), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{QPointF(4, 21), QPointF(10, 16), QPointF(16, 19), QPointF(22, 11),
                                 QPointF(28, 15)});
        p.setPen(QPen(QColor(20, 40, 90), 1.3));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(23, 23), 6, 6);
        p.drawLine(QPointF(23, 23), QPointF(23, 19));
        p.drawLine(QPointF(23, 23), QPointF(26, 24));
        break;
    }
    case Picture::Logo: {
        // Vertical gradient over the logo's full 40-unit height, lighter at the top.
        QLinearGradient fill(0, 0, 0, 40);
        fill.setColorAt(0, QColor(0, 120, 60));
        fill.setColorAt(1, QColor(0, 70, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(1, 1, 118, 38), 8, 8);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 120, 40), Qt::AlignCenter, QStringLiteral("Dravik"));
        break;
    }
    case Picture::Wireless: {
        // Arcs of radius 18, 36 and 54 around this centre; drawArc takes sixteenths of a degree,
        // so each spans 45° to 135°. The widest reaches x 10.3..86.7 and y 26 before its 8-unit
        // pen, inside 97 x 105.
        const QPointF centre(48.5, 80);
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            p.setPen(QPen(QColor(0, 100, 180), 8, Qt::SolidLine, Qt::RoundCap));
            const double r = 18.0 * i;
            p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 100, 180));
        p.drawEllipse(centre, 7, 7);
        break;
    }
    case Picture::ProgramIcon:
        p.setPen(QPen(QColor(0, 70, 30), 2));
        p.setBrush(QColor(0, 140, 70));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 16), QPointF(16, 7));
        p.drawLine(QPointF(16, 16), QPointF(23, 19));
        break;
    }
}

QImage drawPicture(Picture which)
{
    QImage image(pictureSize(which), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared first; areas left unpainted stay
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintPicture(p, which);
    return image;
}

} // namespace talvent
