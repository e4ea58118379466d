#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# (or $TALVENT_SANITIZE_BUILD) and runs the whole test suite under them, on a virtual X display
# where there is one. Leaks are checked; only what system libraries keep for the whole process
# is suppressed. Extra arguments go to ctest (e.g. -R tst_core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVENT_SANITIZE_BUILD:-build-sanitize}

bash scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVENT_SANITIZE=ON \
    -DTALVENT_TESTS=ON >/dev/null
cmake --build "$build" -j2

# Process-lifetime allocations of libraries outside this program: the session bus connection
# the X platform opens, and fontconfig's caches.
cat >"$build/lsan.supp" <<'SUPP'
leak:libdbus-1.so
leak:libfontconfig.so
SUPP

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$build" && pwd)/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"

cd "$build"
mkdir -p test-artifacts
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --timeout 600 -j2 "$@"
else
    ctest --output-on-failure --timeout 600 -j2 "$@"
fi
