#!/usr/bin/env bash
# Renders each manual page as man does and fails on any warning of groff's
# (a broken macro, a line that cannot be broken or adjusted, a character it
# cannot show) or on a page that lacks the options it documents.
#   usage: check_manual_pages.sh PAGE...
set -euo pipefail
command -v man >/dev/null || { echo "man is not installed (man-db): skipped"; exit 77; }
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || echo "man failed")
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:"; echo "$warnings"; status=1
    fi
    for needed in "-h, --help" "-v, --version" "/usr/share/doc/kalimora/examples" "GPL-3.0-or-later"; do
        grep -qF -- "$needed" <<<"$text" || { echo "$page does not show: $needed"; status=1; }
    done
    echo "$page: $(wc -l <<<"$text") lines rendered"
done
exit $status
