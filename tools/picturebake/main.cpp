// picturebake: paints the program's pictures once, at build time, into a source file of pixel
// arrays, so that the program shows them at start-up without painting them.
//
//   picturebake <out.cpp>

#include "pictures/pictures.h"
#include "widgets/programfont.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: picturebake <out.cpp>\n");
        return 2;
    }
    // The logo's text is drawn in the program's own font, as it would be at run time.
    installProgramFont();

    QByteArray out =
        "// Made by tools/picturebake from src/pictures/pictures.cpp; not edited by hand.\n"
        "#include \"pictures/pictures.h\"\n\n"
        "namespace talvent\n{\n\nnamespace\n{\n\n";
    QByteArray table = "const BakedPicture baked[] = {\n";
    for (int i = 0; i < talvent::PictureCount; ++i) {
        const QImage image = talvent::drawPicture(talvent::Picture(i));
        out += "alignas(4) const unsigned char picture" + QByteArray::number(i) + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = image.constScanLine(y);
            for (qsizetype x = 0; x < qsizetype(image.width()) * 4; ++x) {
                if (x % 24 == 0)
                    out += "\n    ";
                out += QByteArray::number(row[x]) + ',';
            }
        }
        out += "\n};\n";
        table += "    {" + QByteArray::number(image.width()) + ", " +
                 QByteArray::number(image.height()) + ", picture" + QByteArray::number(i) + "},\n";
    }
    table += "};\n";
    out += table + "\n} // namespace\n\n"
                   "const BakedPicture &bakedPicture(Picture which)\n{\n"
                   "    return baked[int(which)];\n}\n\n} // namespace talvent\n";

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "picturebake: cannot write %s: %s\n", argv[1],
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
