#!/usr/bin/env bash
# Starts the real program in a real X server, waits for its window and checks
# that a screenshot of it is not blank. The screenshot stays in the build
# folder for a person to look at.
#   usage: real_window_test.sh PROGRAM OUTPUT_DIR
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"

# Inside the X server: the script calls itself with --in-x.
if [ "${3:-}" = "--in-x" ]; then
    "$program" &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    id=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kalimora$' | head -n 1)
    sleep 1  # let the first paint finish
    import -window "$id" "$out/main-window.png"
    import -window root "$out/screen.png"
    # A task bar matches the window to its menu entry by its class, and
    # shows the window's own icon.
    xprop -id "$id" WM_CLASS >"$out/wm-class.txt"
    xprop -id "$id" _NET_WM_ICON >"$out/wm-icon.txt"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    exit 0
fi

unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$program" "$out" --in-x

# A blank or failed capture has one colour; the window has text, grids and
# colour-coded cells.
colours=$(convert "$out/main-window.png" -format '%k' info:)
size=$(identify -format '%w x %h' "$out/main-window.png")
echo "screenshot $out/main-window.png: $size, $colours colours"
[ "$colours" -gt 20 ] || { echo "the window looks blank"; exit 1; }

desktop=$(dirname "$0")/../../packaging/io.github.kalimora.kalimora.desktop
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
echo "$(cat "$out/wm-class.txt"); the menu entry's StartupWMClass: $class"
grep -q "\"$class\"\$" "$out/wm-class.txt" || { echo "the window's class is not the menu entry's"; exit 1; }
grep -q 'Icon (' "$out/wm-icon.txt" || { echo "the window has no icon"; exit 1; }
