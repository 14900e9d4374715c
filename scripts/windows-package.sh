#!/usr/bin/env bash
# Makes the Windows release: DIR/pellrun-<version>-win64.zip with one folder holding pellrun.exe,
# pellrun-cli.exe (both linked statically: no DLL beside them), 使用说明.txt and the licence texts
# of everything linked in. Cross-builds into DIR first when the programs are missing.
#   bash scripts/windows-package.sh [DIR]     (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-windows}
case "$out" in /*) ;; *) out="$root/$out" ;; esac

programs=("$out/cli/pellrun-cli.exe")
[ -f "$out/win32/pellrun.exe" ] && programs=("$out/win32/pellrun.exe" "${programs[@]}")
if [ ! -f "$out/cli/pellrun-cli.exe" ]; then
  bash scripts/windows-build.sh "$out"
  programs=("$out/cli/pellrun-cli.exe")
  [ -f "$out/win32/pellrun.exe" ] && programs=("$out/win32/pellrun.exe" "${programs[@]}")
fi

version=$(sed -n 's/^project(pellrun VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="pellrun-$version-win64"
stage="$out/package/$name"
rm -rf "$out/package"
mkdir -p "$stage/licences"
cp "${programs[@]}" "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe

# Notepad on older Windows reads UTF-8 only with its byte-order mark; lines end in CR LF.
text_for_windows() {  # source, target
  { printf '\xef\xbb\xbf'; sed 's/$/\r/' "$1"; } >"$2"
}
text_for_windows packaging/windows/使用说明.txt "$stage/使用说明.txt"
licence() {  # name, file
  text_for_windows "$2" "$stage/licences/$1.txt"
}
deps="$out/deps/licences"
licence SQLite "$deps/SQLite.txt"
licence PostgreSQL-libpq "$deps/PostgreSQL.txt"
licence libsndfile "$deps/libsndfile.txt"
licence libsoxr "$deps/libsoxr.txt"
licence CLI11 /usr/share/doc/libcli11-dev/copyright
licence MinGW-w64-runtime /usr/share/doc/mingw-w64-x86-64-dev/copyright
licence GCC-runtime-libraries /usr/share/doc/gcc-mingw-w64-base/copyright

zip="$out/$name.zip"
rm -f "$zip"
# Python's zipfile marks the Chinese names as UTF-8, which Windows' own unpacker honours.
python3 - "$out/package" "$name" "$zip" <<'EOF'
import os, sys, zipfile
base, name, target = sys.argv[1:]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for folder, _, files in sorted(os.walk(os.path.join(base, name))):
        for file in sorted(files):
            path = os.path.join(folder, file)
            archive.write(path, os.path.relpath(path, base))
EOF
echo "$zip: $(stat -c %s "$zip") bytes"
