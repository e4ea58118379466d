// Logs one station's minutes through the store as the program does, printing each row once it is
// logged, until it is killed; or prints what the store gives back. The crash tests run it.
//
//   logdriver <db path> run    rows "row <row> <date> <time> <temperature> <humidity>"
//   logdriver <db path> dump   the restored rows, the store's samples, then "cursor <n>"

#include "store/logjournal.h"
#include "store/logstore.h"
#include "storesamples.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

using namespace talvent;

namespace
{

// Far more than a test waits for, so a run left alone still ends.
constexpr int MaxRows = 100000;

void print(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString rowLine(const LogTable &table, int row)
{
    QStringList cells{QStringLiteral("row"), QString::number(row)};
    for (int c = 0; c < LogTable::DefaultColumns; ++c)
        cells << table.cell(c, row);
    return cells.join(u' ');
}

// The samples table read on a connection of its own, as the store left it.
void printSamples(const QString &path)
{
    const QString name = QStringLiteral("logdriver-dump");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT minute, offset_min, t10, humidity "
                                               "FROM samples WHERE station = 1 ORDER BY minute")))
            while (q.next()) {
                // The texts as storesamples.h writes them, from the instant and the values.
                const QDateTime at = QDateTime::fromMSecsSinceEpoch(
                    q.value(0).toLongLong() * 60000, QTimeZone(q.value(1).toInt() * 60));
                const int tenths = q.value(2).toInt();
                print(QStringLiteral("sample %1 %2 %3,%4 %5")
                          .arg(at.toString(QStringLiteral("dd.MM.yyyy")),
                               at.toString(QStringLiteral("HH:mm:ss")))
                          .arg(tenths / 10)
                          .arg(tenths % 10)
                          .arg(q.value(3).toInt()));
            }
        else
            print(QStringLiteral("message samples unreadable: %1").arg(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 ||
        (args.at(2) != QLatin1String("run") && args.at(2) != QLatin1String("dump"))) {
        std::fputs("usage: logdriver <db path> run|dump\n", stderr);
        return 2;
    }
    const QString path = args.at(1);

    LogStore store(path);
    const LogStore::Opened opened = store.open();
    print(opened.ok ? QStringLiteral("open ok")
                    : QStringLiteral("open failed %1").arg(opened.error));
    if (!opened.setAsideAs.isEmpty())
        print(QStringLiteral("message set aside as %1 (%2)").arg(opened.setAsideAs, opened.damage));
    StationLog log(1);
    LogJournal journal(&store, &log);
    QObject::connect(&journal, &LogJournal::message,
                     [](const QString &text) { print(QStringLiteral("message ") + text); });
    journal.restore(opened.setAsideAs.isEmpty() ? nullptr : &opened.salvaged[0]);

    if (args.at(2) == QLatin1String("dump")) {
        // Up to the last row holding anything, so a row past the cursor shows too.
        const int end = std::max(log.cursor(), StationLog::dataEnd(log.table()));
        for (int row = 1; row < end; ++row)
            print(rowLine(log.table(), row));
        printSamples(path);
        print(QStringLiteral("cursor %1").arg(log.cursor()));
        return 0;
    }

    for (int i = 0; i < MaxRows; ++i) {
        const int row = log.cursor();
        log.append(test::sampleFor(row));
        print(rowLine(log.table(), row));
    }
    return 0;
}
