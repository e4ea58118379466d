// Start-up time of the program against a bare Qt window: each is started N times in turn on the
// offscreen platform with a throw-away settings folder, from process start to its exit right
// after the window is shown; the medians are compared. Once for a usual start (the folder kept
// from an unmeasured first start), which the goal is about, and once for a user's first start
// (a new folder every time), which also creates both settings files: four flushed writes that a
// bare window has no counterpart for, paid once per user.
//
//   bench_startup <Talvent> <bare_window> [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Milliseconds from start to exit; negative when the program failed.
double startOnce(const QString &program, const QString &configDir = QString())
{
    QTemporaryDir fresh;
    QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir.isEmpty() ? fresh.path() : configDir);
    // The logs' store lives beside the settings: a usual start finds one, a first start none.
    env.insert(QStringLiteral("XDG_DATA_HOME"), configDir.isEmpty() ? fresh.path() : configDir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QStringLiteral("--quit-after-show")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_startup <Talvent> <bare_window> [runs]\n");
        return 2;
    }
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 15;
    const QString program = args.at(1);
    const QString bare = args.at(2);
    QTemporaryDir programConfig;
    QTemporaryDir bareConfig;
    // One unmeasured start each writes the first-start settings and brings the libraries into
    // the page cache.
    if (startOnce(program, programConfig.path()) < 0 || startOnce(bare, bareConfig.path()) < 0) {
        std::fprintf(stderr, "a program did not start and quit cleanly\n");
        return 1;
    }
    struct Series {
        const char *name;
        bool fresh;
        const char *goal;
        std::vector<double> program;
        std::vector<double> bare;
    };
    Series series[] = {{"usual start", false, "goal 2 or less", {}, {}},
                       {"first start", true, "once per user, settings files written", {}, {}}};
    for (int i = 0; i < runs; ++i) {
        for (Series &s : series) {
            s.program.push_back(startOnce(program, s.fresh ? QString() : programConfig.path()));
            s.bare.push_back(startOnce(bare, s.fresh ? QString() : bareConfig.path()));
            if (s.program.back() < 0 || s.bare.back() < 0)
                return 1;
        }
    }
    bool met = true;
    for (const Series &s : series) {
        const double p = median(s.program);
        const double b = median(s.bare);
        if (!s.fresh)
            met = p / b <= 2;
        std::printf("%s to window shown, median of %d: Talvent %.1f ms, bare window %.1f ms, "
                    "ratio %.2f (%s)\n",
                    s.name, runs, p, b, p / b, s.goal);
        std::printf("  Talvent min %.1f / max %.1f ms; bare min %.1f / max %.1f ms\n",
                    *std::min_element(s.program.begin(), s.program.end()),
                    *std::max_element(s.program.begin(), s.program.end()),
                    *std::min_element(s.bare.begin(), s.bare.end()),
                    *std::max_element(s.bare.begin(), s.bare.end()));
    }
    return met ? 0 : 3;
}
