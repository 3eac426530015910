#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages (Release, with Debian's hardening flags) and
# checks them: lintian reports no error and no warning, the binaries are
# hardened, the AppStream metainfo and the menu entry validate, and the
# command-line tool's package needs no Qt.
# With --install it also installs them on this machine, runs both programs
# (orbelt under Xvfb) and the Python module, and removes them again; use it
# where the machine may be changed (CI does).
# Usage: scripts/check-packages.sh [--install] [BUILD_DIR]   (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."

install=no
if [ "${1:-}" = --install ]; then
  install=yes
  shift
fi
build=${1:-build/package}

scripts/install-deps.sh build ui python install
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_HARDENING=ON \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# python3-orbelt is made when the build has the Python module (pybind11).
packages=(orbelt-filter orbelt)
compgen -G "$build/python3-orbelt_*.deb" >/dev/null && packages+=(python3-orbelt)
for package in "${packages[@]}"; do
  deb=$(ls "$build/${package}_"*.deb 2>/dev/null || true)
  [ -f "$deb" ] || { fail "no package $package was made"; continue; }
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Depends Recommends | sed 's/^/   /'
  # Overrides (O:) are shown with their reasons and info tags (I:) are
  # shown too; only errors (E:) and warnings (W:) fail. lintian's own exit
  # status would count the overridden tags as well.
  lintian_status=0
  lintian --display-info --show-overrides "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
  grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/   /' || true
  if [ $lintian_status -gt 2 ] || grep -q '^[EW]: ' "$work/lintian.log"; then
    fail "lintian reports errors or warnings for $package"
  fi

  root="$work/$package"
  dpkg-deb -x "$deb" "$root"
  while IFS= read -r binary; do
    name=${binary#"$root"}
    dynamic=$(readelf -d "$binary") segments=$(readelf -lW "$binary") symbols=$(readelf -W --dyn-syms "$binary")
    grep -q 'FLAGS.*NOW' <<<"$dynamic" || fail "$name is not linked with -z now"
    if [ "$(readelf -h "$binary" | awk '/Type:/ {print $2}')" = DYN ] && [[ $name == */bin/* ]]; then
      grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name is not a position-independent executable"
    fi
    grep -q GNU_RELRO <<<"$segments" || fail "$name has no read-only relocations"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -q '_chk@' <<<"$symbols" || fail "$name calls no fortified functions"
  done < <(find "$root" -type f \( -path '*/bin/*' -o -name '*.so' \))
  head -1 "$root/usr/share/doc/$package/copyright" | grep -q '^Format: ' ||
    fail "$package's copyright file is not in the machine-readable format"
done

depends_of() { dpkg-deb -f "$build/${1}_"*.deb Depends 2>/dev/null; }
case "$(depends_of orbelt-filter)" in *qt*) fail "orbelt-filter depends on Qt: $(depends_of orbelt-filter)" ;; esac
case "$(depends_of orbelt)" in *libqt6widgets6*) ;; *) fail "orbelt does not depend on Qt 6 Widgets" ;; esac

metainfo="$work/orbelt/usr/share/metainfo/io.github.orbelt.Orbelt.metainfo.xml"
echo "== appstreamcli validate --no-net $(basename "$metainfo")"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects the metainfo"
desktop-file-validate "$work/orbelt/usr/share/applications/io.github.orbelt.Orbelt.desktop" ||
  fail "desktop-file-validate rejects the menu entry"

if [ "$install" = yes ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q)
  echo "== installing, running and removing the packages"
  "${apt[@]}" install --no-install-recommends "$PWD/$build/"orbelt-filter_*.deb >/dev/null
  orbelt-filter --help >/dev/null || fail "the installed orbelt-filter --help exits with $?"
  orbelt-filter -q tests/data/bmpsuite/g/pal8.bmp "$work/filtered.bmp" ||
    fail "the installed orbelt-filter cannot filter a file"
  man -w orbelt-filter >/dev/null 2>&1 || [ -f /usr/share/man/man1/orbelt-filter.1.gz ] ||
    fail "no manual page for orbelt-filter"

  "${apt[@]}" install --no-install-recommends "$PWD/$build/"orbelt_*.deb >/dev/null
  # The program keeps running on a virtual display until it is stopped.
  status=0
  xvfb-run -a timeout 5 orbelt >"$work/orbelt.log" 2>&1 || status=$?
  [ $status -eq 124 ] || fail "the installed orbelt ended by itself with status $status: $(cat "$work/orbelt.log")"

  if [[ " ${packages[*]} " == *" python3-orbelt "* ]]; then
    "${apt[@]}" install --no-install-recommends "$PWD/$build/"python3-orbelt_*.deb >/dev/null
    (cd / && /usr/bin/python3 -c 'import numpy, orbelt, orbelt.dask
print(orbelt.adaptive_median(numpy.full((5, 3), 7, numpy.uint8)).sum())') >"$work/python.log" 2>&1 ||
      fail "the installed Python module does not work: $(cat "$work/python.log")"
  fi

  "${apt[@]}" purge "${packages[@]}" >/dev/null
  for path in /usr/bin/orbelt /usr/bin/orbelt-filter /usr/share/doc/orbelt /usr/share/doc/orbelt-filter \
              /usr/share/doc/python3-orbelt /usr/lib/python3/dist-packages/orbelt \
              /usr/share/metainfo/io.github.orbelt.Orbelt.metainfo.xml; do
    [ ! -e "$path" ] || fail "$path is left after the packages are removed"
  done
  if dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | grep -qx installed; then
    fail "the packages are still installed"
  fi
  [ $failures -eq 0 ] && echo "installed, ran and removed cleanly"
fi

if [ $failures -ne 0 ]; then
  echo "check-packages.sh: $failures failures"
  exit 1
fi
echo "packages OK"
