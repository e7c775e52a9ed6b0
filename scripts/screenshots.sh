#!/usr/bin/env bash
# Makes the README's pictures of every page in docs/, from a short session
# with the xor example, and of the learning page after runs on the circle and
# spiral examples and on a 200-200-200 network, and showing an earlier pass of
# the circle's run, in a real X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test  # Xvfb is among the test tools
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target page_screenshots
mkdir -p docs
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" build/release/tools/page_screenshots docs examples/xor-study.csv examples/xor-teach.csv examples
ls -l docs/*.png
