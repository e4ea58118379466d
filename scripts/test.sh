#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite through CTest.
# Widget tests run on the offscreen platform; the whole run sits on a virtual X display so the
# tests that need a real window have one.
set -euo pipefail
cd "$(dirname "$0")/.."
export TALVENT_BUILD=${TALVENT_BUILD:-build}
bash scripts/build.sh -DTALVENT_TESTS=ON "$@"
mkdir -p test-artifacts
export TALVENT_ARTIFACTS="$PWD/test-artifacts"
cd "$TALVENT_BUILD"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --timeout 300 -j2
