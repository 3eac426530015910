#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory of whole orbelt-filter runs (the maximum resident set size
# that /usr/bin/time -v reports) on a 10^7 x 1 picture and a 16384 x 16384
# one (both tiled from a photograph), at several -j, next to the bound the
# tool keeps to: W*H for the input while it is read + 2*W*H for the grids +
# the output file + 64 MiB + 4 MiB for each worker (at most one a core).
# Prints a Markdown table.
#
#   bench/peak_memory.sh [PHOTO.bmp]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared
[ -d "$shared" ] || shared=$root/../../shared
photo=${1:-${ORBELT_TESTDATA_DIR:-$shared/testdata}/photos/bridge-2048.bmp}
[ -f "$photo" ] || { echo "peak_memory.sh: no photograph at $photo" >&2; exit 2; }

"$root/scripts/install-deps.sh" build bench
build=$root/build/bench-release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 8 --target orbelt-filter >/dev/null
tool=$build/cli/orbelt-filter

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$photo" "$work" <<'PY'
import struct, sys
import numpy as np

photo, work = sys.argv[1], sys.argv[2]
data = open(photo, "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
palette = data[54:offset]
pixels = np.frombuffer(data, np.uint8, width * height, offset).reshape(abs(height), width)

def write(name, picture):
    h, w = picture.shape
    stride = (w + 3) // 4 * 4
    rows = np.zeros((h, stride), np.uint8)
    rows[:, :w] = picture[::-1]
    start = 54 + len(palette)
    with open(f"{work}/{name}", "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", (start + rows.size) & 0xFFFFFFFF, 0, 0, start))
        out.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, rows.size & 0xFFFFFFFF, 0, 0,
                              len(palette) // 4, 0))
        out.write(palette)
        rows.tofile(out)

flat = np.resize(pixels.reshape(-1), 10**7)
write("wide.bmp", flat.reshape(1, -1))
write("square.bmp", np.tile(pixels, (16384 // pixels.shape[0], 16384 // pixels.shape[1])))
PY

cores=$(nproc)
echo "| picture | -j | peak RSS | bound | seconds |"
echo "|---|---|---|---|---|"
for case in "wide.bmp 10000000 1" "square.bmp 16384 16384"; do
  read -r name width height <<<"$case"
  for j in 1 8 "$cores" 1024; do
    workers=$(( j < cores ? j : cores ))
    /usr/bin/time -v "$tool" -q -j "$j" "$work/$name" "$work/out.bmp" 2>"$work/time.txt"
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    /usr/bin/python3 - "$width" "$height" "$workers" "$rss" "$wall" "$name" "$j" <<'PY'
import sys
w, h, workers, rss_kib = (int(v) for v in sys.argv[1:5])
wall, name, j = sys.argv[5], sys.argv[6], sys.argv[7]
mib = 1 << 20
pixels = w * h
bound = pixels + 2 * pixels + (54 + 4 * pixels) + 64 * mib + 4 * mib * workers
minutes, seconds = wall.split(":")[-2:]
print(f"| {w} x {h} | {j} | {rss_kib * 1024 / mib:.0f} MiB | {bound / mib:.0f} MiB | "
      f"{int(minutes) * 60 + float(seconds):.2f} |")
PY
  done
done
