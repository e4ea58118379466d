// Both stations' ticks while a year's log is loaded, saved, exported and printed to PDF through
// the toolbar's commands, with two simulated clocks sending readings. A time source that runs 60
// times fast makes every tick cross a minute, so every tick must log one row: a minute lost or
// taken twice shows as a row that does not follow its station's previous row by one minute.
// Reports per piece of work its duration and the latest tick of either station.
//
//   bench_longwork <clocksim>

#include "app/clock.h"
#include "app/clockstation.h"
#include "core/notices.h"
#include "core/timesource.h"
#include "logfiles/logfilecommands.h"
#include "logfiles/logfileformat.h"
#include "store/logstore.h"
#include "ui_clock.h"
#include "widgets/longwork.h"
#include "yeartable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace talvent;

namespace
{

// A minute of the program's time passes in each second.
class FastClock final : public TimeSource
{
public:
    FastClock() { m_real.start(); }
    QDateTime now() const override { return m_start.addMSecs(m_real.elapsed() * 60); }

private:
    QDateTime m_start{QDate(2021, 6, 1), QTime(12, 0, 30)};
    QElapsedTimer m_real;
};

class QuietNotices final : public NoticeSink
{
public:
    void message(const QString &text) override { shown << text; }
    void information(const QString &, const QString &text) override { shown << text; }
    void error(const QString &, const QString &text) override { shown << text; }
    Answer ask(const QString &, const QString &, const QList<Answer> &) override
    {
        return Answer::Discard;
    }
    QStringList shown;
};

struct Ticks {
    QElapsedTimer clock;
    std::vector<qint64> at[2];
    // The latest a tick came after its second, in ms, since from.
    qint64 latest(qint64 from) const
    {
        qint64 worst = 0;
        for (const auto &times : at)
            for (size_t i = 1; i < times.size(); ++i)
                if (times[i] >= from)
                    worst = std::max(worst, times[i] - times[i - 1] - 1000);
        return worst;
    }
};

struct Rows {
    std::vector<QDateTime> instants[2];
    int broken = 0; // rows that do not follow the previous one by one minute
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_longwork <clocksim>\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QuietNotices notices;
    setNoticeSink(&notices);
    FastClock fast;
    setTimeSource(&fast);

    // Two clocks that send a reading five times a second, so every minute has a live one.
    std::unique_ptr<QProcess> clocks[2];
    const quint16 port = quint16(20000 + QCoreApplication::applicationPid() % 20000);
    for (int i = 0; i < 2; ++i) {
        clocks[i] = std::make_unique<QProcess>();
        clocks[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clocks[i]->start(QString::fromLocal8Bit(argv[1]),
                         {QStringLiteral("--address"), QStringLiteral("127.0.0.%1").arg(i + 1),
                          QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--interval-ms"), QStringLiteral("200")});
        if (!clocks[i]->waitForStarted(10000)) {
            std::fprintf(stderr, "clocksim did not start\n");
            return 2;
        }
    }

    TForm10 form;
    form.keepLogs(LogStore::defaultPath());
    form.createLogWindows();
    form.show();
    Ticks ticks;
    ticks.clock.start();
    Rows rows;
    for (int i = 0; i < 2; ++i) {
        ClockStation *s = form.station(i + 1);
        s->socket()->setHost(QStringLiteral("127.0.0.%1").arg(i + 1));
        s->socket()->setPort(port);
        QObject::connect(s->tickTimer(), &QTimer::timeout, &form,
                         [&ticks, i] { ticks.at[i].push_back(ticks.clock.elapsed()); });
        QObject::connect(
            s->log(), &StationLog::sampleAppended, &form, [&rows, i](const LogSample &sample, int) {
                auto &list = rows.instants[i];
                if (!list.empty() &&
                    sample.instant.toSecsSinceEpoch() / 60 - list.back().toSecsSinceEpoch() / 60 !=
                        1) {
                    ++rows.broken;
                    std::fprintf(stderr, "station %d: %s after %s\n", i + 1,
                                 qPrintable(sample.instant.toString(Qt::ISODateWithMs)),
                                 qPrintable(list.back().toString(Qt::ISODateWithMs)));
                }
                list.push_back(sample.instant);
            });
    }
    // Connecting may take a few tries while the simulated clocks start listening.
    const bool connected = waitFor(
        [&] {
            for (int i = 0; i < 2; ++i) {
                ClockStation *s = form.station(i + 1);
                if (!s->socket()->active())
                    (i == 0 ? form.ui()->VrShadowButton1 : form.ui()->VrShadowButton8)->click();
            }
            return form.station(1)->isConnected() && form.station(2)->isConnected();
        },
        20000);
    if (!connected || !waitFor([&] { return rows.instants[0].size() >= 2; }, 10000)) {
        std::fprintf(stderr, "the stations did not connect and log\n");
        return 2;
    }

    const QString year = home.filePath(QStringLiteral("year.log"));
    SaveToFile(bench::yearTable(), year);
    LogFileCommands *commands = form.logFileCommands();
    QString chosen;
    commands->runDialog = [&chosen](QDialog *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            files->selectFile(chosen);
        return true;
    };
    commands->printer()->setOutputFormat(QPrinter::PdfFormat);
    commands->printer()->setOutputFileName(home.filePath(QStringLiteral("year.pdf")));

    struct Work {
        const char *name;
        QString file;
        std::function<void()> run;
        bool timed; // held to 250 ms
    };
    const std::vector<Work> work{
        {"load", year, [&] { commands->OpenClick(); }, false},
        {"save", home.filePath(QStringLiteral("saved.log")), [&] { commands->SaveAsClick(); },
         true},
        {"export", home.filePath(QStringLiteral("year.xlsx")),
         [&] { commands->SpeedButton2Click(); }, true},
        {"print to PDF", QString(), [&] { commands->PrintClick(); }, false},
    };
    int status = 0;
    std::printf("%-14s %10s %14s %12s %10s\n", "work", "ms", "latest tick", "rows logged", "goal");
    for (const Work &w : work) {
        chosen = w.file;
        // Start just after a tick, so the work spans the next ones.
        const size_t before = ticks.at[0].size();
        waitFor([&] { return ticks.at[0].size() > before; }, 5000);
        const int rowsBefore = int(rows.instants[0].size() + rows.instants[1].size());
        const qint64 from = ticks.clock.elapsed();
        commands->activeStation = [] { return 1; };
        w.run();
        const qint64 took = ticks.clock.elapsed() - from;
        // The tick after the work shows whether the last one waited.
        const size_t after = ticks.at[0].size();
        waitFor([&] { return ticks.at[0].size() > after; }, 5000);
        const qint64 late = ticks.latest(from);
        const int logged = int(rows.instants[0].size() + rows.instants[1].size()) - rowsBefore;
        const bool ok = !w.timed || late <= 250;
        std::printf("%-14s %10lld %11lld ms %12d %10s\n", w.name, static_cast<long long>(took),
                    static_cast<long long>(late), logged, w.timed ? (ok ? "ok" : "MISSED") : "-");
        if (!ok)
            status = 1;
    }
    std::printf("rows not one minute after the previous: %d (goal 0); messages: %lld\n",
                rows.broken, static_cast<long long>(notices.shown.size()));
    for (const QString &text : notices.shown)
        std::printf("  %s\n", qPrintable(text));
    if (rows.broken != 0)
        status = 1;
    setTimeSource(nullptr);
    setNoticeSink(nullptr);
    for (auto &clock : clocks) {
        clock->kill();
        clock->waitForFinished();
    }
    return status;
}
