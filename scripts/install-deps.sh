#!/usr/bin/env bash
# Installs, on Debian 12, everything the build, the tests and the running program need.
# Quiet and quick when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang-format
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev
  qt6-translations-l10n qt6-qpa-plugins dpkg-dev
  libgl1-mesa-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
  xvfb xauth x11-apps xdotool imagemagick fonts-wqy-zenhei fonts-wqy-microhei
  libsndfile1-dev libsoxr-dev libsox-fmt-mp3 lame
  pkg-config libsqlite3-dev libpq-dev postgresql
  espeak-ng sox python3 clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix
  wine wine64 fonts-wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
