#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# (or $TALVENT_SANITIZE_BUILD) and runs the whole test suite under them. Leaks are checked;
# only leaks that Qt's plugins, fontconfig and the GL/X libraries keep for the whole process are
# suppressed. Extra arguments go to ctest (e.g. -R tst_core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TALVENT_SANITIZE_BUILD:-build-sanitize}

bash scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVENT_SANITIZE=ON \
    -DTALVENT_TESTS=ON >/dev/null
cmake --build "$build" -j2

# Process-lifetime allocations of libraries outside this program.
cat >"$build/lsan.supp" <<'SUPP'
leak:libfontconfig.so
leak:libfreetype.so
leak:libdbus-1.so
leak:libglib-2.0.so
leak:libgobject-2.0.so
leak:libEGL
leak:libGLX
leak:libxcb
leak:libX11.so
leak:QFactoryLoader
leak:QLibraryPrivate::load_sys
leak:QPlatformIntegrationFactory
leak:_dl_open
SUPP

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/$build/lsan.supp:print_suppressions=0}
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
