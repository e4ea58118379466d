/*
 * Runs the --history-csv export without a window. wantsHistoryCsv scans the raw argv, so the
 * export path can be chosen before any GUI object is built. runHistoryCsv then makes a
 * QCoreApplication, checks the options in order, opens the history store at its default path and
 * writes the chosen range through a QSaveFile. Each failure prints one line on standard error and
 * returns exit status 2; success returns 0.
 */
#include "historycli.h"

#include "store/historycsv.h"
#include "store/logstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace talvent
{

namespace
{

const QString CsvOption = QStringLiteral("history-csv");
const QString ClockOption = QStringLiteral("clock");
const QString FromOption = QStringLiteral("from");
const QString ToOption = QStringLiteral("to");

int refuse(const QString &why)
{
    std::fprintf(stderr, "Talvent: %s\n", qPrintable(why));
    return 2;
}

// A local time as the command line takes it, or an invalid one.
QDateTime localTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm"));
    // The text has to print back exactly as given, so only the YYYY-MM-DDTHH:MM form is taken and
    // anything else becomes an invalid time.
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm")) == text ? time : QDateTime();
}

} // namespace

void addHistoryOptions(QCommandLineParser &parser)
{
    parser.addOptions(
        {{CsvOption,
          QStringLiteral("Write a clock's history from --from to --to (local times; --to not "
                         "included) as CSV to the file, then quit; no window is shown."),
          QStringLiteral("file")},
         {ClockOption, QStringLiteral("The clock of --history-csv: 1 or 2."), QStringLiteral("N")},
         {FromOption, QStringLiteral("The first minute of --history-csv."),
          QStringLiteral("YYYY-MM-DDTHH:MM")},
         {ToOption, QStringLiteral("The minute after the last of --history-csv."),
          QStringLiteral("YYYY-MM-DDTHH:MM")}});
}

bool wantsHistoryCsv(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--history-csv") == 0 ||
            std::strncmp(argv[i], "--history-csv=", 14) == 0)
            return true;
    return false;
}

int runHistoryCsv(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Talvent"));
    QCommandLineParser options;
    addHistoryOptions(options);
    // Only the history options are known to this parser, so any window option here is refused as
    // unknown.
    if (!options.parse(app.arguments()))
        return refuse(options.errorText());
    if (!options.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument \"%1\"")
                          .arg(options.positionalArguments().constFirst()));
    const QString file = options.value(CsvOption);
    if (file.isEmpty())
        return refuse(QStringLiteral("--history-csv needs a file"));
    bool isNumber = false;
    const int clock = options.value(ClockOption).toInt(&isNumber);
    // toInt fails on empty text, so a missing or non-numeric --clock gets the same message as any
    // number other than 1 or 2.
    if (!options.isSet(ClockOption) || !isNumber || (clock != 1 && clock != 2))
        return refuse(QStringLiteral("--clock must be 1 or 2"));
    const QDateTime from = localTime(options.value(FromOption));
    const QDateTime to = localTime(options.value(ToOption));
    if (!from.isValid())
        return refuse(QStringLiteral("--from must be a local time as YYYY-MM-DDTHH:MM, not \"%1\"")
                          .arg(options.value(FromOption)));
    if (!to.isValid())
        return refuse(QStringLiteral("--to must be a local time as YYYY-MM-DDTHH:MM, not \"%1\"")
                          .arg(options.value(ToOption)));
    // Equal times pass and select no minute, since --to is not included.
    if (to < from)
        return refuse(QStringLiteral("--to is before --from"));

    const QString store = LogStore::defaultPath();
    // This is checked first so that a missing store gets its own message instead of an open
    // failure.
    if (!QFileInfo::exists(store))
        return refuse(QStringLiteral("there is no history at %1").arg(store));
    HistoryQuery query(store);
    if (!query.open())
        return refuse(
            QStringLiteral("the history at %1 cannot be read: %2").arg(store, query.lastError()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return refuse(QStringLiteral("cannot create %1: %2").arg(file, out.errorString()));
    QString error;
    // The range goes to the query as milliseconds since the epoch, written in CsvFormat's default
    // settings.
    if (!writeHistoryCsv(query, clock, from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch(),
                         CsvFormat(), &out, &error)) {
        out.cancelWriting();
        return refuse(QStringLiteral("the history was not written to %1: %2").arg(file, error));
    }
    if (!out.commit())
        return refuse(QStringLiteral("cannot create %1: %2").arg(file, out.errorString()));
    return 0;
}

} // namespace talvent
