#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-install.sh BUILD_DIR PREFIX VERSION
# Installs BUILD_DIR into PREFIX and checks that the tree holds exactly the
# programs, the menu entry, the icons and the manual page, and that they work.
set -u
build=$1 prefix=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >/dev/null; then
  echo "FAIL: cmake --install"; exit 1
fi

expected="bin/orbelt
bin/orbelt-filter
share/applications/io.github.orbelt.Orbelt.desktop
share/doc/orbelt-filter/changelog.Debian.gz
share/doc/orbelt-filter/copyright
share/doc/orbelt/changelog.Debian.gz
share/doc/orbelt/copyright
share/icons/hicolor/16x16/apps/orbelt.png
share/icons/hicolor/256x256/apps/orbelt.png
share/icons/hicolor/32x32/apps/orbelt.png
share/icons/hicolor/48x48/apps/orbelt.png
share/icons/hicolor/scalable/apps/orbelt.svg
share/lintian/overrides/orbelt
share/lintian/overrides/orbelt-filter
share/man/man1/orbelt-filter.1.gz
share/man/man1/orbelt.1.gz
share/metainfo/io.github.orbelt.Orbelt.metainfo.xml"
# The Python package (when built) is checked by the python.install test;
# here only its package's copyright file, changelog and lintian overrides.
if compgen -G "$prefix/lib/python*/dist-packages/orbelt" >/dev/null; then
  expected="$expected
share/doc/python3-orbelt/changelog.Debian.gz
share/doc/python3-orbelt/copyright
share/lintian/overrides/python3-orbelt"
fi
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | grep -v '^lib/python[^/]*/dist-packages/orbelt/' |
  LC_ALL=C sort)
if [ "$actual" != "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ]; then
  fail "installed files differ from the expected set:"
  diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$actual") | sed 's/^/    /'
fi

filter="$prefix/bin/orbelt-filter"
out=$("$filter" --version 2>&1) || fail "orbelt-filter --version exits with $?"
case "$out" in *"$version"*) ;; *) fail "orbelt-filter --version says '$out', not $version" ;; esac
help=$("$filter" --help 2>&1) || fail "orbelt-filter --help exits with $?"

# The manual page states every option that --help lists.
man="$prefix/share/man/man1/orbelt-filter.1.gz"
if [ -f "$man" ]; then
  plain_man=$(gzip -dc "$man" | sed 's/\\-/-/g; s/\\f[BIR]//g')
  for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    printf '%s\n' "$plain_man" | grep -q -- "$option" || fail "the manual page does not mention $option"
  done
  for status in 0 2 3 4 5; do
    printf '%s\n' "$plain_man" | grep -A1 '^\.TP' | grep -qx ".B $status" || fail "the manual page has no exit status $status"
  done
  printf '%s\n' "$plain_man" | grep -q "$version" || fail "the manual page does not carry version $version"
fi

desktop="$prefix/share/applications/io.github.orbelt.Orbelt.desktop"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
else
  fail "desktop-file-validate is not installed"
fi
grep -qx 'Exec=orbelt' "$desktop" || fail "the menu entry must start orbelt without a file argument"
grep -q '^MimeType=' "$desktop" && fail "the menu entry must not claim file types"
grep -q '^Name\[ru\]=' "$desktop" || fail "the menu entry has no Russian name"
grep -q '^Comment\[ru\]=' "$desktop" || fail "the menu entry has no Russian comment"

# The AppStream metainfo is valid and names the menu entry it describes.
metainfo="$prefix/share/metainfo/io.github.orbelt.Orbelt.metainfo.xml"
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null 2>&1 ||
    fail "appstreamcli rejects the metainfo: $(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)"
else
  fail "appstreamcli is not installed"
fi
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo does not name $(basename "$desktop")"

# Each PNG has the size of its folder (width and height sit at bytes 16..23).
for size in 16 32 48 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/orbelt.png"
  [ -f "$png" ] || continue
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
  want="0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
  [ "$dims" = "$want" ] || fail "$png is not ${size}x${size} (IHDR $dims)"
done

# The desktop program starts from the installed tree (its libraries resolve)
# and keeps running until it is closed; killed, it leaves nothing behind in
# the temporary folder. (Its runtime folder, which a desktop session gives
# every program, is given here.)
scratch=$(mktemp -d) runtime=$(mktemp -d)
TMPDIR=$scratch XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/orbelt" >/dev/null 2>&1
rc=$?
[ $rc -eq 124 ] || fail "the installed orbelt ended by itself with status $rc"
left=$(ls -A "$scratch")
[ -z "$left" ] || fail "the killed orbelt left $left in its temporary folder"
rm -rf "$scratch" "$runtime"

if [ $failures -eq 0 ]; then
  echo "install tree OK"
  exit 0
fi
exit 1
