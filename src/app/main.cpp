/*
 * Starts the program: the command line is parsed before any application object exists, so help,
 * version, refusals and the CSV history finish without a display. Otherwise the demo, when asked,
 * prepares its settings; then the QApplication is created, the demo clocks started, the log store
 * prepared, message boxes installed as the notice sink and the main form shown. quitAfterShow and
 * screenshot make the window quit at once or save a picture of itself and exit.
 */
#include "appsetup.h"
#include "clock.h"
#include "commandline.h"
#include "demo.h"
#include "historycli.h"
#include "messageboxes.h"
#include "store/logstore.h"
#include "widgets/balloonhint.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Arguments are decoded with the local 8-bit encoding, since the parser works on QStrings.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Help, version, mistakes and the history for scripts are answered without a display.
    const talvent::CommandLine line = talvent::parseCommandLine(arguments);
    switch (line.action) {
    case talvent::CommandLine::Action::Help:
    case talvent::CommandLine::Action::Version:
        std::fputs(qPrintable(line.message), stdout);
        return line.exitCode;
    case talvent::CommandLine::Action::Refuse:
        std::fputs(qPrintable(line.message), stderr);
        return line.exitCode;
    case talvent::CommandLine::Action::HistoryCsv:
        return talvent::runHistoryCsv(argc, argv);
    case talvent::CommandLine::Action::Window:
    case talvent::CommandLine::Action::Demo:
        break;
    }

    const bool demo = line.action == talvent::CommandLine::Action::Demo;
    talvent::Demo demoSetUp;
    QString failure;
    // Demo settings are prepared before the QApplication exists; a failure exits with code 2
    // before any window.
    if (demo && !demoSetUp.prepareSettings(&failure)) {
        std::fprintf(stderr, "Talvent: %s\n", qPrintable(failure));
        return 2;
    }

    QApplication app(argc, argv);
    talvent::setUpApplication(app);
    if (demo) {
        talvent::quitOnTerminationSignals();
        // A demo whose clock processes cannot start exits with code 1.
        if (!demoSetUp.startClocks(&failure)) {
            std::fprintf(stderr, "Talvent: %s\n", qPrintable(failure));
            return 1;
        }
        const QList<qint64> clocks = demoSetUp.clockProcessIds();
        std::fprintf(stderr,
                     "Talvent: demo clocks %s on 127.0.0.1 and 127.0.0.2 port 2000 (processes "
                     "%lld and %lld), settings and data in %s\n",
                     qPrintable(demoSetUp.clocksim()), static_cast<long long>(clocks.value(0)),
                     static_cast<long long>(clocks.value(1)), qPrintable(demoSetUp.folder()));
        // The demo clocks are stopped when the application is about to quit, also after the
        // screenshot's exit.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                         [&demoSetUp] { demoSetUp.stopClocks(); });
    }
    talvent::LogStore::prepare(talvent::LogStore::defaultPath());

    talvent::MessageBoxes boxes;
    talvent::setNoticeSink(&boxes);
    BalloonHint::install(&app);

    talvent::TForm10 form;
    form.keepLogs(talvent::LogStore::defaultPath());
    form.createLogWindows();
    QObject::connect(&form, &talvent::TForm10::closed, &app, &QCoreApplication::quit);
    form.show();

    // A zero-delay timer fires once the event loop runs, after the show has been handled.
    if (line.quitAfterShow)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    if (!line.screenshot.isEmpty()) {
        const QString file = line.screenshot;
        // Keep the pointer off the window so no hint covers the picture.
        QCursor::setPos(0, 0);
        // Give the window system time to map and paint the window before it is grabbed.
        QTimer::singleShot(1500, &form, [&form, file] {
            QScreen *screen = form.screen();
            const QPixmap shot = screen ? screen->grabWindow(form.winId()) : form.grab();
            const bool saved = !shot.isNull() && shot.save(file);
            // The exit code tells whether a non-null picture was saved: 0 when saved, 1 otherwise.
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    const int result = app.exec();
    // The sink is unset before boxes is destroyed at the end of main.
    talvent::setNoticeSink(nullptr);
    return result;
}
