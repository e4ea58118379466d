/*
 * Table-driven checks of the core helpers: punctuation and titles of error boxes, integer and
 * float parsing, time text per locale, the handler that turns an AppError into an error notice,
 * and text cutting. For integers and floats, each parse row is checked twice. The parse function
 * must return the expected flag and value, and the throwing variant must raise AppError on every
 * row that fails to parse. RecordingSink stands in for the notice sink so the handler's error can
 * be read back.
 */
#include "core/handler.h"
#include "core/notices.h"
#include "core/regional.h"

#include <QTest>

using namespace talvent;

// Joins caption and text with ':' for information and title and text with '|' for errors, so one
// list entry holds both parts.
class RecordingSink : public NoticeSink {
public:
    QStringList messages, errors;
    void message(const QString &text) override { messages << text; }
    void information(const QString &caption, const QString &text) override
    {
        messages << caption + u':' + text;
    }
    void error(const QString &title, const QString &text) override { errors << title + u'|' + text; }
};

class TestCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a dot") << "No address specified" << "No address specified.";
        // A closing quote is not end punctuation, so it gets a dot too.
        QTest::newRow("quote gets a dot") << "'' is not a valid integer value"
                                          << "'' is not a valid integer value.";
        QTest::newRow("dot stays") << "Done." << "Done.";
        // Text that already ends in '.', '!', ',' or a blank is left alone, while a digit or a
        // slash gets a dot, and empty text stays empty.
        QTest::newRow("bang stays") << "Failed !" << "Failed !";
        QTest::newRow("comma stays") << "a," << "a,";
        QTest::newRow("blank stays") << "file " << "file ";
        QTest::newRow("digit gets a dot") << "error 5" << "error 5.";
        QTest::newRow("slash gets a dot") << "a/" << "a/.";
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(talvent::errorBoxText(message), shown);
    }

    void errorBoxTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/Talvent" << "Talvent";
        // The Windows path in this row gets its backslashes turned into slashes before the call,
        // and the upper-case name must still come out as "Talvent".
        QTest::newRow("windows exe") << "C:\\x\\TALVENT.EXE" << "Talvent";
        // The title stops at the first dot, so "Talvent.v4.exe" gives "Talvent".
        QTest::newRow("first dot") << "/opt/Talvent.v4.exe" << "Talvent";
    }
    void errorBoxTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QString p = path;
        p.replace(u'\\', u'/');
        QCOMPARE(talvent::errorBoxTitle(p), title);
    }

    void integerConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "23" << true << 23;
        QTest::newRow("leading blank") << " 9" << true << 9;
        QTest::newRow("sign") << "-5" << true << -5;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("leading zero") << "06" << true << 6;
        // A leading '$' means hexadecimal: 1A is 16 + 10 = 26.
        QTest::newRow("hex") << "$1A" << true << 26;
        QTest::newRow("decimal point") << "9." << false << 0;
        // Leading blanks are accepted but trailing ones are not.
        QTest::newRow("trailing blank") << "48 " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("letters") << "ab" << false << 0;
        QTest::newRow("only sign") << "-" << false << 0;
        // One more than the largest int must fail instead of wrapping.
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
    }
    void integerConversion()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        int parsed = 0;
        QCOMPARE(parseInteger(text, parsed), ok);
        if (ok)
            QCOMPARE(parsed, value);
        else
            QVERIFY_THROWS_EXCEPTION(AppError, toInteger(text));
    }

    void floatConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "23,5" << QChar(u',') << true << 23.5;
        // Only the given separator counts as the decimal mark, so a comma fails when the point is
        // asked for.
        QTest::newRow("comma in point locale") << "23,5" << QChar(u'.') << false << 0.0;
        QTest::newRow("point") << "23.5" << QChar(u'.') << true << 23.5;
        QTest::newRow("blanks") << " -5,2 " << QChar(u',') << true << -5.2;
        // An exponent is accepted: 1,5 × 10² = 150.
        QTest::newRow("exponent") << "1,5e2" << QChar(u',') << true << 150.0;
        QTest::newRow("no digits") << "," << QChar(u',') << false << 0.0;
        QTest::newRow("empty") << "" << QChar(u',') << false << 0.0;
        QTest::newRow("two separators") << "1,2,3" << QChar(u',') << false << 0.0;
        QTest::newRow("zero") << "0,0" << QChar(u',') << true << 0.0;
    }
    void floatConversion()
    {
        QFETCH(QString, text);
        QFETCH(QChar, separator);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double parsed = 0;
        QCOMPARE(parseFloat(text, separator, parsed), ok);
        if (ok)
            QCOMPARE(parsed, value);
        else
            QVERIFY_THROWS_EXCEPTION(AppError, toFloat(text, separator));
    }

    void longTimeWithoutZone_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << "C" << "14:05:09";
        QTest::newRow("en_GB") << "en_GB" << "14:05:09";
        QTest::newRow("de_DE") << "de_DE" << "14:05:09";
        QTest::newRow("en_US") << "en_US" << "2:05:09\u202FPM";
    }
    void longTimeWithoutZone()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QString shown = longTimeText(QTime(14, 5, 9), QLocale(locale));
        // Blanks become U+202F so the en_US text compares equal whichever space the locale data
        // puts before PM.
        shown.replace(u' ', u'\u202F');
        QCOMPARE(shown, text);
    }

    void handlerShowsErrorAndStops()
    {
        RecordingSink sink;
        setNoticeSink(&sink);
        int steps = 0;
        // The thrown error stops the lambda, so steps stays at 1, and runHandler returns false
        // after reporting one error.
        const bool ok = runHandler([&] {
            ++steps;
            toInteger(QStringLiteral("x"));
            ++steps;
        });
        // Cleared so later cases don't write into this stack sink after it is gone.
        setNoticeSink(nullptr);
        QVERIFY(!ok);
        QCOMPARE(steps, 1);
        QCOMPARE(sink.errors.size(), 1);
        QVERIFY(sink.errors.first().endsWith(QStringLiteral("'x' is not a valid integer value.")));
    }

    void cutPositions()
    {
        // Positions count from 1: in "14:05:09", position 4 is the '0' of the minutes, and five
        // characters from there give "05:09".
        QCOMPARE(cut(QStringLiteral("14:05:09"), 4, 5), QStringLiteral("05:09"));
        // Only one character is left at position 7 of a seven-character string, so the result is
        // shorter than asked for.
        QCOMPARE(cut(QStringLiteral("9:05:00"), 7, 2), QStringLiteral("0"));
        // A start past the end gives an empty string.
        QCOMPARE(cut(QStringLiteral("23.5"), 6, 2), QString());
        QCOMPARE(cut(QString(), 1, 4), QString());
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
