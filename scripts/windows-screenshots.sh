#!/usr/bin/env bash
# Screenshots of the Windows window under wine as an operator in China sees it: an X server of
# its own (Xvfb), the zh_CN locale (made by localedef into DIR, the machine's locales are left
# alone), 宋体/SimSun replaced by an installed Chinese font, at 100 % and 150 % scaling.
#   bash scripts/windows-screenshots.sh [DIR] [OUTPUT]   (defaults: build-windows, docs/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-windows}
case "$out" in /*) ;; *) out="$root/$out" ;; esac
shots=${2:-docs/windows}
case "$shots" in /*) ;; *) shots="$root/$shots" ;; esac
wine=/usr/lib/wine/wine64
program="$out/win32/pellrun.exe"
[ -f "$program" ] || bash scripts/windows-build.sh "$out"
mkdir -p "$shots"
rm -f "$(dirname "$program")/settings.ini"  # the counter and choices of an earlier run

work="$out/screenshots"
rm -rf "$work/run"
mkdir -p "$work/run" "$work/locale"
[ -d "$work/locale/zh_CN.UTF-8" ] || localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
export LOCPATH="$work/locale"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=:$((90 + RANDOM % 100))
export DISPLAY=$display

children=()
finish() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap finish EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/run/xvfb.log" 2>&1 &
children+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >"$work/run/wineboot.log" 2>&1
# The caption buttons and scroll arrows are letters of Marlett, which wine's prefix does not
# hold (a dialog's close box shows "r"): wine's own Marlett, from Debian's fonts-wine.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Micro Hei: Zen Hei's embedded 12 to 15 pixel bitmaps lose their top line under wine.
font=${PELLRUN_SCREENSHOT_FONT:-WenQuanYi Micro Hei}
# No window manager runs on this X server: wine draws the frames and captions itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$work/run/reg.log" 2>&1
for name in 宋体 SimSun 新宋体 NSimSun; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /d "$font" /f \
    >>"$work/run/reg.log" 2>&1
done

window_id() {  # window name [tenths of a second to wait: 100]
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --name "$1" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
shoot() {  # name
  sleep 0.5  # wine draws after mapping; nothing here is measured
  import -window root -crop "$(xdotool getdisplaygeometry | tr ' ' x)+0+0" "$shots/$1.png"
  echo "$shots/$1.png"
}

# The dialogs that need a module connect to the virtual module on COM5.
sim=${ZELMO_SIM:-$root/build/sim/zelmo-sim}
if [ ! -x "$sim" ]; then
  cmake -S . -B "$out-sim" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLRUN_CORE_ONLY=ON >/dev/null
  cmake --build "$out-sim" --target zelmo-sim >/dev/null
  sim="$out-sim/sim/zelmo-sim"
fi
"$sim" --link "$work/run/module" >"$work/run/sim.log" 2>&1 &
children+=($!)
for _ in $(seq 50); do [ -e "$work/run/module" ] && break; sleep 0.1; done
ln -sfn "$(readlink -f "$work/run/module")" "$WINEPREFIX/dosdevices/com5"

# A menu item by the keyboard: F10, `right` times Right to its menu, `down` times Down to it.
menu() {  # right down
  local keys=(F10)
  for _ in $(seq "$1"); do keys+=(Right); done
  for _ in $(seq "$2"); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
}
dialog_shot() {  # window name, shot name
  window_id "$1" >/dev/null
  shoot "$2"
  xdotool key Escape
  sleep 0.3  # the window is back in front before the next keys
}

# A production job of two recordings, made by pellrun-cli.exe, for the window under a job and
# 新建作业…; its name is long enough to be cut in the status line.
job="$work/run/job"
mkdir -p "$job/voices"
cp samples/01-welcome-11k-8bit.wav "$job/voices/welcome.wav"
cp samples/02-notice-11k-16bit.wav "$job/voices/notice.wav"
windows_path() { echo "Z:$1" | tr / '\\'; }
"$wine" "$out/cli/pellrun-cli.exe" job create "$(windows_path "$job/voices")" \
  -o "$(windows_path "$job/door.job")" --name "Doorbell A, building 2 east gate, spring 2027" \
  --baud 115200 --ids 5-20 >"$work/run/job-create.log" 2>&1

# The record beside pellrun.exe holds a done module and a failed one (the second virtual module
# is pulled after its second sector erase), both of batch B-7; the bench's entry in settings.ini
# names that batch, so the main window shows its count.
bench_shots_setup() {
  local record settings
  record="$(dirname "$program")/records.db"
  settings="$(dirname "$program")/settings.ini"
  rm -f "$record"
  "$sim" --link "$work/run/stuck" --fault pull-after-erase=2 >"$work/run/sim-stuck.log" 2>&1 &
  children+=($!)
  for _ in $(seq 50); do [ -e "$work/run/stuck" ] && break; sleep 0.1; done
  ln -sfn "$(readlink -f "$work/run/stuck")" "$WINEPREFIX/dosdevices/com8"
  for port in COM5 COM8; do
    "$wine" "$out/cli/pellrun-cli.exe" --record "$(windows_path "$record")" download \
      --port "$port" --modules 1 --operator 王工 --batch B-7 --serial "SN-004${port#COM}" \
      "$(windows_path "$job/voices")" >"$work/run/record-$port.log" 2>&1 || true
  done
  python3 - "$settings" <<'EOF'
import configparser, sys
settings = configparser.ConfigParser(interpolation=None)
settings.optionxform = str
settings.read(sys.argv[1], encoding="utf-8")
if not settings.has_section("Pellrun"):
    settings.add_section("Pellrun")
for key, value in (("RecordOperator", "王工"), ("RecordBatch", "B-7"), ("RecordBatchTarget", "500")):
    settings["Pellrun"][key] = '"' + value + '"'
with open(sys.argv[1], "w", encoding="utf-8") as out:
    settings.write(out, space_around_delimiters=False)
EOF
}
bench_shots_setup

# 转换格式 by its command number: its folder browser opens in the last output folder (remembered
# in settings.ini beside pellrun.exe) and Return takes it; 添加文件… (third after the format list in
# the tab order) adds a 44.1 kHz stereo WAV with a Chinese name from another folder, typed into
# the open box; then 开始 (next in the tab order) converts it.
convert_shots() {  # scale
  # The output folder is C:\转换后: the browser opens its tree level by level, a short path soon.
  local sources="$work/run/转换" converted="$WINEPREFIX/drive_c/转换后"
  mkdir -p "$converted"
  python3 - "$sources/人声44k.wav" <<'EOF'
import math, os, struct, sys, wave
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(44100)
    out.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i / 7)),
                                         int(8000 * math.sin(i / 11))) for i in range(44100)))
EOF
  python3 - "$(dirname "$program")/settings.ini" 'C:\转换后' <<'EOF'
import configparser, sys
settings = configparser.ConfigParser(interpolation=None)
settings.optionxform = str
settings.read(sys.argv[1], encoding="utf-8")
if not settings.has_section("Pellrun"):
    settings.add_section("Pellrun")
settings["Pellrun"]["ConvertFolder"] = '"' + sys.argv[2] + '"'
with open(sys.argv[1], "w", encoding="utf-8") as out:
    settings.write(out, space_around_delimiters=False)
EOF
  "$wine" "$program" --command 32810 >"$work/run/pellrun-convert-$1.log" 2>&1 &
  window_id "选择文件夹" >/dev/null  # the folder browser, under wine's Chinese caption
  sleep 3  # it opens its tree down to the remembered folder one level after the other
  xdotool key Return
  window_id "转换格式" >/dev/null
  sleep 1  # the dialog takes the keyboard once it is drawn
  xdotool key Tab Tab Tab space
  window_id "选择要转换的录音" >/dev/null
  # xdotool now and then drops a Chinese character it types: typed again while the box stays.
  for _ in 1 2 3; do
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 80 "$(windows_path "$sources/人声44k.wav")"
    xdotool key Return
    sleep 1
    xdotool search --name "选择要转换的录音" >/dev/null 2>&1 || break
  done
  shoot "convert-$1"
  xdotool key Tab space
  sleep 2  # a second of audio converts in a fraction of that
  shoot "convert-done-$1"
  wineserver -k >/dev/null 2>&1 || true
  [ -f "$converted/人声44k.wav" ] || { echo "转换格式 did not convert into $converted" >&2; exit 1; }
  rm -f "$converted/人声44k.wav"
}

for scale in 100 150; do
  dpi=$((96 * scale / 100))
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >>"$work/run/reg.log" 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  "$wine" "$program" >"$work/run/pellrun-$scale.log" 2>&1 &
  window_id "Zelmo_REC" >/dev/null
  shoot "main-$scale"
  # 帮助 / 关于 and 帮助 / 说明 through the keyboard: F10, then the menu's own arrows.
  xdotool key F10 Right Right Down Down Return
  window_id "关于 Pellrun" >/dev/null
  shoot "about-$scale"
  xdotool key Escape
  xdotool key F10 Right Right Down Return
  window_id "操作说明" >/dev/null
  shoot "instructions-$scale"
  xdotool key Escape
  # 任务 / 设置 before a connection: the defaults; then 设备连接 to COM5 (the focus starts on the
  # model list; Tab goes round to the port field).
  sleep 0.3
  menu 1 6
  dialog_shot "设置" "device-set-$scale"
  menu 1 1
  window_id "连接设备" >/dev/null
  xdotool key Tab ctrl+a
  xdotool type COM5
  shoot "connect-$scale"
  xdotool key Return
  sleep 2  # the handshake: about half a second
  shoot "main-connected-$scale"
  menu 1 5
  window_id "放音测试" >/dev/null
  xdotool key Tab space  # the focus starts in the segment edit; 放音 is next
  sleep 1
  shoot "play-test-$scale"
  xdotool key Escape
  sleep 0.3
  menu 1 4
  dialog_shot "多路下载" "factory-$scale"
  menu 1 8
  window_id "生产记录" >/dev/null
  sleep 2  # the rows are read and listed as it opens
  shoot "record-$scale"
  # 图表, the last control in the tab order: the charts of the record beside pellrun.exe
  xdotool key shift+Tab space
  sleep 1
  shoot "record-charts-$scale"
  xdotool key Escape
  sleep 0.3
  menu 1 9
  window_id "模块内容" >/dev/null
  sleep 1  # the table is read as it opens
  shoot "module-contents-$scale"
  xdotool key Escape
  wineserver -k >/dev/null 2>&1 || true
  convert_shots "$scale"
  # 批次设置… by its command number.
  "$wine" "$program" --command 32820 >"$work/run/pellrun-bench-$scale.log" 2>&1 &
  window_id "批次设置" >/dev/null
  shoot "bench-entry-$scale"
  wineserver -k >/dev/null 2>&1 || true
  # 分路设置 by its command (任务 / 分路设置), without a module connected.
  "$wine" "$program" --command 32774 >"$work/run/pellrun-channels-$scale.log" 2>&1 &
  window_id "分路设置" >/dev/null
  shoot "channel-set-$scale"
  wineserver -k >/dev/null 2>&1 || true
  # The window under the job (pellrun.exe --job), then 文件 / 新建作业… over the job's folder.
  "$wine" "$program" --job "$(windows_path "$job/door.job")" >"$work/run/pellrun-job-$scale.log" 2>&1 &
  window_id "作业" >/dev/null
  shoot "main-job-$scale"
  menu 0 3
  dialog_shot "新建作业" "new-job-$scale"
  # The job's folder downloaded to the module on COM5: 录音下载's prompt (the focus is on
  # 全速下载, which Return presses), then 下载完成 once the module is written and checked. The
  # counter and the job's next ID it moves on are put back, for the next scale's pictures.
  settings="$(dirname "$program")/settings.ini"
  cp "$settings" "$work/run/settings.before"
  cp "$job/door.job" "$work/run/job.before"
  menu 1 1
  window_id "连接设备" >/dev/null
  xdotool key Tab ctrl+a
  xdotool type COM5
  xdotool key Return
  sleep 2  # the handshake
  menu 1 2
  window_id "录音下载" >/dev/null
  shoot "download-mode-$scale"
  xdotool key Return
  window_id "下载完成" 1200 >/dev/null  # the module's erase, write and read-back
  shoot "download-done-$scale"
  xdotool key Escape
  wineserver -k >/dev/null 2>&1 || true
  cp "$work/run/settings.before" "$settings"
  cp "$work/run/job.before" "$job/door.job"
done
