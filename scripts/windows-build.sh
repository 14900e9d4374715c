#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with MinGW-w64: the core, the production record (SQLite and
# libpq built from Debian's sources by scripts/windows-deps.sh, kept in DIR/deps), every test that
# runs on Windows and DIR/cli/pellrun-cli.exe, all linked statically (no DLLs needed).
#   bash scripts/windows-build.sh [DIR]     (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-windows}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
bash scripts/windows-deps.sh "$out/deps"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" \
  -DPELLRUN_WINDOWS_DEPS="$out/deps" >/dev/null
cmake --build "$out" -j"${PELLRUN_JOBS:-$(nproc)}"
echo "Windows build in $out: $out/cli/pellrun-cli.exe and $(find "$out/tests" -name '*.exe' | wc -l) test programs"
