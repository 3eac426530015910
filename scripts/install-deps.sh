#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a task needs, skipping those already installed.
# Usage: scripts/install-deps.sh GROUP...   (groups: build ui test python fuzz install style bench gui)
set -euo pipefail

packages_for() {
  case "$1" in
    build) echo cmake g++ ninja-build pkg-config googletest libgtest-dev libbenchmark-dev libpng-dev libtiff-dev ;;
    ui)    echo qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev fonts-dejavu-core ;;
    # Other programs' image readers and writers, which the tests compare with.
    test)  echo imagemagick python3 python3-pil libvips-tools ;;
    # The orbelt Python module, its Dask layer and their tests; pip builds it from a clone.
    python) echo python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-dask \
                 python3-distributed python3-setuptools python3-wheel python3-pip python3-venv ;;
    fuzz)  echo clang libclang-rt-14-dev ;;
    install) echo desktop-file-utils appstream dpkg-dev file lintian xvfb xauth ;;
    style) echo clang-format clang-tidy ;;
    bench) echo python3 python3-opencv python3-numpy python3-skimage imagemagick hyperfine valgrind time \
                gnome-backgrounds desktop-base plasma-workspace-wallpapers ;;
    gui)   echo xvfb xdotool imagemagick x11-utils openbox wmctrl xclip ;;
    *) echo "install-deps.sh: unknown group '$1'" >&2; exit 2 ;;
  esac
}

wanted=()
for group in "$@"; do
  for p in $(packages_for "$group"); do wanted+=("$p"); done
done

missing=()
for p in "${wanted[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != "installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps.sh: these packages are missing and there is no apt-get: ${missing[*]}" >&2
  exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"; then
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi
