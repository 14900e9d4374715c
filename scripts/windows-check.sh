#!/usr/bin/env bash
# The Windows build, checked under wine: cross-builds with MinGW-w64, runs the portable tests and
# the Win32 serial port against a pty peer, then runs pellrun-cli.exe end to end against the
# virtual module through COM5 (a download of a folder with Chinese, ASCII and mixed names, its
# row in the production record, a configuration write and read, Ctrl-C), checks the module's
# flash image, converts a WAV with a Chinese name, and unpacks the release zip and runs its
# programs.
#   bash scripts/windows-check.sh [DIR]     (default: build-windows)
# wine runs in a prefix of its own under DIR with its own wineserver, ended on exit; everything
# wine prints goes to files under DIR/check (wine's helpers keep pipes open).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-windows}
case "$out" in /*) ;; *) out="$root/$out" ;; esac

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || bash scripts/install-deps.sh

echo "== cross-build"
bash scripts/windows-build.sh "$out"

sim=${ZELMO_SIM:-$root/build/sim/zelmo-sim}
if [ ! -x "$sim" ]; then
  cmake -S . -B "$out-sim" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLRUN_CORE_ONLY=ON >/dev/null
  cmake --build "$out-sim" --target zelmo-sim >/dev/null
  sim="$out-sim/sim/zelmo-sim"
fi

work="$out/check"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$out/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"

children=()
finish() {
  exec 9>&- 2>/dev/null || true
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true  # this prefix's server and the wine processes under it
  wineserver -w >/dev/null 2>&1 || true
}
trap finish EXIT
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.out "$work"/*.err "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; tail -20 "$log"; }
  done
  exit 1
}

echo "== wine prefix $WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true  # a server of this prefix left by an earlier run
wineserver -w >/dev/null 2>&1 || true
wineserver -p >"$work/wineserver.log" 2>&1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$work/wineboot.log" 2>&1
fi
# The caption buttons and scroll arrows are letters of Marlett, which wine's prefix does not
# hold (a dialog's close box shows "r"): wine's own Marlett, from Debian's fonts-wine.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
rm -f "$WINEPREFIX/dosdevices/com1"  # wine's default link to /dev/ttyS0
# The operators' Windows is Chinese (code page 936): the tests run in a zh_CN locale, made by
# localedef into DIR so the machine's locales stay as they are. Sound goes to ALSA's null device.
locales="$out/locale"
[ -d "$locales/zh_CN.UTF-8" ] || { mkdir -p "$locales" && localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8"; }
export LOCPATH="$locales"
export LANG=zh_CN.UTF-8
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"

# Windows are made by wine's null display driver: the window's tests run with no X server. The
# driver and the locale are read when the prefix's programs start, so the server starts anew.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$work/reg.log" 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p >>"$work/wineserver.log" 2>&1
# wine's system processes (services, device drivers) live while any program of the prefix runs,
# and inherit the output of the program that started them: a console waiting on a FIFO keeps
# them started here, with their output in files, so no test's pipe stays open after the test.
mkfifo "$work/keeper.in"
"$wine" cmd.exe <"$work/keeper.in" >"$work/keeper.log" 2>&1 &
children+=($!)
exec 9>"$work/keeper.in"

wait_for() {  # path, what
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$2 did not appear"
}
map_com() {  # COMn, pty link
  ln -sfn "$(readlink -f "$2")" "$WINEPREFIX/dosdevices/$(echo "$1" | tr 'A-Z' 'a-z')"
}
windows_path() { echo "Z:$1" | tr / '\\'; }
start_module() {  # name, extra zelmo-sim options... (COM5; MODULE_COM=COMn for another port)
  local name=$1
  shift
  rm -f "$work/$name"
  "$sim" --link "$work/$name" --save "$work/$name.bin" --strict "$@" >"$work/$name-sim.log" 2>&1 &
  module_pid=$!
  children+=("$module_pid")
  wait_for "$work/$name" "zelmo-sim"
  map_com "${MODULE_COM:-COM5}" "$work/$name"
}
stop_module() {  # [pid]
  kill -TERM "${1:-$module_pid}"
  wait "${1:-$module_pid}" || fail "the virtual module reported protocol violations"
}

echo "== tests under wine (the serial port against a pty peer on COM6, the window against virtual modules on COM5 and COM7)"
python3 tests/support/line_peer.py --link "$work/peer" --log "$work/peer-line.bin" \
  >"$work/peer.out" 2>&1 &
peer_pid=$!
children+=($!)
wait_for "$work/peer" "the pty peer"
map_com COM6 "$work/peer"
# 多路下载 runs on two ports: a second module on COM7.
MODULE_COM=COM7 start_module views-second
second_pid=$module_pid
start_module views
# A test program that wine fails to start ends at once with no output; such a failure gets one
# more run, said in the log, so that a real failure still fails twice.
(
  cd "$out"
  export PELLRUN_TEST_PORT=COM6 PELLRUN_PEER_LOG=$(windows_path "$work/peer-line.bin") \
    PELLRUN_MODULE_PORT=COM5 PELLRUN_SECOND_MODULE_PORT=COM7
  ctest --output-on-failure -j2 >"$work/ctest.out" 2>&1 && exit 0
  echo "== a failed test program run once more" >>"$work/ctest.out"
  ctest --rerun-failed --output-on-failure >>"$work/ctest.out" 2>&1
) || fail "tests under wine"
grep -q 'run once more' "$work/ctest.out" && echo "a test program failed once and passed when run again:" &&
  grep -E '\*\*\*Failed' "$work/ctest.out" | head -5
grep -E 'tests passed|Total Test time' "$work/ctest.out"
# The windows once more at 150 % (144 dpi, read as a program starts): each within 1024 x 768.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >>"$work/reg.log" 2>&1
fit=0
"$wine" "$out/tests/win32/win32_fit_tests.exe" >"$work/fit-150.out" 2>&1 || fit=$?
"$wine" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >>"$work/reg.log" 2>&1
[ "$fit" -eq 0 ] || fail "the windows at 150 %"
echo "at 150 %: $(grep -E '^\[  PASSED' "$work/fit-150.out")"
kill "$peer_pid"
stop_module
stop_module "$second_pid"

echo "== pellrun-cli.exe against the virtual module on COM5"
cli="$out/cli/pellrun-cli.exe"
folder="$work/录音"  # Chinese, ASCII and mixed names; numbers follow NTFS order
mkdir -p "$folder"
cp samples/01-welcome-11k-8bit.wav "$folder/a_b.wav"
cp samples/04-thanks-11k-adpcm.wav "$folder/ab.wav"
cp samples/03-door-22k-16bit.wav "$folder/欢迎光临.wav"
cp samples/02-notice-11k-16bit.wav "$folder/door门铃.wav"
cp samples/04-thanks-11k-adpcm.wav "$folder/提示-notice.wav"

rm -f "$out/cli/records.db" "$out/cli/settings.ini"  # the record of an earlier run
start_module module
"$wine" "$cli" download --port COM5 --modules 1 "$(windows_path "$folder")" \
  >"$work/download.out" 2>"$work/download.err" || fail "download exited $?"
grep -q "module 1 done" "$work/download.out" || fail "download did not finish the module"
# The production record on Windows: records.db beside the executable, through SQLite.
"$wine" "$cli" record list --json >"$work/record-list.out" 2>&1 || fail "record list exited $?"
grep -q '"outcome": *"done"' "$work/record-list.out" || fail "the record holds no done module"
grep -q '录音' "$work/record-list.out" || fail "the record lost the folder's Chinese name"
[ -f "$out/cli/records.db" ] || fail "records.db is not beside pellrun-cli.exe"
echo "record: the module is in records.db beside pellrun-cli.exe"
"$wine" "$cli" config write --port COM5 --defaults --baud 9600 --id 5 >"$work/config-write.out" 2>&1 ||
  fail "config write exited $?"
"$wine" "$cli" config read --port COM5 --json >"$work/config-read.out" 2>&1 ||
  fail "config read exited $?"
grep -q '"baud": 9600, "id": 5' "$work/config-read.out" || fail "config read gave other values"
if "$wine" "$cli" config write --port COM5 --baud 12345 --id 5 >"$work/bad-baud.out" 2>&1; then
  fail "config write took --baud 12345"
fi
grep -q "rate must be one of" "$work/bad-baud.out" || fail "--baud 12345: no reason given"
stop_module
image=0
python3 scripts/check_image.py "$work/module.bin" "$folder" >"$work/image.out" || image=$?
cat "$work/image.out"  # judged at the end, so the checks below run in any case

echo "== Ctrl-C during a paced download"
start_module paced --pace --baud 115200
"$wine" "$cli" download --port COM5 --modules 1 "$(windows_path "$folder")" \
  >"$work/interrupt.out" 2>"$work/interrupt.err" &
cli_pid=$!
for _ in $(seq 300); do grep -qs "100%" "$work/interrupt.out" && break; sleep 0.1; done
kill -INT "$cli_pid"
status=0
wait "$cli_pid" || status=$?
[ "$status" -eq 130 ] || fail "Ctrl-C: exit $status instead of 130"
grep -q "下载停止" "$work/interrupt.err" || fail "Ctrl-C: no 下载停止"
stop_module
echo "Ctrl-C: exit 130, 下载停止"

echo "== pellrun-cli.exe convert: a 44.1 kHz stereo WAV with a Chinese name"
python3 - "$work/转换/人声.wav" <<'EOF'
import math, os, struct, sys, wave
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(44100)
    out.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i / 7)),
                                         int(8000 * math.sin(i / 11))) for i in range(44100)))
EOF
"$wine" "$cli" convert "$(windows_path "$work/转换/人声.wav")" -o "$(windows_path "$work/转换后")" \
  >"$work/convert.out" 2>"$work/convert.err" || fail "convert exited $?"
python3 - "$work/转换后/人声.wav" <<'EOF' || fail "convert: the result is not 1 s of 22050 Hz 16-bit mono"
import sys, wave
with wave.open(sys.argv[1]) as result:
    assert (result.getnchannels(), result.getframerate(), result.getsampwidth()) == (1, 22050, 2)
    assert result.getnframes() == 22050
EOF
echo "convert: 人声.wav became 1 s of 22050 Hz 16-bit mono"
[ "$image" -eq 0 ] || fail "the flash image does not hold the folder in NTFS order"
echo "== the release zip, unpacked and run"
bash scripts/windows-package.sh "$out" >"$work/package.out" 2>&1 || fail "windows-package.sh"
cat "$work/package.out"
zip=$(ls "$out"/pellrun-*-win64.zip)
unpacked="$work/unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
release=$(ls -d "$unpacked"/pellrun-*-win64)
[ -f "$release/使用说明.txt" ] || fail "the zip holds no 使用说明.txt"
if ls "$release"/*.dll >/dev/null 2>&1; then fail "the zip holds DLLs"; fi
for program in "$release"/*.exe; do
  "$wine" "$program" --version >"$work/version.out" 2>&1 || fail "$(basename "$program") --version"
  grep -q "$(basename "$release" | sed 's/pellrun-\(.*\)-win64/\1/')" "$work/version.out" ||
    fail "$(basename "$program") --version: $(cat "$work/version.out")"
done
if [ -f "$release/pellrun.exe" ]; then
  "$wine" "$release/pellrun.exe" --check-window >"$work/window.out" 2>&1 ||
    fail "pellrun.exe: the window did not open and close"
fi
echo "release: $(ls "$release" | tr '\n' ' ')"
echo "== Windows checks passed"
