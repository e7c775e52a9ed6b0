#!/usr/bin/env bash
# Runs a command in the current X server with a window manager beside it.
# Usage: with_window_manager.sh <window manager> <command> [arguments...]
set -euo pipefail
wm=$1
shift
"$wm" >/dev/null 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true' EXIT
# The manager owns the screen once it has set its check window on the root.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
"$@"
