#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release into build-bench/ (or
# $TALVENT_BENCH_BUILD) and runs them: log file save/load and spreadsheet export of a one-year
# log, its memory per row, a minute sample and a chart redraw at a day of points, start-up
# against a bare Qt window and with a year's log to restore, and both stations' ticks and rows
# while a year is loaded, saved, exported and printed, and the history's store with a year of
# both stations' minutes: its size, the minute write and the history's queries, the History
# window on that year (opened on 365 days, zoomed and panned), a year of one station to .xlsx,
# a year of both trimmed to 30 days and a year's log file imported into the history, each
# beside the minute write. Every figure is printed beside the floor or goal it is compared with.
#
#   scripts/bench.sh [start-up runs, default 31]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-31}
build=${TALVENT_BENCH_BUILD:-build-bench}

bash scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVENT_BENCH=ON \
    -DTALVENT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_logfile bench_logmemory bench_charts bare_window \
    bench_startup bench_yearstart bench_longwork bench_history bench_historywindow \
    bench_historykeep bench_historyimport clocksim Talvent

export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
status=0

echo "== log file save and load, spreadsheet export (one year, 525,602 rows)"
"$build/bench/bench_logfile" || status=1
echo
echo "== memory of a loaded year"
"$build/bench/bench_logmemory" || status=1
echo
echo "== minute sample and chart redraw at 1440 points"
"$build/bench/bench_charts" || status=1
echo
echo "== the history's store: a year of both stations' minutes, its size and queries"
"$build/bench/bench_history" || status=1
echo
echo "== the History window on that year: open on 365 days, zoom, pan"
"$build/bench/bench_historywindow" || status=1
echo
echo "== the history kept and handed out: a year to .xlsx, a year of both stations trimmed to 30 days"
"$build/bench/bench_historykeep" || status=1
echo
echo "== a year's log file imported into the history, beside the live minute write"
"$build/bench/bench_historyimport" || status=1
echo
echo "== both stations' ticks during long work on a year (two simulated clocks, 60x time)"
"$build/bench/bench_longwork" "$build/tools/clocksim/clocksim" 2>/dev/null || status=1
echo
echo "== start-up"
"$build/bench/bench_startup" "$build/src/app/Talvent" "$build/bench/bare_window" "$runs" ||
    status=1
"$build/bench/bench_yearstart" "$build/src/app/Talvent" 11 || status=1
exit $status
