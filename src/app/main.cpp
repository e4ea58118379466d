#include "appsetup.h"
#include "clock.h"
#include "historycli.h"
#include "messageboxes.h"
#include "store/logstore.h"
#include "widgets/balloonhint.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QScreen>
#include <QTimer>

int main(int argc, char *argv[])
{
    // The history for scripts runs without a display.
    if (talvent::wantsHistoryCsv(argc, argv))
        return talvent::runHistoryCsv(argc, argv);
    QApplication app(argc, argv);
    talvent::setUpApplication(app);

    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the main window as shown on screen, then quit."),
        QStringLiteral("png"));
    options.addOption(screenshot);
    const QCommandLineOption quitAfterShow(
        QStringLiteral("quit-after-show"),
        QStringLiteral("Quit as soon as the main window has been shown (for start-up timing)."));
    options.addOption(quitAfterShow);
    talvent::addHistoryOptions(options);
    options.process(app);
    talvent::LogStore::prepare(talvent::LogStore::defaultPath());

    talvent::MessageBoxes boxes;
    talvent::setNoticeSink(&boxes);
    BalloonHint::install(&app);

    talvent::TForm10 form;
    form.keepLogs(talvent::LogStore::defaultPath());
    form.createLogWindows();
    QObject::connect(&form, &talvent::TForm10::closed, &app, &QCoreApplication::quit);
    form.show();

    if (options.isSet(quitAfterShow))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    if (options.isSet(screenshot)) {
        const QString file = options.value(screenshot);
        // Keep the pointer off the window so no hint covers the picture.
        QCursor::setPos(0, 0);
        // Give the window system time to map and paint the window before it is grabbed.
        QTimer::singleShot(1500, &form, [&form, file] {
            QScreen *screen = form.screen();
            const QPixmap shot = screen ? screen->grabWindow(form.winId()) : form.grab();
            const bool saved = !shot.isNull() && shot.save(file);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    const int result = app.exec();
    talvent::setNoticeSink(nullptr);
    return result;
}
