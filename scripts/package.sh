#!/usr/bin/env bash
# Builds the Debian package from a Release build (in build-release/), as an operator or packager
# would (warnings do not stop it unless PELLRUN_WARNINGS_AS_ERRORS=ON), and prints its name.
# With --check, also checks that the package holds the programs, the desktop entry, the icon and
# the README, and that `--version` answers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
out=build-release
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLRUN_BUILD_TESTS=OFF \
  -DPELLRUN_WARNINGS_AS_ERRORS="${PELLRUN_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build "$out"
(cd "$out" && cpack -G DEB >/dev/null)
package=$(ls -t "$out"/pellrun_*.deb | head -1)
echo "$package"
[ "${1:-}" = "--check" ] || exit 0

contents=$(dpkg-deb -c "$package")
for file in ./usr/bin/pellrun ./usr/bin/pellrun-cli ./usr/bin/zelmo-sim \
  ./usr/share/applications/pellrun.desktop ./usr/share/icons/hicolor/scalable/apps/pellrun.svg \
  ./usr/share/doc/pellrun/README.md; do
  grep -q " $file\$" <<<"$contents" || { echo "missing from the package: $file"; exit 1; }
done
depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6widgets6 libqt6multimedia6 libqt6charts6 gstreamer1.0-plugins-bad qt6-translations-l10n; do
  grep -q "$needed" <<<"$depends" || { echo "package does not depend on $needed: $depends"; exit 1; }
done
"$out/cli/pellrun-cli" --version
"$out/gui/pellrun" --version
echo "package checked: $package"
