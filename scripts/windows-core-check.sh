#!/usr/bin/env bash
# Compiles the core for Windows with MinGW-w64, warnings as errors, so the Win32 serial port and
# the Windows branches of the core keep building although the tests run on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-windows-core
mkdir -p "$out"
cxx=x86_64-w64-mingw32-g++-posix
flags=(-std=c++20 -O1 -I. -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
sources=$(git ls-files 'core/*.cpp' | grep -v -e _posix.cpp -e '^core/audio/')  # audio: no libsndfile here
objects=()
for source in $sources; do
  object="$out/$(echo "$source" | tr / _).o"
  "$cxx" "${flags[@]}" -c "$source" -o "$object"
  objects+=("$object")
done
x86_64-w64-mingw32-ar rcs "$out/libpellrun_core.a" "${objects[@]}"
echo "core for Windows: ${#objects[@]} files compiled into $out/libpellrun_core.a"
