#!/usr/bin/env bash
# Builds and starts Talvent. With --demo, Talvent starts two simulated clocks on 127.0.0.1 and
# 127.0.0.2 and uses a throw-away settings and data folder holding their addresses; the user's
# own settings and logs are not touched (see `Talvent --help` and the README:
# TALVENT_DEMO_SILENT=<s> and TALVENT_DEMO_VANISH=<s> change what the second clock does).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${TALVENT_BUILD:-build}
exec "$build/src/app/Talvent" "$@"
