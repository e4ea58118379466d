// The start-up floor: a bare Qt main window of the program's size, started and ended the way
// the program is with --quit-after-show.

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption quitAfterShow(QStringLiteral("quit-after-show"),
                                           QStringLiteral("Quit as soon as the window is shown."));
    options.addOption(quitAfterShow);
    options.process(app);

    QMainWindow window;
    window.resize(1387, 972);
    window.show();
    if (options.isSet(quitAfterShow))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
