#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the orbelt Python module (bench/python_bench.py): its overhead
# over the engine call alone, its speed against scikit-image's rank median,
# and Dask on a local cluster of worker processes against one call.
#
# Usage: bench/python-benchmarks.sh [PHOTO_DIR]
#   PHOTO_DIR defaults to $ORBELT_TESTDATA_DIR/photos, or else to
#   ../shared/testdata/photos next to the repository; the grey 2048 x 2048
#   photographs bridge, bridge-sp10 and seeding are used.
set -euo pipefail
cd "$(dirname "$0")/.."

photos=${1:-${ORBELT_TESTDATA_DIR:-../shared/testdata}/photos}
scripts/install-deps.sh build python bench

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_PYTHON=ON >/dev/null
cmake --build build/bench --target photo_bench _orbelt orbelt_python_package >/dev/null

PYTHONPATH=$PWD/build/bench/python /usr/bin/python3 bench/python_bench.py build/bench/bench/photo_bench \
  "$photos/bridge-2048.bmp" "$photos/bridge-2048-sp10.bmp" "$photos/seeding-2048.bmp"
