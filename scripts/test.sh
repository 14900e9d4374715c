#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLRUN_CORE_ONLY=OFF \
  -DPELLRUN_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build
cd build
ctest --output-on-failure -j2 "$@"
