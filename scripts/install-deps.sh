#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Kalimora needs.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev libqt6charts6
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic fontconfig qt6-translations-l10n desktop-file-utils locales
  xvfb xauth xdotool x11-utils imagemagick openbox
  at-spi2-core dbus-daemon dbus-bin python3-pyatspi gir1.2-atspi-2.0
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
