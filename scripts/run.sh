#!/usr/bin/env bash
# Builds and starts Talvent. With --demo: two simulated clocks on 127.0.0.1 and 127.0.0.2 and a
# throw-away settings and data folder holding their addresses; the user's own settings and logs
# are not touched.
# The demo's second clock shows what watches a link: its temperature ramps across the high
# alarm limit set for it (30,0), it goes away for 10 s four minutes after it starts and its
# station reconnects by itself. TALVENT_DEMO_SILENT=<s>: it stops sending readings that many
# seconds after the program connects instead, and its page shows them as old 15 s later;
# TALVENT_DEMO_VANISH=<s>: it stops sending and reading altogether, the connection left open.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=0
[ "${1:-}" = "--demo" ] && demo=1
bash scripts/build.sh
build=${TALVENT_BUILD:-build}

if [ $demo -eq 0 ]; then
    exec "$build/src/app/Talvent"
fi

settings=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$settings"
}
trap cleanup EXIT
cat >"$settings/Dravik.conf" <<'CONF'
[General]
First%20time1=First time ok
Luminosity%20slider%201=70
Luminosity%20slider%202=60
Seconds%201=10
Seconds%202=10
Dravik%20IP=127.0.0.1
Dravik%20IP1=127.0.0.2
Reconnect%202=yes
Alarm%202%20temperature%20high="30,0"
Alarm%202%20temperature%20high%20on=yes
CONF
"$build/tools/clocksim/clocksim" --address 127.0.0.1 --port 2000 &
pids+=($!)
second=(--ramp 27,32,0.1 --restart-after-ms 240000 --down-ms 10000)
[ -n "${TALVENT_DEMO_SILENT:-}" ] && second=(--silent-after-ms "$((TALVENT_DEMO_SILENT * 1000))")
[ -n "${TALVENT_DEMO_VANISH:-}" ] && second=(--vanish-after-ms "$((TALVENT_DEMO_VANISH * 1000))")
"$build/tools/clocksim/clocksim" --address 127.0.0.2 --port 2000 "${second[@]}" &
pids+=($!)
XDG_CONFIG_HOME="$settings" XDG_DATA_HOME="$settings" "$build/src/app/Talvent"
