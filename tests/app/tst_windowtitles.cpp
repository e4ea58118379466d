// The titles the window system shows, read back from a real X server: exactly the windows' own
// captions, with nothing appended.

#include "../support/testsupport.h"
#include "app/appsetup.h"
#include "app/clock.h"
#include "measurements/logwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

using namespace talvent;

namespace
{

// The window's _NET_WM_NAME as the X server holds it, or why it could not be read.
QString shownTitle(QWidget *window)
{
    // xprop prints a line such as NAME(TYPE) = "title", so the text between the first quote and
    // the final character is the title. Output with no quote, such as an error, is returned whole.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not finish)");
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype quote = out.indexOf(u'"');
    return quote < 0 ? out : out.mid(quote + 1).chopped(1);
}

} // namespace

class TestWindowTitles : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        // The titles are read through xprop, so only the xcb platform can run this.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        QVERIFY(m_config.isValid());
        test::useTemporaryConfig(m_config);
        test::seedSettings();
    }

    void titlesAreTheCaptions()
    {
        test::RecordingNotices boxes;
        TForm10 form;
        form.createLogWindows();
        form.show();
        // Both log windows are shown, so their own captions are checked beside the main form's.
        form.logWindow(1)->show();
        form.logWindow(2)->show();
        QMessageBox information(QMessageBox::Information, QStringLiteral("Information"),
                                QStringLiteral("Failed to join network !"), QMessageBox::Ok, &form);
        information.show();
        const QList<std::pair<QWidget *, QString>> windows{
            {&form, QStringLiteral("Talvent v4.11")},
            {form.logWindow(1), QStringLiteral("Log")},
            {form.logWindow(2), QStringLiteral("Log 1")},
            {&information, QStringLiteral("Information")}};
        for (const auto &[window, title] : windows) {
            // Each window is waited on until it is exposed, so it exists on the server before
            // xprop reads it.
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(shownTitle(window), title);
        }
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A custom main lets the application's own setup run on the QApplication before any test
    // executes.
    talvent::setUpApplication(app);
    TestWindowTitles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowtitles.moc"
