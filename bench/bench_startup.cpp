// Start-up time of the program against a bare Qt window: each is started N times in turn on the
// offscreen platform with a throw-away settings folder, from process start to its exit right
// after the window is shown; the medians are compared. Once for a usual start (the folder kept
// from an unmeasured first start), which the goal is about, and once for a user's first start
// (a new folder every time), which also creates both settings files: four flushed writes that a
// bare window has no counterpart for, paid once per user.
//
//   bench_startup <Talvent> <bare_window> [runs]

#include "startprocess.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using talvent::bench::median;
using talvent::bench::startOnce;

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
