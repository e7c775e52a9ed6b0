#!/usr/bin/env bash
# Starts the real program in a real X server with its own D-Bus session and
# reads it over the desktop accessibility bus (tests/gui/atspi_check.py).
# Skips (exit 77) only when no accessibility bus can be started here.
#   usage: atspi_test.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3  # Debian's, which has the AT-SPI bindings
skip=77

case "${2:-}" in
--in-bus)
    # A private runtime folder for the buses' sockets, gone afterwards.
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
    if ! timeout 15 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        echo "SKIP: the accessibility bus (at-spi-bus-launcher) could not be started"
        exit $skip
    fi
    # Qt speaks to the bus only when told that a reader is there.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
    "$program" &
    pid=$!
    status=0
    timeout 90 "$python" "$here/atspi_check.py" "$pid" || status=$?
    # The check ends the program through its menu; it must have gone by now.
    if kill -0 "$pid" 2>/dev/null && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; then
        echo "FAIL: the program did not end through File > End"
        kill "$pid" 2>/dev/null || true
        status=1
    fi
    code=0
    wait "$pid" || code=$?
    if [ "$code" -ne 0 ]; then
        echo "FAIL: the program exited with $code"
        status=1
    fi
    exit $status
    ;;
esac

for tool in xvfb-run dbus-run-session dbus-send; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing, so no accessibility bus can be started"
        exit $skip
    fi
done
if [ ! -x /usr/libexec/at-spi-bus-launcher ] && ! command -v at-spi-bus-launcher >/dev/null; then
    echo "SKIP: at-spi2-core is not installed, so no accessibility bus can be started"
    exit $skip
fi
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# dbus-run-session ends the session bus, and with it the accessibility bus
# that it started on demand, when the check is done.
exec timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$program" --in-bus
