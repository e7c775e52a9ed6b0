#!/usr/bin/env bash
# The names and the version that the package's files give must agree: the
# application id (desktop entry's file name, the metadata's id and launchable,
# the name the program gives Qt), and the version of the build in the
# changelog, the metadata's newest release and both manual pages.
#   usage: check_metadata.sh PACKAGING_DIR VERSION
set -euo pipefail
dir=$1
version=$2
id=io.github.kalimora.kalimora
metainfo=$dir/$id.metainfo.xml
status=0
expect() {  # what, file, text that must be in it
    grep -qF -- "$3" "$2" || { echo "$1: $2 lacks '$3'"; status=1; }
}
[ -f "$dir/$id.desktop" ] || { echo "no desktop entry named $id.desktop"; status=1; }
expect "metadata id" "$metainfo" "<id>$id</id>"
expect "launchable" "$metainfo" "<launchable type=\"desktop-id\">$id.desktop</launchable>"
expect "program's desktop file name" "$dir/../app/main.cpp" "setDesktopFileName(QStringLiteral(\"$id\"))"
expect "newest release" "$metainfo" "<release version=\"$version\""
[ "$(head -n 1 "$dir/changelog")" = "kalimora ($version) bookworm; urgency=medium" ] \
    || { echo "changelog: first entry is not for $version"; status=1; }
for page in "$dir/man/kalimora.1" "$dir/man/ja/kalimora.1"; do
    expect "manual page version" "$page" "\"Kalimora $version\""
done
# The newest release and the changelog's newest entry carry the same date.
release_date=$(grep -o '<release version="[^"]*" date="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*date="//; s/"//')
changelog_date=$(date -u -d "$(grep -m 1 '^ -- ' "$dir/changelog" | sed 's/.*>  //')" +%F)
[ "$release_date" = "$changelog_date" ] || { echo "release dates differ: $release_date, $changelog_date"; status=1; }
[ $status -eq 0 ] && echo "id $id and version $version agree"
exit $status
