// The pictures the program shows at start-up are the ones the build painted: they must be the
// very pixels the painting code gives, or an edit to a glyph would not show until the bake
// caught up.

#include "pictures/pictures.h"
#include "widgets/programfont.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

using namespace talvent;

Q_DECLARE_METATYPE(talvent::Picture)

class TestPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installProgramFont(); }

    void bakedMatchesPainted_data()
    {
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<QSize>("size");
        const QSize glyph(32, 32);
        QTest::newRow("new") << Picture::New << glyph;
        QTest::newRow("open") << Picture::Open << glyph;
        QTest::newRow("save") << Picture::Save << glyph;
        QTest::newRow("save as") << Picture::SaveAs << glyph;
        QTest::newRow("print") << Picture::Print << glyph;
        QTest::newRow("print setup") << Picture::PrintSetup << glyph;
        QTest::newRow("log window") << Picture::LogWindow << glyph;
        QTest::newRow("export") << Picture::Export << glyph;
        QTest::newRow("calibration") << Picture::Calibration << glyph;
        QTest::newRow("history") << Picture::History << glyph;
        QTest::newRow("logo") << Picture::Logo << QSize(120, 40);
        QTest::newRow("wireless") << Picture::Wireless << QSize(97, 105);
        QTest::newRow("program icon") << Picture::ProgramIcon << glyph;
    }

    void bakedMatchesPainted()
    {
        QFETCH(Picture, picture);
        QFETCH(QSize, size);
        const QImage painted = drawPicture(picture);
        QCOMPARE(painted.size(), size);
        const BakedPicture &baked = bakedPicture(picture);
        const QImage fromBuild(baked.pixels, baked.width, baked.height, baked.width * 4,
                               QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(fromBuild.size(), size);
        QCOMPARE(fromBuild, painted);
        // Not blank: every picture draws something, and leaves some of its corners clear.
        int opaque = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                opaque += qAlpha(painted.pixel(x, y)) == 255;
        QVERIFY2(opaque > 20, qPrintable(QString::number(opaque)));
        QVERIFY(opaque < painted.width() * painted.height());
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pictures.moc"
