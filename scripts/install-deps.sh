#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Kalimora
# needs, and with --test also the checkers that only the test command runs
# (scripts/test.sh): lintian for the Debian package, appstreamcli for its
# metadata and man for its manual pages.
#   usage: install-deps.sh [--test]
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev libqt6charts6
  # The window hears a close request under a modal box through xcb; a test
  # sends one through Xlib.
  libxcb1-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic fontconfig qt6-translations-l10n desktop-file-utils locales
  xvfb xauth xdotool x11-utils imagemagick openbox
  at-spi2-core dbus-daemon dbus-bin python3-pyatspi gir1.2-atspi-2.0
  # cpack -G DEB reads the program's library dependencies with these.
  dpkg-dev file
)
test_packages=(lintian appstream man-db)

case "${1:-}" in
  --test) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# On a fresh desktop the automatic updates hold the package manager's lock for
# minutes after the first boot: wait for it, up to lock_wait seconds, rather
# than fail at once. apt waits for the dpkg lock itself (DPkg::Lock::Timeout);
# the package lists' lock is waited for here.
lock_wait=900
apt_get() {
  local err waited=0
  err=$(mktemp)
  until "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>"$err"; do
    cat "$err" >&2
    if ! grep -q "Could not get lock" "$err" || [ "$waited" -ge "$lock_wait" ]; then
      rm -f "$err"
      return 1
    fi
    echo "Another program (probably the automatic updates) is using the package manager;" \
         "waiting for it ($waited s so far, at most $lock_wait s)..." >&2
    sleep 10
    waited=$((waited + 10))
  done
  cat "$err" >&2
  rm -f "$err"
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
  # Font packages can leave a folder's system font cache out of date (seen
  # with the Type1 fonts some tools bring); fontconfig would then write a
  # cache of its own into the home folder of every program that draws text.
  "${sudo_cmd[@]}" fc-cache -s
fi
