#!/usr/bin/env bash
# Times the real program from its start to its window being shown in a real
# X server, five times. Needs a Release build in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/app/kalimora}
if [ "${2:-}" != "--in-x" ]; then
    unset QT_QPA_PLATFORM
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$program" --in-x
fi
for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$program" &
    pid=$!
    # Polled here: xdotool's own --sync waits half a second between looks.
    until xdotool search --onlyvisible --name '^Kalimora$' >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s.%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "run $run: $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%d", (e - s) * 1000 }') ms to a shown window"
done
