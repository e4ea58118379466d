// Where the program's on-demand libraries are loaded from: beside the program, then the
// installed module folder found from the program's folder, then where the build wrote them.

#include "core/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace talvent;

class TestModules : public QObject
{
    Q_OBJECT
private:
    // The process id in the name keeps the probe files of test runs that run at the same time
    // apart.
    const QString m_name =
        QStringLiteral("libtalvent_probe_%1.so").arg(QCoreApplication::applicationPid());
    QString m_beside, m_installed;

    // Makes the parent folders, then creates an empty file or empties an existing one. The result
    // is whether the file could be opened for writing.
    static bool place(const QString &file)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile touch(file);
        return touch.open(QIODevice::WriteOnly);
    }

private Q_SLOTS:
    void init()
    {
        const QDir programDir(QCoreApplication::applicationDirPath());
        m_beside = programDir.filePath(m_name);
        // cleanPath folds any ".." in the configured relative folder, giving the form of path that
        // the comparison in lookupOrder expects.
        m_installed = QDir::cleanPath(
            programDir.filePath(QStringLiteral(TALVENT_MODULE_DIR_FROM_BIN "/") + m_name));
    }

    // Runs after every data row, so a file placed in one row is not found by the next.
    void cleanup()
    {
        QFile::remove(m_beside);
        QFile::remove(m_installed);
        // The folders made for it go too, as far as they are empty.
        QDir().rmpath(QFileInfo(m_installed).absolutePath());
    }

    void lookupOrder_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only the build's") << false << false << QStringLiteral("build");
        QTest::newRow("installed") << false << true << QStringLiteral("installed");
        QTest::newRow("beside wins") << true << true << QStringLiteral("beside");
    }

    void lookupOrder()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        // The build path lies under a folder that never exists, so the "only the build's" row
        // shows that the last place is returned without checking that the file is there.
        const QString buildPath = QStringLiteral("/nonexistent/build/") + m_name;
        if (beside)
            QVERIFY(place(m_beside));
        if (installed)
            QVERIFY(place(m_installed));
        const QString found = moduleFile(buildPath);
        const QString wanted = expected == QStringLiteral("beside")      ? m_beside
                               : expected == QStringLiteral("installed") ? m_installed
                                                                         : buildPath;
        QCOMPARE(found, wanted);
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
