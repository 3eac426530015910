#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How much the desktop program's progress display costs a run: the main
# window's Run action (Ctrl+R until the result is shown, headless) against
# the whole orbelt-filter process on the same 2048 x 2048 photograph, same
# settings (square 3, threshold 50, 1 pass), all cores for both. The program
# must stay within 1.1 x the tool's time + 0.1 s.
#
#   bench/desktop_run_vs_cli.sh [PHOTO.bmp]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
testdata=${ORBELT_TESTDATA_DIR:-$shared/testdata}
photo=${1:-$testdata/photos/bridge-2048.bmp}
[ -f "$photo" ] || { echo "desktop_run_vs_cli.sh: no photograph at $photo" >&2; exit 2; }

"$root/scripts/install-deps.sh" build ui bench
build=$root/build/bench-release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_TESTS=OFF \
  -DORBELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 8 --target main_window_run_bench orbelt-filter >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos"
ln -s "$photo" "$work/photos/bridge-2048.bmp"

ORBELT_TESTDATA_DIR=$work "$build/bench/main_window_run_bench" --benchmark_filter=MainWindowRun \
  --benchmark_out="$work/program.json" --benchmark_out_format=json >/dev/null
hyperfine --style basic --warmup 1 --runs 5 --export-json "$work/cli.json" \
  "'$build/cli/orbelt-filter' -q '$photo' '$work/out.bmp'" >/dev/null

python3 - "$work/program.json" "$work/cli.json" <<'EOF'
import json, sys
program = json.load(open(sys.argv[1]))["benchmarks"][0]
seconds = program["real_time"] / {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1}[program["time_unit"]]
cli = json.load(open(sys.argv[2]))["results"][0]
bound = 1.1 * cli["mean"] + 0.1
print(f"program, Run to result shown: {seconds:.3f} s ({program['label']})")
print(f"orbelt-filter, whole process: {cli['mean']:.3f} s (+/- {cli['stddev']:.3f})")
print(f"bound 1.1 x tool + 0.1 s:     {bound:.3f} s -> {'within' if seconds <= bound else 'OVER'}")
sys.exit(0 if seconds <= bound else 1)
EOF
