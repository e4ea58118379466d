#!/usr/bin/env bash
# Installs what is missing, then configures and builds Talvent into build/ (or $TALVENT_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${TALVENT_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build"
