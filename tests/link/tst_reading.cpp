/*
 * Table-driven checks of parseReading and of fromWire. Each parse row gives a raw text and the
 * Reading expected from it: whether it is ignored or valid, the two field texts, their integers
 * and the error text. The fields are cut from fixed positions, so the rows pin down which
 * characters are read, which check fails first, and that anything not in the clock's shape is
 * refused as a whole.
 */
#include "link/reading.h"

#include <QTest>

using namespace talvent;

class TestReading : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignored");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("temperatureText");
        QTest::addColumn<QString>("humidityText");
        QTest::addColumn<int>("temperature");
        QTest::addColumn<int>("humidity");
        QTest::addColumn<QString>("error");

        const QString none;
        // For "23.5 48" the temperature text is characters 0 to 3 with the point turned into a
        // comma, "23,5", the humidity text is characters 5 and 6, "48", and the integers come from
        // the first two characters, 23, and from the humidity text, 48.
        QTest::newRow("reading") << "23.5 48" << false << true << "23,5"
                                 << "48" << 23 << 48 << none;
        QTest::newRow("fifth character not examined") << "23.5#48" << false << true << "23,5"
                                                      << "48" << 23 << 48 << none;
        // A text starting "*HEL" is the clock's greeting: ignored, not valid and with no error, as
        // the bare row shows.
        QTest::newRow("hello") << "*HELLO" << true << false << none << none << 0 << 0 << none;
        QTest::newRow("bare hello") << "*HEL" << true << false << none << none << 0 << 0 << none;
        // In lower case it is treated as a reading, and its first two characters, "*h", fail as an
        // integer.
        QTest::newRow("hello is case-sensitive")
            << "*hello" << false << false << "*hel"
            << "o" << 0 << 0 << "'*h' is not a valid integer value";
        QTest::newRow("four characters") << "23.5" << false << false << "23,5"
                                         << "" << 0 << 0 << "'' is not a valid integer value";
        QTest::newRow("one-digit humidity")
            << "23.5 4" << false << false << "23,5"
            << "4" << 0 << 0 << "'23.5 4' is not a reading of the clock";
        QTest::newRow("negative") << "-5.2 45" << false << true << "-5,2"
                                  << "45" << -5 << 45 << none;
        // Without a leading blank every field moves one place left: "9,8 " and "5" are cut, and
        // "9." is the first field to fail.
        QTest::newRow("one integer digit") << "9.8 45" << false << false << "9,8 "
                                           << "5" << 0 << 0 << "'9.' is not a valid integer value";
        QTest::newRow("blank before one digit") << " 9.8 45" << false << true << " 9,8"
                                                << "45" << 9 << 45 << none;
        QTest::newRow("bad humidity") << "23.5 4x" << false << false << "23,5"
                                      << "4x" << 0 << 0 << "'4x' is not a valid integer value";
        QTest::newRow("first failing field named")
            << "9.8 4x" << false << false << "9,8 "
            << "x" << 0 << 0 << "'9.' is not a valid integer value";
        QTest::newRow("above the meter") << "61.0 99" << false << true << "61,0"
                                         << "99" << 61 << 99 << none;
        // Only the first seven characters are examined, so a second reading that runs on after the
        // first is ignored.
        QTest::newRow("two readings in one text") << "23.5 4823.6 49" << false << true << "23,5"
                                                  << "48" << 23 << 48 << none;
        // The clock's shape: "dd.d hh" at fixed positions; anything else is refused whole.
        QTest::newRow("plus sign") << "+5.2 45" << false << true << "+5,2"
                                   << "45" << 5 << 45 << none;
        // The first seven characters are "459.8 4", so the humidity field " 4" has a blank digit
        // and the shape check refuses the text, quoting all of it.
        QTest::newRow("burst cut mid-stream")
            << "459.8 459.8 4" << false << false << "459,"
            << " 4" << 0 << 0 << "'459.8 459.8 4' is not a reading of the clock";
        QTest::newRow("no decimal point")
            << "2355 48" << false << false << "2355"
            << "48" << 0 << 0 << "'2355 48' is not a reading of the clock";
        QTest::newRow("no decimal digit")
            << "23.x 48" << false << false << "23,x"
            << "48" << 0 << 0 << "'23.x 48' is not a reading of the clock";
        QTest::newRow("blank humidity digit")
            << "23.5  8" << false << false << "23,5"
            << " 8" << 0 << 0 << "'23.5  8' is not a reading of the clock";
        QTest::newRow("signed humidity")
            << "23.5 +8" << false << false << "23,5"
            << "+8" << 0 << 0 << "'23.5 +8' is not a reading of the clock";
        // "-." fails as an integer before the shape check is reached.
        QTest::newRow("sign without digit") << "-.5 48" << false << false << "-,5 "
                                            << "8" << 0 << 0 << "'-.' is not a valid integer value";
        QTest::newRow("empty") << "" << false << false << ""
                               << "" << 0 << 0 << "'' is not a valid integer value";
        // 1500 copies make 10500 characters; only the first reading counts.
        QTest::newRow("10 kB flood")
            << QString(QStringLiteral("23.5 48")).repeated(1500) << false << true << "23,5"
            << "48" << 23 << 48 << none;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ignored);
        QFETCH(bool, valid);
        QFETCH(QString, temperatureText);
        QFETCH(QString, humidityText);
        QFETCH(int, temperature);
        QFETCH(int, humidity);
        QFETCH(QString, error);

        // raw must keep the text exactly as given, even when it is refused.
        const Reading r = parseReading(text);
        QCOMPARE(r.raw, text);
        QCOMPARE(r.ignored, ignored);
        QCOMPARE(r.valid, valid);
        QCOMPARE(r.temperatureText, temperatureText);
        QCOMPARE(r.humidityText, humidityText);
        QCOMPARE(r.temperature, temperature);
        QCOMPARE(r.humidity, humidity);
        QCOMPARE(r.error, error);
    }

    // Each byte becomes the character with the same code, so 0xB0, 0xE9 and 0x80 become U+00B0,
    // U+00E9 and U+0080, and a zero byte does not cut the text: three bytes give three characters.
    void fromWire()
    {
        QCOMPARE(talvent::fromWire(QByteArray("23.5 48")), QStringLiteral("23.5 48"));
        QCOMPARE(talvent::fromWire(QByteArray("\xb0\xe9\x80", 3)),
                 QStringLiteral("\u00b0\u00e9\u0080"));
        QCOMPARE(talvent::fromWire(QByteArray("2\0"
                                              "3",
                                              3))
                     .size(),
                 3);
    }
};

// No application object is made, since parsing needs no event loop.
QTEST_APPLESS_MAIN(TestReading)
#include "tst_reading.moc"
