/*
 * Checks the command texts ClockCommand builds for the clock, the bytes toWire turns them into,
 * and how describeCommand puts received bytes back into words. The rows give the exact bytes
 * expected, which fixes the layout: a one-character code, its fields and a closing '|'.
 * secondsPart and datePart are checked on their own. The clock time and date texts are also
 * checked under several default locales.
 */
#include "link/clockcommand.h"

#include <QLocale>
#include <QTest>

using namespace talvent;

class TestClockCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // setDefault changes the locale for the whole process. Without this reset to C after each
    // test, a locale set by fixedShapesAnyLocale would carry over into the tests after it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void wireBytes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("preset 100%")
            << ClockCommand::presetBrightness(1) << QByteArray("1**********|");
        QTest::newRow("preset 75%")
            << ClockCommand::presetBrightness(2) << QByteArray("2**********|");
        QTest::newRow("preset 50%")
            << ClockCommand::presetBrightness(3) << QByteArray("3**********|");
        QTest::newRow("preset 25%")
            << ClockCommand::presetBrightness(4) << QByteArray("4**********|");
        QTest::newRow("preset off")
            << ClockCommand::presetBrightness(5) << QByteArray("5**********|");

        // The slider value is not sent as is. 49 becomes 101, 50 becomes 100 and 99 becomes 51,
        // that is 150 minus the value, with no padding, so 99 yields a two-digit field.
        QTest::newRow("slider 49")
            << ClockCommand::setBrightness(49) << QByteArray("6101********|");
        QTest::newRow("slider 50")
            << ClockCommand::setBrightness(50) << QByteArray("6100********|");
        QTest::newRow("slider 99") << ClockCommand::setBrightness(99) << QByteArray("651********|");

        // The expected bytes are given in hex here and compared byte for byte with toWire's
        // output.
        QTest::newRow("set time") << ClockCommand::setTime(QStringLiteral("14:05:09"))
                                  << QByteArray::fromHex("3731343a30353a30397c");

        const QString t = QStringLiteral("14:05:09");
        const QString d = QStringLiteral("09/01/2021");
        // A cycle command is '7', then the time, the seconds part, the date part and "**|". With
        // "10" and "09/01/2021" this gives "010090121" when the cycle is on. When it is off, the
        // seconds part is "000" and the date part ends in the century digits, giving "000090120".
        QTest::newRow("cycle on") << ClockCommand::setTimeAndDateCycle(t, QStringLiteral("10"), d,
                                                                       true)
                                  << QByteArray("714:05:09010090121**|");
        QTest::newRow("cycle off")
            << ClockCommand::setTimeAndDateCycle(t, QStringLiteral("10"), d, false)
            << QByteArray("714:05:09000090120**|");
        // With empty seconds and the cycle on, the seconds part vanishes entirely. With the cycle
        // off it is still "000".
        QTest::newRow("cycle on, empty seconds")
            << ClockCommand::setTimeAndDateCycle(t, QString(), d, true)
            << QByteArray("714:05:09090121**|");
        QTest::newRow("cycle off, empty seconds")
            << ClockCommand::setTimeAndDateCycle(t, QString(), d, false)
            << QByteArray("714:05:09000090120**|");
        // Date fields are picked by position, not parsed. "9/1/21" gives "9//2": the characters at
        // indexes 0, 1, 3 and 4, since the year indexes lie past its end.
        QTest::newRow("cycle on, short date")
            << ClockCommand::setTimeAndDateCycle(t, QStringLiteral("5"), QStringLiteral("9/1/21"),
                                                 true)
            << QByteArray("714:05:090059//2**|");

        QTest::newRow("reset module") << ClockCommand::resetModule() << QByteArray("8|");
        QTest::newRow("calibrate")
            << ClockCommand::calibrate(QStringLiteral("12"), QStringLiteral("3"),
                                       QStringLiteral("5"))
            << QByteArray("912*3*5*|");
        QTest::newRow("calibrate, empty fields")
            << ClockCommand::calibrate(QString(), QString(), QString()) << QByteArray("9***|");
        // Calibrate fields go out exactly as typed, so a '|' or '*' inside a field is sent
        // unchanged among the separators.
        QTest::newRow("fields not escaped")
            << ClockCommand::calibrate(QStringLiteral("1|"), QStringLiteral("*"), QString())
            << QByteArray("91|****|");

        // toWire sends one byte per character in Latin-1, so é stays a single byte. Every
        // character outside Latin-1 becomes one '?'. That includes a character beyond the basic
        // plane, which is two UTF-16 units but gives a single '?', and a lone surrogate.
        QTest::newRow("latin-1 letter in time")
            << ClockCommand::setTime(QStringLiteral("14:05:09 n\u00e9"))
            << QByteArray("714:05:09 n\xe9|");
        QTest::newRow("non-latin-1 letters in time")
            << ClockCommand::setTime(QStringLiteral("2:05:09 \u5348\u5f8c"))
            << QByteArray("72:05:09 ??|");
        QTest::newRow("character beyond the basic plane")
            << ClockCommand::setTime(QStringLiteral("14:05:09\U0001F552"))
            << QByteArray("714:05:09?|");
        QTest::newRow("lone surrogate")
            << ClockCommand::setTime(QString(QChar(0xD800))) << QByteArray("7?|");
    }
    void wireBytes()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toWire(command), bytes);
    }

    // secondsPart pads an interval of up to three characters with leading zeros without checking
    // that they are digits, so " 7" becomes "0 7". Four characters, or none, give an empty part.
    // Stopping always gives "000".
    void secondsPart_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("one character") << "5" << true << "005";
        QTest::newRow("two characters") << "10" << true << "010";
        QTest::newRow("three characters") << "120" << true << "120";
        QTest::newRow("four characters") << "1234" << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("blank kept") << " 7" << true << "0 7";
        QTest::newRow("stop") << "10" << false << "000";
        QTest::newRow("stop, empty") << "" << false << "000";
    }
    void secondsPart()
    {
        QFETCH(QString, interval);
        QFETCH(bool, start);
        QFETCH(QString, seconds);
        QCOMPARE(ClockCommand::secondsPart(interval, start), seconds);
    }

    // datePart takes the characters at indexes 0, 1, 3 and 4, then 8 and 9 when starting or 6 and
    // 7 when stopping, skipping any past the end. So "09/01/2021" gives "090121" or "090120", and
    // "09/01/202" gives "09012".
    void datePart_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("field");
        QTest::newRow("start: year's last digits") << "09/01/2021" << true << "090121";
        QTest::newRow("stop: century digits") << "09/01/2021" << false << "090120";
        QTest::newRow("nine characters") << "09/01/202" << true << "09012";
        QTest::newRow("eight characters") << "09/01/20" << true << "0901";
        QTest::newRow("eight characters, stop") << "09/01/20" << false << "090120";
        QTest::newRow("four characters") << "09/0" << true << "090";
        QTest::newRow("one character") << "9" << false << "9";
        QTest::newRow("empty") << "" << true << "";
    }
    void datePart()
    {
        QFETCH(QString, date);
        QFETCH(bool, start);
        QFETCH(QString, field);
        QCOMPARE(ClockCommand::datePart(date, start), field);
    }

    // The clock gets the same bytes whatever the user's regional formats.
    void fixedShapesAnyLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("de_DE") << "de_DE";
        QTest::newRow("ja_JP") << "ja_JP";
    }
    void fixedShapesAnyLocale()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // Both texts must come out zero-padded, with colons and day/month/year slashes, whatever
        // the default locale. For example, 9:05 must be written "09:05:00".
        const QString time = clockTimeField(QTime(14, 5, 9));
        const QString date = clockDateText(QDate(2021, 1, 9));
        QCOMPARE(time, QStringLiteral("14:05:09"));
        QCOMPARE(date, QStringLiteral("09/01/2021"));
        QCOMPARE(clockTimeField(QTime(9, 5, 0)), QStringLiteral("09:05:00"));
        QCOMPARE(toWire(ClockCommand::setTimeAndDateCycle(time, QStringLiteral("10"), date, true)),
                 QByteArray("714:05:09010090121**|"));
    }

    void describeCommand_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("words");
        // describeCommand reads wire bytes, with or without the closing '|'. The brightness it
        // names is the number sent, so "651" reads as brightness 51, and code 5 reads as display
        // off rather than as a preset. Bytes that fit no known shape are quoted, with control
        // bytes shown as \x escapes.
        QTest::newRow("set time") << QByteArray("714:05:09|") << "set time 14:05:09";
        QTest::newRow("without terminator") << QByteArray("714:05:09") << "set time 14:05:09";
        QTest::newRow("cycle on")
            << QByteArray("714:05:09010090121**|")
            << "set time 14:05:09, display cycle every 10 s with date 09.01.21";
        QTest::newRow("cycle off")
            << QByteArray("714:05:09000090120**|") << "set time 14:05:09, display cycle off";
        QTest::newRow("cycle without seconds")
            << QByteArray("714:05:09090121**|")
            << "set time 14:05:09, display cycle without interval, date 09.01.21";
        QTest::newRow("brightness 100") << QByteArray("6100********|") << "brightness 100";
        QTest::newRow("brightness 51") << QByteArray("651********|") << "brightness 51";
        QTest::newRow("display off") << QByteArray("5**********|") << "display off";
        QTest::newRow("preset 100%") << QByteArray("1**********|") << "preset brightness 100%";
        QTest::newRow("preset 75%") << QByteArray("2**********|") << "preset brightness 75%";
        QTest::newRow("preset 25%") << QByteArray("4**********|") << "preset brightness 25%";
        QTest::newRow("calibrate") << QByteArray("912*3*5*|") << "calibrate 12/3/5";
        QTest::newRow("calibrate, empty") << QByteArray("9***|") << "calibrate //";
        QTest::newRow("reset module") << QByteArray("8|") << "reset module";
        QTest::newRow("empty") << QByteArray("|") << "empty command";
        QTest::newRow("unknown code") << QByteArray("0abc|") << "unknown command \"0abc|\"";
        QTest::newRow("short time") << QByteArray("71:2|") << "unknown command \"71:2|\"";
        QTest::newRow("bad brightness")
            << QByteArray("6x********|") << "unknown command \"6x********|\"";
        QTest::newRow("control bytes")
            << QByteArray("8\r\n|") << "unknown command \"8\\x0d\\x0a|\"";
    }
    void describeCommand()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, words);
        QCOMPARE(talvent::describeCommand(command), words);
    }
};

// QTEST_APPLESS_MAIN creates no application object, since none of these checks needs an event
// loop.
QTEST_APPLESS_MAIN(TestClockCommand)
#include "tst_clockcommand.moc"
