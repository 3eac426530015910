#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds one reader's fuzzer with clang and runs it for SECONDS seconds: the
# BMP reader's seeded from the repository's bmpsuite files, the others from
# fuzz/seeds/READER; "tool" runs the whole tool's path (bytes, reader, engine,
# writers) on inputs of up to 4 KiB, seeded from every reader's seeds;
# "kernel" compares the fast kernel with the plain routine on grids and
# settings made from the bytes, seeded from fuzz/kernel-seeds.
# Findings go to BUILD/fuzz/artifacts/.
# Usage: fuzz/run-fuzzer.sh SECONDS [JOBS] [READER]   (READER: bmp, png, tiff, pgm, tool or kernel; default bmp)
#   environment: ORBELT_FUZZ_BUILD (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run-fuzzer.sh SECONDS [JOBS] [READER]}
jobs=${2:-1}
reader=${3:-bmp}
case "$reader" in bmp|png|tiff|pgm|tool|kernel) ;; *) echo "run-fuzzer.sh: no reader '$reader'" >&2; exit 2 ;; esac
build=${ORBELT_FUZZ_BUILD:-build/fuzz}

scripts/install-deps.sh build fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DORBELT_BUILD_FUZZ=ON -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_BENCH=OFF >/dev/null
target="${reader}_reader_fuzzer"
corpus="$build/fuzz/corpus/${reader}_reader"
limits=()
if [ "$reader" = tool ]; then
  target=tool_fuzzer
  corpus="$build/fuzz/corpus/tool"
  limits=(-max_len=4096)
elif [ "$reader" = kernel ]; then
  target=kernel_fuzzer
  corpus="$build/fuzz/corpus/kernel"
fi
cmake --build "$build" --target "$target" -j 8

artifacts="$build/fuzz/artifacts"
mkdir -p "$corpus" "$artifacts"
seeds=("fuzz/seeds/$reader")
if [ "$reader" = kernel ]; then
  seeds=(fuzz/kernel-seeds)
elif [ "$reader" = tool ]; then
  seeds=(fuzz/seeds fuzz/seeds/png fuzz/seeds/pgm fuzz/seeds/tiff)
elif [ "$reader" = bmp ]; then
  seeds=(fuzz/seeds)
  for folder in g q b; do
    seeds+=("tests/data/bmpsuite/$folder")
  done
fi

parallel=()
if [ "$jobs" -gt 1 ]; then
  parallel=(-fork="$jobs")
fi
exec "$build/fuzz/$target" -max_total_time="$seconds" "${limits[@]}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${parallel[@]}" "$corpus" "${seeds[@]}"
