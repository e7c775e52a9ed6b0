#!/usr/bin/env bash
# Installs what Kalimora needs, builds a Release build and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALIMORA_BUILD_TESTS=OFF -DKALIMORA_BUILD_BENCH=OFF
cmake --build build/release --target kalimora
exec build/release/app/kalimora "$@"
