#!/usr/bin/env bash
# The main job on a machine with no module attached: starts the virtual module on a
# pseudo-terminal, downloads the sample recordings into it with pellrun-cli, then prints the
# module's file table and checks every recording's bytes in its saved flash image.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLRUN_CORE_ONLY=OFF >/dev/null
cmake --build build --target pellrun-cli zelmo-sim >/dev/null

work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
build/sim/zelmo-sim --link "$work/zelmo" --save "$work/flash.bin" --log "$work/module.log" \
  --strict >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$work/zelmo" ] && break; sleep 0.1; done

echo "== downloading samples/ into the virtual module at $work/zelmo"
build/cli/pellrun-cli download --port "$work/zelmo" --modules 1 samples
kill -TERM "$sim"
status=0
wait "$sim" || status=$?
[ "$status" -eq 0 ] || { echo "the virtual module reported protocol violations:"; cat "$work/sim.out"; }

echo "== the module's flash"
python3 scripts/check_image.py "$work/flash.bin" samples
