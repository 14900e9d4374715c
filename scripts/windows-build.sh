#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with MinGW-w64: the core, every test that runs on Windows and
# DIR/cli/pellrun-cli.exe, all linked statically (no DLLs needed). The window is not built: Debian
# has no Qt for MinGW (see the README for building it on Windows).
#   bash scripts/windows-build.sh [DIR]     (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-windows}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)"
echo "Windows build in $out: $out/cli/pellrun-cli.exe and $(find "$out/tests" -name '*.exe' | wc -l) test programs"
