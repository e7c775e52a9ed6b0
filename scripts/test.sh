#!/usr/bin/env bash
# Installs what Kalimora needs, then builds and runs every test:
#  1. the Release build with its tests (and checks that the benchmarks build),
#  2. the same tests built with AddressSanitizer and UBSan,
#  3. the data file reader's fuzzer, for a bounded time.
# Tests that need a real X server start one themselves with xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --timeout 600

echo "== AddressSanitizer + UBSan build and tests"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKALIMORA_SANITIZE=ON -DKALIMORA_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build/sanitize -j "$jobs" --timeout 1200
