#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan into build-fuzz/ (or
# $TALVENT_FUZZ_BUILD) and runs each for the given number of seconds (default 60), two at a
# time, at low priority. A finding lands in <build>/fuzz-work/<target>/findings/; once it is
# fixed, copy it into fuzz/regressions/<target>/ so the test suite keeps feeding it.
#
#   scripts/fuzz.sh [seconds] [target...]     targets: reading logfile serialsettings
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(reading logfile serialsettings)
build=${TALVENT_FUZZ_BUILD:-build-fuzz}

bash scripts/deps.sh
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'ok installed' || {
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends libclang-rt-14-dev
}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTALVENT_FUZZ=ON -DTALVENT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

declare -A maxLen=([reading]=512 [logfile]=16384 [serialsettings]=2048)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

run() {
    local t=$1
    local work="$build/fuzz-work/$t"
    mkdir -p "$work/corpus" "$work/findings"
    echo "fuzz_$t: ${seconds}s"
    local rc=0
    nice -n 10 "$build/fuzz/fuzz_$t" "$work/corpus" "fuzz/corpus/$t" \
        -max_total_time="$seconds" -max_len="${maxLen[$t]}" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$work/findings/" -print_final_stats=1 >"$work/log" 2>&1 || rc=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work/log" |
        sed "s/^/fuzz_$t: /" || true
    [ $rc -eq 0 ] || { echo "fuzz_$t FOUND A FAULT (exit $rc): see $work/log"; tail -30 "$work/log"; }
    return $rc
}

status=0
pids=()
for t in "${targets[@]}"; do
    run "$t" &
    pids+=($!)
    if [ ${#pids[@]} -ge 2 ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
