#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a whole orbelt-filter process costs beyond its engine call, on a
# 2048 x 2048 photograph with -q -j 8 (default settings): the engine call
# alone, timed inside a fresh process as the tool makes it (median of 21
# processes), against the whole process (hyperfine, median of 21 runs),
# writing a new file and replacing an existing one. The tool should stay
# within the engine call + 25 ms.
#
#   bench/cli_overhead.sh [PHOTO.bmp] [THREADS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
photo=${1:-${ORBELT_TESTDATA_DIR:-$shared/testdata}/photos/bridge-2048.bmp}
threads=${2:-8}
[ -f "$photo" ] || { echo "cli_overhead.sh: no photograph at $photo" >&2; exit 2; }

"$root/scripts/install-deps.sh" build bench
build=$root/build/bench-release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 8 --target engine_call_bench orbelt-filter >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$photo" "$work/in.bmp"  # on the same file system as the outputs

engine=()
for _ in $(seq 21); do
  engine+=("$("$build/bench/engine_call_bench" "$work/in.bmp" "$threads" | sed -n 's/^engine_call_ms=//p')")
done
tool="'$build/cli/orbelt-filter' -q -j $threads '$work/in.bmp'"
hyperfine -N --style none --warmup 3 --runs 21 --export-json "$work/new.json" \
  --prepare "rm -f '$work/new.bmp'" "$tool '$work/new.bmp'" >/dev/null
hyperfine -N --style none --warmup 3 --runs 21 --export-json "$work/replace.json" \
  "$tool '$work/old.bmp'" >/dev/null

/usr/bin/python3 - "$work/new.json" "$work/replace.json" "${engine[@]}" <<'PY'
import json, statistics, sys
engine = statistics.median(float(v) for v in sys.argv[3:])
print(f"engine call alone (median of {len(sys.argv) - 3} processes): {engine:.1f} ms")
for label, path in (("new file", sys.argv[1]), ("replacing a file", sys.argv[2])):
    result = json.load(open(path))["results"][0]
    whole = result["median"] * 1000
    print(f"orbelt-filter, whole process, {label}: {whole:.1f} ms "
          f"(min {result['min'] * 1000:.1f}), engine call + {whole - engine:.1f} ms")
PY
