// Writes the program's icon for the desktop: a scalable SVG and PNGs of the sizes asked for,
// painted by the same code as the icon the program shows.
//
//   iconmaker OUTDIR SIZE...     writes OUTDIR/talvent.svg and OUTDIR/talvent-SIZE.png

#include "pictures/pictures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

using talvent::Picture;

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("usage: iconmaker OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    const QSize size = talvent::pictureSize(Picture::ProgramIcon);

    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("talvent.svg")));
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Talvent"));
    {
        QPainter painter(&svg);
        talvent::paintPicture(painter, Picture::ProgramIcon);
    }

    for (int i = 2; i < argc; ++i) {
        const int side = QByteArray(argv[i]).toInt();
        if (side <= 0)
            return 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.scale(double(side) / size.width(), double(side) / size.height());
            talvent::paintPicture(painter, Picture::ProgramIcon);
        }
        if (!image.save(out.filePath(QStringLiteral("talvent-%1.png").arg(side))))
            return 1;
    }
    return 0;
}
