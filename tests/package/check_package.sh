#!/usr/bin/env bash
# Checks the Debian package that the README's commands make:
#  1. lintian, Debian's own checker, reports no tag but experimental ones;
#  2. it holds the program, the menu entry, the metadata, the manual pages,
#     the copyright and changelog and the examples, and the manual pages in it
#     render;
#  3. its dependencies name the C and C++ runtimes and Qt (read from the
#     program), the Japanese font and Qt's translations;
#  4. the program from it opens its window, and everything the running window
#     has loaded from a Debian package (libraries, the X11 platform plugin,
#     the translation, the font) comes from a package that installing this one
#     brings onto a fresh Debian 12, following Depends only (no Recommends).
# Runs as any user: the package is unpacked into a temporary folder, not
# installed. Needs lintian, man, apt-cache, xvfb-run, xdotool and ImageMagick.
#   usage: check_package.sh PACKAGE.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")

# Inside the X server: start the program, wait for its window, keep what it
# has mapped and a screenshot. (The script calls itself with --in-x.)
if [ "${2:-}" = "--in-x" ]; then
    work=$3
    "$work/root/usr/bin/kalimora" &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    id=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kalimora$' | head -n 1)
    sleep 1  # let the first paint finish
    cp "/proc/$pid/maps" "$work/maps"
    import -window "$id" "$work/window.png"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

echo "-- lintian"
# Every tag is shown; any but an experimental one fails (lintian --info DEB explains them).
# Its spelling check of the program reads every printable run of the file,
# machine code included, where four bytes that happen to be letters can
# make a "word" (once "A(fE": "AfE", for "Safe"); an override for one goes
# stale as soon as the code moves. The program's own text is checked below,
# with lintian's list of misspellings, in the program's read-only data only.
lintian_status=0
lintian --fail-on error,warning,info,pedantic --display-level ">=pedantic" \
    --suppress-tags spelling-error-in-binary "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ $lintian_status -eq 0 ] || fail "lintian reports errors, warnings, infos or pedantic remarks (above)"

echo "-- contents"
dpkg-deb -x "$deb" "$work/root"

echo "-- spelling of the program's text"
corrections=/usr/share/lintian/data/spelling/corrections
# The list read as it should be: a known misspelling is found.
[ "$(printf 'teh\n' | python3 "$here/misspelt_words.py" "$corrections")" = "teh (the)" ] ||
    fail "the spelling check does not find the misspelt word teh"
objcopy -O binary --only-section=.rodata "$work/root/usr/bin/kalimora" "$work/rodata"
misspelt=$(strings -a "$work/rodata" | python3 "$here/misspelt_words.py" "$corrections")
[ -z "$misspelt" ] || fail "misspelt words in the program's text: $misspelt"
for path in usr/bin/kalimora \
            usr/share/applications/io.github.kalimora.kalimora.desktop \
            usr/share/metainfo/io.github.kalimora.kalimora.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/kalimora.svg \
            usr/share/man/man1/kalimora.1.gz usr/share/man/ja/man1/kalimora.1.gz \
            usr/share/doc/kalimora/copyright usr/share/doc/kalimora/changelog.gz \
            usr/share/doc/kalimora/README.md usr/share/doc/kalimora/README.ja.md \
            usr/share/doc/kalimora/examples/README.md usr/share/doc/kalimora/examples/README.ja.md \
            usr/share/doc/kalimora/examples/xor-study.csv usr/share/doc/kalimora/examples/xor-teach.csv; do
    [ -s "$work/root/$path" ] || fail "the package has no $path"
done
# Every file a shipped README links to is in the package beside it.
for readme in "$work"/root/usr/share/doc/kalimora/README*.md "$work"/root/usr/share/doc/kalimora/examples/README*.md; do
    while read -r target; do
        case "$target" in http*://* | \#*) continue ;; esac
        [ -e "$(dirname "$readme")/${target%%#*}" ] || fail "${readme#"$work/root/"} links $target, which the package does not hold"
    done < <(grep -o '](\([^)]*\))' "$readme" | sed 's/^](//; s/)$//' | sort -u)
done
head -n 1 "$work/root/usr/share/doc/kalimora/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
"$here/../../packaging/check_manual_pages.sh" "$work/root/usr/share/man/man1/kalimora.1.gz" \
    "$work/root/usr/share/man/ja/man1/kalimora.1.gz" || fail "a manual page in the package does not render"

echo "-- dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(sed 's/([^)]*)//g; s/[|,]/\n/g' <<<"$depends" | tr -d ' ' | grep -v '^$')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 fonts-ipafont-gothic qt6-translations-l10n; do
    grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed"
done

echo "-- the window, and where what it loads comes from"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$deb" --in-x "$work" || fail "the program did not show its window"
if [ -s "$work/window.png" ]; then
    colours=$(convert "$work/window.png" -format '%k' info:)
    echo "window: $(identify -format '%w x %h' "$work/window.png"), $colours colours"
    [ "$colours" -gt 20 ] || fail "the window looks blank"
fi
# The packages a fresh system gets with this one: its Depends and theirs,
# and the essential packages every Debian system has.
# shellcheck disable=SC2086
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances $names 2>/dev/null | sed -n 's/^ *\(Pre\)\{0,1\}Depends: <\{0,1\}\([^>:]*\).*/\2/p; s/^\([a-z0-9][^ :]*\).*/\1/p' \
    | sort -u >"$work/closure"
dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }' >>"$work/closure"
sort -u -o "$work/closure" "$work/closure"
echo "$(wc -l <"$work/closure") packages in the dependency closure"
checked=0
while read -r file; do
    # Optional plugins load when present and are skipped when not: a theme,
    # an input method, image formats. The platform plugin is not optional.
    # So are the libraries that the X11 platform opens when they are there:
    # libXcursor for the cursor theme, and libXrender, which it needs.
    case "$file" in
        */qt6/plugins/platforms/*) ;;
        */qt6/plugins/*) continue ;;
        */libXcursor.so.* | */libXrender.so.*) continue ;;
    esac
    owner=$(dpkg-query -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1) || continue
    [ -n "$owner" ] || continue
    checked=$((checked + 1))
    grep -qxF "$owner" "$work/closure" || fail "the window loaded $file from $owner, which the package does not bring"
done < <(awk '$6 ~ /^\/usr\// { print $6 }' "$work/maps" 2>/dev/null | sort -u)
echo "$checked loaded files from Debian packages checked"
for needed in '/qt6/plugins/platforms/libqxcb.so' '/qtbase_ja.qm' '/fonts/opentype/ipafont-gothic/'; do
    grep -qF "$needed" "$work/maps" 2>/dev/null || fail "the window did not load ...$needed"
done

[ $status -eq 0 ] && echo "package check passed: $(basename "$deb")"
exit $status
