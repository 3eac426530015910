#!/usr/bin/env bash
# Builds the BMP reader fuzzer with clang and runs it for SECONDS seconds,
# seeded from the repository's bmpsuite files. Findings go to
# BUILD/fuzz/artifacts/.
# Usage: fuzz/run-fuzzer.sh SECONDS [JOBS]
#   environment: ORBELT_FUZZ_BUILD (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run-fuzzer.sh SECONDS [JOBS]}
jobs=${2:-1}
build=${ORBELT_FUZZ_BUILD:-build/fuzz}

scripts/install-deps.sh build fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DORBELT_BUILD_FUZZ=ON -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target bmp_reader_fuzzer -j 8

corpus="$build/fuzz/corpus/bmp_reader"
artifacts="$build/fuzz/artifacts"
mkdir -p "$corpus" "$artifacts"
seeds=(fuzz/seeds)
for folder in g q b; do
  seeds+=("tests/data/bmpsuite/$folder")
done

parallel=()
if [ "$jobs" -gt 1 ]; then
  parallel=(-fork="$jobs")
fi
exec "$build/fuzz/bmp_reader_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${parallel[@]}" "$corpus" "${seeds[@]}"
