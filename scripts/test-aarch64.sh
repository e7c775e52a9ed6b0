#!/usr/bin/env bash
# Builds the engine and its tests for 64-bit ARM with Debian's cross compiler
# and runs them under qemu-aarch64: on a processor other than x86-64 the
# engine has the portable kernel path only, and the training run on it must
# give the scalar loops' bits for every thread count as well. Slow (every
# instruction emulated), so not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-aarch64-linux-gnu qemu-user libgtest-dev cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S cmake/engine-only -B build/aarch64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake"
cmake --build build/aarch64 -j "${JOBS:-$(nproc)}" --target engine_tests
file build/aarch64/tests/engine/engine_tests
qemu-aarch64 -L /usr/aarch64-linux-gnu build/aarch64/tests/engine/engine_tests --gtest_brief=1 "$@"
