// Every input the fuzzers were seeded with or found a fault with, through the same entry points.

#include "fuzzentries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace talvent;

using Entry = QString (*)(const QByteArray &);
// Registered so that each data row can carry the check function through QFETCH.
Q_DECLARE_METATYPE(Entry)

class TestFuzzRegressions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void input_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Entry>("entry");
        // Each target's name is also the name of its folder under corpus and under regressions.
        const struct {
            const char *target;
            Entry entry;
        } targets[] = {{"reading", &fuzz::checkReading},
                       {"logfile", &fuzz::checkLogFile},
                       {"serialsettings", &fuzz::checkSerialSettings}};
        const QDir root(QStringLiteral(TALVENT_FUZZ_DIR));
        for (const auto &t : targets) {
            qsizetype seeds = 0;
            for (const char *kind : {"corpus", "regressions"}) {
                const QDir dir(root.filePath(QStringLiteral("%1/%2").arg(kind, t.target)));
                // Hidden files are included so inputs whose names begin with a dot still run;
                // sorting by name keeps the row order stable.
                const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
                for (const QString &file : files) {
                    const QString name = QStringLiteral("%1/%2/%3").arg(kind, t.target, file);
                    QTest::newRow(qPrintable(name)) << dir.filePath(file) << t.entry;
                }
                if (QLatin1String(kind) == QLatin1String("corpus"))
                    seeds = files.size();
            }
            // Only the corpus count is checked: a target's regressions folder may be empty.
            QVERIFY2(seeds > 0, t.target); // a lost corpus folder must not pass silently
        }
    }
    void input()
    {
        QFETCH(QString, path);
        QFETCH(Entry, entry);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        // The entry point returns an empty string when the input passes, otherwise a description
        // that becomes the failure message.
        const QString broken = entry(file.readAll());
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }
};

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
