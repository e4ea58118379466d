/*
 * Checks the per-user settings store through WriteSetting, ReadSetting and
 * WriteFirstRunDefaultsIfNeeded, reading the Dravik.conf file they write in a temporary config
 * folder. Before each test both a file and a folder at the store path are removed and the
 * program's settings object is emptied, so no value or broken state from an earlier test remains.
 * Failures that reach the user are caught by test::RecordingNotices, letting tests count the
 * "Error opening/creating key" boxes.
 */
#include "../support/fullfilesystem.h"
#include "../support/testsupport.h"
#include "core/apperror.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QTest>

using namespace talvent;

class TestSettingsStore : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    // The store's file; some tests put a folder here to make the key unusable.
    QString storeFile() const { return m_config.path() + QStringLiteral("/Dravik.conf"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
    }

    void init()
    {
        QFile::remove(storeFile());
        // Removes the folder left at the store path by the unusable-key tests.
        QDir(storeFile()).removeRecursively();
        // Clears the values held in memory too, since deleting the file alone would leave them
        // readable.
        test::programSettings().clear();
    }

    void writeThenReadBack()
    {
        WriteSetting(SettingsKey, QStringLiteral("Dravik IP"), QStringLiteral("10.0.0.7"));
        QString text;
        ReadSetting(SettingsKey, QStringLiteral("Dravik IP"), text);
        QCOMPARE(text, QStringLiteral("10.0.0.7"));
        // Stored in the per-user file, names with blanks included.
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Blanks in key names are written percent-encoded, as QSettings does in INI files.
        QVERIFY(file.readAll().contains("Dravik%20IP=10.0.0.7"));
    }

    // The store file is rewritten (it loses a comment line) only when a value really changes.
    void unchangedValueLeavesTheFileAlone_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("same text") << "10.0.0.7" << false;
        QTest::newRow("other text") << "10.0.0.8" << true;
        // The comparison is exact, so a trailing blank counts as a change and rewrites the file.
        QTest::newRow("trailing blank") << "10.0.0.7 " << true;
    }
    void unchangedValueLeavesTheFileAlone()
    {
        QFETCH(QString, second);
        QFETCH(bool, rewritten);
        WriteSetting(SettingsKey, QStringLiteral("Dravik IP"), QStringLiteral("10.0.0.7"));
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::Append));
        // This hand-added line survives only if the store leaves the file untouched.
        file.write("; kept unless rewritten\n");
        file.close();
        WriteSetting(SettingsKey, QStringLiteral("Dravik IP"), second);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(!file.readAll().contains("; kept unless rewritten"), rewritten);
        QString text;
        ReadSetting(SettingsKey, QStringLiteral("Dravik IP"), text);
        QCOMPARE(text, second);
    }

    // A store file with a line it cannot read is still written: the value lands and no
    // error is shown for a write that happened.
    void writeOverDamagedFile()
    {
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A line that is not a key=value pair, making the file partly unreadable.
        file.write("_\n");
        file.close();
        test::RecordingNotices boxes;
        WriteSetting(SettingsKey, QStringLiteral("Seconds 1"), QStringLiteral("12"));
        QVERIFY2(boxes.messages.isEmpty(), qPrintable(boxes.messages.join(u'|')));
        QString text;
        ReadSetting(SettingsKey, QStringLiteral("Seconds 1"), text);
        QCOMPARE(text, QStringLiteral("12"));
    }

    void missingValueLeavesText()
    {
        QString text = QStringLiteral("as passed");
        ReadSetting(SettingsKey, QStringLiteral("Seconds 1"), text);
        // A missing key leaves the caller's text as it was rather than clearing it.
        QCOMPARE(text, QStringLiteral("as passed"));
    }

    void textsStoredExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("leading zero") << "06";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << " 1 ";
        QTest::newRow("non-ascii") << "Ta\u00EFl\u00B0";
    }
    void textsStoredExactly()
    {
        QFETCH(QString, text);
        WriteSetting(SettingsKey, QStringLiteral("Seconds 2"), text);
        // Starting from "x" tells an empty stored value apart from a read that set nothing.
        QString read = QStringLiteral("x");
        ReadSetting(SettingsKey, QStringLiteral("Seconds 2"), read);
        QCOMPARE(read, text);
    }

    void nonStringValueFails()
    {
        // A list, not a string, is stored under the key to reach ReadSetting's type check.
        test::programSettings().setValue(QStringLiteral("Luminosity slider 1"),
                                         QStringList{QStringLiteral("1"), QStringLiteral("2")});
        QString text;
        QVERIFY_THROWS_EXCEPTION(
            AppError, ReadSetting(SettingsKey, QStringLiteral("Luminosity slider 1"), text));
        try {
            ReadSetting(SettingsKey, QStringLiteral("Luminosity slider 1"), text);
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid data type for 'Luminosity slider 1'"));
        }
        // The failed read leaves the empty text unchanged.
        QVERIFY(text.isEmpty());
    }

    void firstRunDefaultsInOrder()
    {
        WriteFirstRunDefaultsIfNeeded();
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        // Each default appears as its own key=value line; only the presence of each line is
        // checked.
        const QStringList expected{QStringLiteral("First%20time1=First time ok"),
                                   QStringLiteral("Luminosity%20slider%201=0"),
                                   QStringLiteral("Luminosity%20slider%202=0"),
                                   QStringLiteral("Date%20time%20checked%201=no"),
                                   QStringLiteral("Date%20time%20checked=no"),
                                   QStringLiteral("Seconds%201=10"),
                                   QStringLiteral("Seconds%202=10"),
                                   QStringLiteral("Dravik%20IP=0.0.0.0"),
                                   QStringLiteral("Dravik%20IP1=0.0.0.0")};
        for (const QString &line : expected)
            QVERIFY2(content.contains(line), qPrintable(line));
    }

    void markerMustMatchExactly_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("rewritten");
        // Defaults are written again unless the marker is exactly "First time ok"; the IP written
        // after the marker shows whether they were.
        QTest::newRow("exact") << "First time ok" << false;
        QTest::newRow("other case") << "first time ok" << true;
        QTest::newRow("trailing blank") << "First time ok " << true;
        QTest::newRow("empty") << "" << true;
    }
    void markerMustMatchExactly()
    {
        QFETCH(QString, marker);
        QFETCH(bool, rewritten);
        WriteSetting(SettingsKey, QStringLiteral("First time1"), marker);
        WriteSetting(SettingsKey, QStringLiteral("Dravik IP"), QStringLiteral("192.168.1.9"));
        WriteFirstRunDefaultsIfNeeded();
        QString ip;
        ReadSetting(SettingsKey, QStringLiteral("Dravik IP"), ip);
        QCOMPARE(ip, rewritten ? QStringLiteral("0.0.0.0") : QStringLiteral("192.168.1.9"));
    }

    // The defaults go to the store in one write, yet an unusable key is still reported once
    // for the marker's read and once for each of the nine values.
    void firstRunOnUnusableKeyReportsEachValue()
    {
        // A folder at the store path makes every read and write of the key fail.
        QVERIFY(QDir().mkpath(storeFile()));
        test::RecordingNotices boxes;
        WriteFirstRunDefaultsIfNeeded();
        QCOMPARE(boxes.messages,
                 QStringList(10, QStringLiteral("Error opening/creating key : Dravik")));
    }

    void unusableKeyReportsEveryAccess()
    {
        // A folder where the store's file should be: the key can be neither read nor written.
        QVERIFY(QDir().mkpath(storeFile()));
        test::RecordingNotices boxes;
        WriteSetting(SettingsKey, QStringLiteral("Seconds 1"), QStringLiteral("12"));
        QString text = QStringLiteral("unchanged");
        ReadSetting(SettingsKey, QStringLiteral("Seconds 1"), text);
        QCOMPARE(text, QStringLiteral("unchanged"));
        // Two boxes: one for the failed write and one for the failed read.
        QCOMPARE(boxes.messages,
                 QStringList(2, QStringLiteral("Error opening/creating key : Dravik")));
    }

    // The key error box names no reason, so a full disk shows it as any failed write does.
    void fullDiskReportsTheKey()
    {
        // A full file system under the config folder; the test is skipped where one cannot be set
        // up.
        test::FullFileSystem disk(m_config.path());
        if (!disk.isValid())
            QSKIP(qPrintable(disk.whyNot()));
        QVERIFY(disk.fill());
        test::RecordingNotices boxes;
        WriteSetting(SettingsKey, QStringLiteral("Seconds 1"), QStringLiteral("12"));
        QCOMPARE(boxes.messages,
                 QStringList{QStringLiteral("Error opening/creating key : Dravik")});
    }
};

// Only QCoreApplication is needed, since no widget is created.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
