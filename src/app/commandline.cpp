/*
 * Turns main()'s arguments into one CommandLine decision before any application object exists.
 * Qt's own window-system options are stripped first. The rest go through a QCommandLineParser that
 * also carries the history export's options. The result is checked in a fixed order: parse errors
 * and stray positional arguments, then help, version, the history export with its conflicts, and
 * last the window or demo with their extras. Every mistake becomes a Refuse with exit status 2 and
 * a one-line message.
 */
#include "commandline.h"

#include "buildrevision.h"
#include "historycli.h"

#include <QCommandLineParser>
#include <QSet>

namespace talvent
{

namespace
{

const QString ScreenshotOption = QStringLiteral("screenshot");
const QString QuitAfterShowOption = QStringLiteral("quit-after-show");
const QString DemoOption = QStringLiteral("demo");
const QString HelpOption = QStringLiteral("help");
const QString VersionOption = QStringLiteral("version");

// QApplication takes these itself (and removes them) when it is created.
const QSet<QString> &qtOptionsWithValue()
{
    // A function-local static, built on the first call and shared by every later one.
    static const QSet<QString> names{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("style"),           QStringLiteral("stylesheet")};
    return names;
}

const QSet<QString> &qtFlags()
{
    static const QSet<QString> names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                     QStringLiteral("nograb"), QStringLiteral("dograb"),
                                     QStringLiteral("sync")};
    return names;
}

// The arguments without Qt's own options, which the parser would call unknown.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    // Index 0 is the program's name and is always kept. Anything not starting with a dash is kept
    // too, so the value after a kept option stays with it.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(u'-')) {
            kept.append(argument);
            continue;
        }
        // Everything after "--" is kept unchanged, so Qt-looking names there reach the parser as
        // positional arguments.
        if (argument == QStringLiteral("--")) {
            kept.append(arguments.mid(i));
            break;
        }
        // Both "-style" and "--style" give the name "style", and whatever follows "=" is cut off
        // for the lookup.
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const bool hasInlineValue = name.contains(u'=');
        name = name.section(u'=', 0, 0);
        // "-style=fusion" drops one argument, while "-style fusion" drops the option and the next
        // argument, its value.
        if (qtOptionsWithValue().contains(name)) {
            if (!hasInlineValue)
                ++i;
            continue;
        }
        if (qtFlags().contains(name) || name.startsWith(QStringLiteral("qmljsdebugger")))
            continue;
        // Unknown options stay so that the parser can report them as unknown.
        kept.append(argument);
    }
    return kept;
}

// Every refusal carries exit status 2 and a message prefixed with the program's name and ended by
// a newline, ready for standard error.
CommandLine refused(const QString &why)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.exitCode = 2;
    line.message = QStringLiteral("Talvent: %1\n").arg(why);
    return line;
}

QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    // The parser names the program as it was started; the help names the installed command.
    text.replace(0, text.indexOf(u'\n'), QStringLiteral("Usage: talvent [options]"));
    return text;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Talvent monitors and controls up to two networked desk clocks."));
    parser.addOptions(
        {{{QStringLiteral("h"), HelpOption}, QStringLiteral("Show this help and quit.")},
         {{QStringLiteral("v"), VersionOption},
          QStringLiteral("Show the version and the build's details and quit.")},
         {DemoOption,
          QStringLiteral("Start two simulated clocks on 127.0.0.1 and 127.0.0.2 and use a "
                         "throw-away settings and data folder instead of yours.")},
         {ScreenshotOption,
          QStringLiteral("Save a picture of the main window as shown on screen, then quit."),
          QStringLiteral("png")},
         {QuitAfterShowOption,
          QStringLiteral(
              "Quit as soon as the main window has been shown (for start-up timing).")}});
    // The history options are added here too, so --history-csv and its companions are not unknown
    // to this parser and appear in the help.
    addHistoryOptions(parser);

    if (!parser.parse(withoutQtOptions(arguments)))
        return refused(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refused(QStringLiteral("unexpected argument \"%1\"")
                           .arg(parser.positionalArguments().constFirst()));

    CommandLine line;
    // Help is checked before version, so with both given only the help is shown.
    if (parser.isSet(HelpOption)) {
        line.action = CommandLine::Action::Help;
        line.message = helpText(parser);
        return line;
    }
    if (parser.isSet(VersionOption)) {
        line.action = CommandLine::Action::Version;
        line.message = versionText();
        return line;
    }
    // --history-csv wins over the window. Combining it with a window option is refused rather than
    // one of them being ignored.
    if (parser.isSet(QStringLiteral("history-csv"))) {
        if (parser.isSet(DemoOption) || parser.isSet(ScreenshotOption) ||
            parser.isSet(QuitAfterShowOption))
            return refused(QStringLiteral("--history-csv shows no window: it takes no --demo, "
                                          "--screenshot or --quit-after-show"));
        line.action = CommandLine::Action::HistoryCsv;
        return line;
    }
    // Without --history-csv its companions are refused; for example "--clock 1" alone gives
    // "--clock goes with --history-csv".
    for (const QString &historyOnly :
         {QStringLiteral("clock"), QStringLiteral("from"), QStringLiteral("to")})
        if (parser.isSet(historyOnly))
            return refused(QStringLiteral("--%1 goes with --history-csv").arg(historyOnly));
    line.action =
        parser.isSet(DemoOption) ? CommandLine::Action::Demo : CommandLine::Action::Window;
    // The screenshot option takes a value, with "png" only its placeholder in the help, so this
    // stays empty unless the option is given.
    line.screenshot = parser.value(ScreenshotOption);
    line.quitAfterShow = parser.isSet(QuitAfterShowOption);
    return line;
}

QString versionText()
{
    // qVersion() is the Qt library loaded at run time and QT_VERSION_STR the one compiled against;
    // both are printed because they can differ.
    return QStringLiteral("Talvent %1\nrevision %2, %3 build, Qt %4 (built against %5), %6\n")
        .arg(QStringLiteral(TALVENT_VERSION), QStringLiteral(TALVENT_REVISION),
             QStringLiteral(TALVENT_BUILD_TYPE), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR), QStringLiteral(TALVENT_COMPILER));
}

} // namespace talvent
