#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running Kalimora need
# (scripts/run.sh), and with --test also what only the tests, the benchmarks
# and the package check need (scripts/test.sh).
#   usage: install-deps.sh [--test]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev libqt6charts6
  # What Qt's own CMake files look for (it says "Could NOT find XKB" without
  # it), and the xcb headers the window uses to hear a close request that a
  # modal box would refuse.
  libxkbcommon-dev libxcb1-dev
  fonts-ipafont-gothic fontconfig qt6-translations-l10n
  # cpack -G DEB reads the program's library dependencies with these.
  dpkg-dev file
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # A comma locale for the number tests; Xlib for the test that sends the
  # window a close request.
  locales libx11-dev
  # A real X server, a window manager and the tools that drive and capture the window.
  xvfb xauth xdotool x11-utils imagemagick openbox
  # The accessibility bus and its Python client.
  at-spi2-core dbus-daemon dbus-bin python3-pyatspi gir1.2-atspi-2.0
  # The checkers of the package, its metadata, its menu entry and its manual pages.
  lintian appstream desktop-file-utils man-db
)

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
