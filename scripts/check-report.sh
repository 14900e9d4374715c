#!/bin/bash
# Renders a production report of known rows in headless Chromium and checks what the page shows:
#   bash scripts/check-report.sh BUILD_DIR [OUT_DIR]
# Leaves report.html, dom.html and report.png in OUT_DIR (default: a temporary folder) for a
# look by eye. Needs sqlite3 and Debian's chromium; without chromium it stops after writing the
# report and says so.
set -euo pipefail
build=${1:?usage: check-report.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(mktemp -d)}
cli="$build/cli/pellrun-cli"
db="$out/records.db"
rm -f "$db"
mkdir -p "$out"

"$cli" --record "$db" record list > /dev/null  # makes the tables
# Three hours of two sockets: 5, 4 and 3 attempts; two differences, one time-out, one stop.
sqlite3 "$db" <<'SQL'
INSERT INTO attempts (uid, started, ended, station, port, socket, operator, batch, folder,
                      verify_asked, outcome, repairs, first_difference, error, seconds)
VALUES
 ('r1',  '2026-12-16T01:05:00.000Z', '2026-12-16T01:06:00.000Z', 'bench-1', 'p1', 'A1', '王工', 'B-7', '/srv', 'full', 'done', 0, NULL, NULL, 60),
 ('r2',  '2026-12-16T01:15:00.000Z', '2026-12-16T01:16:10.000Z', 'bench-1', 'p2', 'A2', '王工', 'B-7', '/srv', 'full', 'done', 1, NULL, NULL, 70),
 ('r3',  '2026-12-16T01:25:00.000Z', '2026-12-16T01:26:00.000Z', 'bench-1', 'p1', 'A1', '王工', 'B-7', '/srv', 'full', 'failed', 3, 5375, 'differs from the folder at 0x0014FF', 60),
 ('r4',  '2026-12-16T01:35:00.000Z', '2026-12-16T01:35:05.000Z', 'bench-1', 'p2', 'A2', '王工', 'B-7', '/srv', 'full', 'stopped', 0, NULL, NULL, 5),
 ('r5',  '2026-12-16T01:45:00.000Z', '2026-12-16T01:46:00.000Z', 'bench-1', 'p1', 'A1', '王工', 'B-7', '/srv', 'full', 'done', 0, NULL, NULL, 60),
 ('r6',  '2026-12-16T02:05:00.000Z', '2026-12-16T02:06:30.000Z', 'bench-1', 'p1', 'A1', '李工', 'B-8', '/srv', 'full', 'done', 0, NULL, NULL, 90),
 ('r7',  '2026-12-16T02:15:00.000Z', '2026-12-16T02:15:09.000Z', 'bench-1', 'p2', 'A2', '李工', 'B-8', '/srv', 'full', 'failed', 0, NULL, 'timed out', 9),
 ('r8',  '2026-12-16T02:25:00.000Z', '2026-12-16T02:26:00.000Z', 'bench-1', 'p1', 'A1', '李工', 'B-8', '/srv', 'full', 'failed', 2, 8192, 'differs from the folder at 0x002000', 60),
 ('r9',  '2026-12-16T02:35:00.000Z', '2026-12-16T02:36:00.000Z', 'bench-1', 'p2', 'A2', '李工', 'B-8', '/srv', 'full', 'done', 0, NULL, NULL, 60),
 ('r10', '2026-12-16T03:05:00.000Z', '2026-12-16T03:06:00.000Z', 'bench-1', 'p1', 'A1', '李工', 'B-8', '/srv', 'full', 'done', 0, NULL, NULL, 60),
 ('r11', '2026-12-16T03:15:00.000Z', '2026-12-16T03:16:00.000Z', 'bench-1', 'p2', 'A2', '李工', 'B-8', '/srv', 'full', 'done', 0, NULL, NULL, 60),
 ('r12', '2026-12-16T03:25:00.000Z', '2026-12-16T03:26:00.000Z', 'bench-1', 'p1', 'A1', '李工', 'B-8', '/srv', 'full', 'done', 0, NULL, NULL, 60);
SQL
TZ=Asia/Shanghai "$cli" --record "$db" record report --by hour -o "$out/report.html"
echo "report: $out/report.html"

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "chromium is not installed: the page was not rendered (apt-get install chromium)"
  exit 0
fi
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars --window-size=900,1400
       --user-data-dir="$out/browser-profile")
# Chromium will not start as root without giving up its sandbox; a user keeps it.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
"$browser" "${flags[@]}" --dump-dom "file://$out/report.html" > "$out/dom.html" 2> "$out/browser.log"
"$browser" "${flags[@]}" --screenshot="$out/report.png" "file://$out/report.html" \
  >> "$out/browser.log" 2>&1
fail=0
check() {  # check WHAT COUNT PATTERN
  local found
  found=$(grep -o "$3" "$out/dom.html" | wc -l)
  if [ "$found" -ne "$2" ]; then echo "FAIL: $1: $found, expected $2"; fail=1; else echo "ok: $1"; fi
}
check "one bar per hour" 3 '<g class="bar"'
check "three charts" 3 '<svg'
check "stopped attempts said to be left out" 1 '不计入'
check "the commonest cause first" 1 'data-cause="校验不符"'
echo "screenshot: $out/report.png"
exit $fail
