#!/usr/bin/env bash
# Several ports against one, side by side in one run: pellrun-cli loads one module on one port,
# then one module on each of PORTS ports, every virtual module paced at 115200 as a real line is.
# Prints each run's wall time, the tool's CPU share of one core and its peak memory, the wall
# ratio, and modules per hour for the folder.
# Usage: scripts/factory-bench.sh [BUILD_DIR=build] [KILOBYTES=1024] [PORTS=4] [VERIFY=quick]
set -euo pipefail
build=${1:-build}
kilobytes=${2:-1024}
ports=${3:-4}
verify=${4:-quick}
sim="$build/sim/zelmo-sim"
cli="$build/cli/pellrun-cli"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/folder"
# 11025 Hz 8-bit mono: one byte a sample.
sox -n -r 11025 -b 8 -c 1 -e unsigned-integer "$work/folder/01.wav" \
    synth "$(awk "BEGIN { print $kilobytes * 1024 / 11025 }")" sine 440
for i in $(seq 1 "$ports"); do
    "$sim" --link "$work/link$i" --pace --baud 115200 >"$work/sim$i.out" &
    pids+=($!)
done
for i in $(seq 1 "$ports"); do
    for _ in $(seq 1 100); do [ -s "$work/sim$i.out" ] && break; sleep 0.05; done
done

run() {  # run NAME PORT-ARGS...: leaves "wall user system maxrss_kb" in $work/NAME.time
    local name=$1
    shift
    if ! /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" \
        "$cli" download "$@" --modules 1 --verify "$verify" "$work/folder" >"$work/$name.out" 2>&1; then
        echo "$name failed:"
        cat "$work/$name.out" "$work/$name.time"
        exit 1
    fi
}
run one --port "$work/link1"
args=()
for i in $(seq 1 "$ports"); do args+=(--port "$work/link$i"); done
run many "${args[@]}"
read -r wall1 user1 sys1 rss1 <"$work/one.time"
read -r wallN userN sysN rssN <"$work/many.time"

awk -v kb="$kilobytes" -v n="$ports" -v verify="$verify" -v w1="$wall1" -v u1="$user1" -v s1="$sys1" -v r1="$rss1" \
    -v wn="$wallN" -v un="$userN" -v sn="$sysN" -v rn="$rssN" 'BEGIN {
    printf "folder %d KB, paced at 115200, verification %s\n", kb, verify
    printf "1 port : wall %7.2f s  CPU %5.2f %% of a core  peak %6d KB\n", w1, 100 * (u1 + s1) / w1, r1
    printf "%d ports: wall %7.2f s  CPU %5.2f %% of a core  peak %6d KB\n", n, wn, 100 * (un + sn) / wn, rn
    printf "wall ratio %d ports / 1 port: %.3f\n", n, wn / w1
    printf "modules per hour: 1 port %.1f, %d ports %.1f\n", 3600 / w1, n, 3600 * n / wn
}'
