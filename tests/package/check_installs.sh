#!/usr/bin/env bash
# Runs the README's two ways to install the program for every user, and to
# remove it again, as written there:
#  1. the Debian package installed with apt, the program run from /usr/bin,
#     then removed with apt;
#  2. a build folder of its own installed under /usr/local, the program run
#     from there, then removed by its install manifest.
# After each removal none of the installed files is left. An install that is
# already on the machine is left alone: the check is skipped.
#   usage: check_installs.sh PACKAGE.deb LOCAL_BUILD_DIR
set -euo pipefail
deb=$(realpath "$1")
local_build=$2
version=$(dpkg-deb -f "$deb" Version)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
status=0
fail() { echo "FAIL: $*"; status=1; }

if dpkg-query -W -f='${Status}' kalimora 2>/dev/null | grep -q "install ok installed" || [ -e /usr/local/bin/kalimora ]; then
    echo "kalimora is installed on this machine already: the install and removal checks are skipped"
    exit 0
fi

echo "-- the package, with apt"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y "$deb"
/usr/bin/kalimora --version | grep -F "$version" >/dev/null || fail "/usr/bin/kalimora --version does not name $version"
[ -e /usr/share/applications/io.github.kalimora.kalimora.desktop ] || fail "no menu entry after the install"
files=$(dpkg -L kalimora | while read -r f; do [ -f "$f" ] && echo "$f"; done)
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 remove -y kalimora
while read -r f; do [ ! -e "$f" ] || fail "$f is left after apt remove"; done <<<"$files"

echo "-- under /usr/local, from a build folder of its own"
cmake -S . -B "$local_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALIMORA_BUILD_TESTS=OFF -DKALIMORA_BUILD_BENCH=OFF
cmake --build "$local_build"
"${sudo_cmd[@]}" cmake --install "$local_build"
/usr/local/bin/kalimora --version | grep -F "$version" >/dev/null || fail "/usr/local/bin/kalimora --version does not name $version"
manifest=$local_build/install_manifest.txt
[ -s "$manifest" ] || fail "no install manifest"
"${sudo_cmd[@]}" xargs -d '\n' rm -f < "$manifest"
while read -r f; do [ ! -e "$f" ] || fail "$f is left after the removal"; done <"$manifest"

[ $status -eq 0 ] && echo "install checks passed: the package and /usr/local, each installed and removed"
exit $status
