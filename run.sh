#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Orbelt 2005 and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build ui

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on: filter from the command line instead, $PWD/build/release/cli/orbelt-filter INPUT.bmp OUTPUT.bmp (--help lists the options)." >&2
  exit 1
fi
exec build/release/ui/orbelt
