#!/usr/bin/env bash
# Installs what Kalimora needs, then builds and runs every test:
#  1. the Release build with its tests (and checks that the benchmarks build),
#  2. the Debian package as the README makes it, checked by lintian and run,
#     installed and removed, and the install to /usr/local and its removal,
#  3. the same tests built with AddressSanitizer and UBSan,
#  4. the threaded engine tests built with ThreadSanitizer,
#  5. the data file reader's fuzzer, for a bounded time.
# Tests that need a real X server start one themselves with xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALIMORA_BUILD_TESTS=ON -DKALIMORA_BUILD_BENCH=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --timeout 600

echo "== Debian package, and the installs for every user"
# The README's commands in its order: the package checked by lintian and its
# program started unpacked, then installed with apt and removed, and the
# install to /usr/local from its own build folder and its removal.
version=$(sed -n 's/^project(Kalimora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cmake -S . -B build/pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALIMORA_BUILD_TESTS=OFF -DKALIMORA_BUILD_BENCH=OFF -DKALIMORA_DEBIAN_HARDENING=ON
cmake --build build/pkg -j "$jobs"
(cd build/pkg && cpack -G DEB)
deb="build/pkg/kalimora_${version}_$(dpkg --print-architecture).deb"
tests/package/check_package.sh "$deb"
tests/package/check_installs.sh "$deb" build/local

echo "== AddressSanitizer + UBSan build and tests"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKALIMORA_SANITIZE=ON -DKALIMORA_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build/sanitize -j "$jobs" --timeout 1200

echo "== ThreadSanitizer build and the threaded engine tests"
# The engine alone (cmake/engine-only): Qt is not built for ThreadSanitizer.
cmake -S cmake/engine-only -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALIMORA_TSAN=ON
cmake --build build/tsan -j "$jobs" --target engine_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build/tsan/tests/engine/engine_tests --gtest_brief=1 --gtest_filter='WorkerPoolTest.*:TrainingThreadsTest.*:TrainingRouteTest.*:Paths/TrainingPassTest.*:LearningHistoryTest.*:Paths/PassArchiveTest.*:PassRestoreTest.*'

echo "== Data file reader fuzzer (30 s)"
# Its own clang build directory: libFuzzer comes with clang only.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALIMORA_FUZZ=ON -DKALIMORA_BUILD_TESTS=OFF -DKALIMORA_BUILD_BENCH=OFF
cmake --build build/fuzz -j "$jobs" --target reader_fuzzer
fuzz_corpus=$(mktemp -d)
trap 'rm -rf "$fuzz_corpus"' EXIT
cp fuzz/corpus/* "$fuzz_corpus"/
mkdir -p build/fuzz/artifacts
fuzz_log=build/fuzz/reader_fuzzer.log
# libFuzzer exits non-zero on a crash, leak, timeout or sanitizer report; the
# log is searched too, in case a report did not stop the run. Inputs may be
# longer than a field the reader converts where it lies (4,096 bytes), so that
# fields cut down to their 800 kept digits are fuzzed too.
if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build/fuzz/fuzz/reader_fuzzer -max_total_time=30 -max_len=8192 -timeout=10 \
    -dict=fuzz/reader.dict -artifact_prefix=build/fuzz/artifacts/ "$fuzz_corpus" >"$fuzz_log" 2>&1 \
  || grep -qE "ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:" "$fuzz_log"; then
  tail -n 60 "$fuzz_log"
  echo "reader_fuzzer found a fault; the input that shows it is in build/fuzz/artifacts/" >&2
  exit 1
fi
tail -n 1 "$fuzz_log"
