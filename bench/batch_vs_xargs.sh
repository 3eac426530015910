#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Many small files: orbelt-filter's batch mode (-o DIR, all cores across the
# files) against one process per file side by side
# (xargs -P$(nproc) ... orbelt-filter -q -j1 IN OUT), on the same 200 pictures
# of 512 x 512, same default settings, in one run.
#
#   bench/batch_vs_xargs.sh [COUNT] [PHOTO.bmp]
# The pictures are 512 x 512 crops of the photograph (default: the shared
# bridge-2048.bmp), each from another place; without it, ImageMagick plasma.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-200}
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
photo=${2:-${ORBELT_TESTDATA_DIR:-$shared/testdata}/photos/bridge-2048.bmp}

"$root/scripts/install-deps.sh" build bench
build=$root/build/bench-release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j 8 --target orbelt-filter >/dev/null
filter=$build/cli/orbelt-filter

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for i in $(seq 1 "$count"); do
  name=$(printf '%s/in/p%03d.bmp' "$work" "$i")
  if [ -f "$photo" ]; then
    x=$(( (i * 97) % 1536 )); y=$(( (i * 389) % 1536 ))
    convert "$photo" -crop "512x512+$x+$y" +repage -compress None -type Palette BMP3:"$name"
  else
    convert -seed "$i" -size 512x512 plasma:fractal -colorspace Gray -compress None -type Palette BMP3:"$name"
  fi
done

cd "$work/in"
cores=$(nproc)
hyperfine --style basic --warmup 1 --runs 7 --export-json "$work/times.json" \
  --prepare "rm -rf '$work/out-batch' '$work/out-xargs'; mkdir -p '$work/out-xargs'" \
  -n "orbelt-filter -q -o DIR (${count} files)" "'$filter' -q -o '$work/out-batch' *.bmp" \
  -n "xargs -P$cores orbelt-filter -q -j1 (${count} processes)" \
  "ls *.bmp | xargs -P$cores -I{} '$filter' -q -j1 {} '$work/out-xargs/{}'"
# Both give the same files.
"$filter" -q -o "$work/check" *.bmp
ls *.bmp | xargs -P"$cores" -I{} "$filter" -q -j1 {} "$work/out-xargs/{}"
diff -r "$work/check" "$work/out-xargs" >/dev/null && echo "same outputs: yes"
python3 - "$work/times.json" <<'PY'
import json, sys
batch, xargs = json.load(open(sys.argv[1]))["results"]
print(f"batch: median {batch['median']:.3f} s, xargs: median {xargs['median']:.3f} s, "
      f"xargs / batch = {xargs['median'] / batch['median']:.2f}")
PY
