#!/usr/bin/env bash
# Measures the filter on real photographs, side by side in one run: this
# engine (one thread, eight threads, all threads) at "-s 3 -t 50" and
# "-s 21" (square), the plain per-pixel routine, and OpenCV's medianBlur with
# a fixed 21 x 21 and 3 x 3 window on one core. Only the filter call is
# timed (best of seven runs for the engine, of three for OpenCV, one run of
# the plain routine), never the file reading. Prints two Markdown tables:
# throughput in megapixels per second, and the ratios.
#
# Usage: bench/run-benchmarks.sh [PHOTO_DIR]
#   PHOTO_DIR defaults to $ORBELT_TESTDATA_DIR/photos, or else to
#   ../shared/testdata/photos next to the repository.
#   PLAIN_CROP (default 256): side of the centre crop the slow plain routine
#   is timed on.
set -euo pipefail
cd "$(dirname "$0")/.."

photos=${1:-${ORBELT_TESTDATA_DIR:-../shared/testdata}/photos}
plain_crop=${PLAIN_CROP:-256}
if [ ! -d "$photos" ]; then
  echo "run-benchmarks.sh: no photographs in $photos" >&2
  exit 1
fi

scripts/install-deps.sh build bench
python=/usr/bin/python3  # the system's, which has Debian's OpenCV
[ -x "$python" ] || python=python3

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target photo_bench >/dev/null
bench=build/bench/bench/photo_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The 2048 x 2048 photographs as they are, and 1024 and 4096 versions. The
# salt-and-pepper picture is resized without interpolation, so that its
# noise stays single impulses of 0 and 255 instead of being smeared.
images=()
for side in 1024 2048 4096; do
  for name in bridge seeding bridge-sp10; do
    case "$name" in
      bridge-sp10) source="$photos/bridge-2048-sp10.bmp" ;;
      *) source="$photos/$name-2048.bmp" ;;
    esac
    [ -f "$source" ] || { echo "run-benchmarks.sh: missing $source" >&2; exit 1; }
    target="$work/$name-$side.bmp"
    if [ "$side" = 2048 ]; then
      cp "$source" "$target"
    else
      filter=()
      [ "$name" = bridge-sp10 ] && filter=(-filter point)
      convert "$source" "${filter[@]}" -resize "${side}x${side}!" -compress None -type Palette "BMP3:$target"
    fi
    images+=("$target")
  done
done

all=$(nproc)
mps() {  # FILE OPTION... -> photo_bench's throughput, best of seven runs unless told
  local file=$1
  shift
  "$bench" "$file" --repeat 7 "$@" | sed -n 's/^megapixels_per_second=\([0-9.]*\).*/\1/p'
}
opencv() {  # FILE -> "mps21 mps3" on one core
  "$python" - "$1" <<'EOF'
import sys, time
import cv2
cv2.setNumThreads(1)
image = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
out = []
for k in (21, 3):
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        cv2.medianBlur(image, k)
        best = min(best, time.perf_counter() - start)
    out.append(image.size / best / 1e6)
print(" ".join("%.3f" % v for v in out))
EOF
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { r = (b > 0 ? a / b : 0); printf (r >= 100 ? "%.0f" : "%.2f"), r }'; }
num() { awk -v a="$1" 'BEGIN { printf (a >= 100 ? "%.0f" : (a >= 1 ? "%.1f" : "%.3f")), a }'; }

cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)
echo "Machine: $all logical CPUs, ${cpu:-unknown CPU}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Plain routine timed on the centre ${plain_crop} x ${plain_crop} crop."
echo

throughput="| image | -s 3 -t 50, 1 thread | 8 threads | $all threads | -s 21, 1 thread | 8 threads | $all threads | plain -s 3 -t 50 | plain -s 21 | OpenCV 21×21 | OpenCV 3×3 |
|---|---|---|---|---|---|---|---|---|---|---|"
ratios="| image | -s 3 ÷ OpenCV 21×21 | -s 21 ÷ OpenCV 21×21 | -s 3 ÷ plain | -s 21 ÷ plain | -s 3, 8 threads ÷ 1 | -s 21, 8 threads ÷ 1 | -s 3, $all threads ÷ 1 | sp10 ÷ clean, -s 3 |
|---|---|---|---|---|---|---|---|---|"
declare -A clean
for image in "${images[@]}"; do
  label=$(basename "$image" .bmp)
  s3_1=$(mps "$image" --size 3 --threshold 50 --threads 1)
  s3_8=$(mps "$image" --size 3 --threshold 50 --threads 8)
  s3_all=$(mps "$image" --size 3 --threshold 50 --threads "$all")
  s21_1=$(mps "$image" --size 21 --threads 1)
  s21_8=$(mps "$image" --size 21 --threads 8)
  s21_all=$(mps "$image" --size 21 --threads "$all")
  plain3=$(mps "$image" --size 3 --threshold 50 --plain --crop "$plain_crop" --repeat 1)
  plain21=$(mps "$image" --size 21 --plain --crop "$plain_crop" --repeat 1)
  read -r cv21 cv3 < <(opencv "$image")
  side=${label##*-}
  noise="–"
  case "$label" in
    bridge-sp10-*) noise="$(ratio "$s3_1" "${clean[bridge-$side]}")" ;;
    *) clean[$label]=$s3_1 ;;
  esac
  throughput+="
| $label | $(num "$s3_1") | $(num "$s3_8") | $(num "$s3_all") | $(num "$s21_1") | $(num "$s21_8") | $(num "$s21_all") | $(num "$plain3") | $(num "$plain21") | $(num "$cv21") | $(num "$cv3") |"
  ratios+="
| $label | $(ratio "$s3_1" "$cv21") | $(ratio "$s21_1" "$cv21") | $(ratio "$s3_1" "$plain3") | $(ratio "$s21_1" "$plain21") | $(ratio "$s3_8" "$s3_1") | $(ratio "$s21_8" "$s21_1") | $(ratio "$s3_all" "$s3_1") | $noise |"
done

echo "Throughput, megapixels per second (square window):"
echo
echo "$throughput"
echo
echo "Ratios (1 thread unless stated; sp10 ÷ clean compares bridge-sp10 with bridge of the same size):"
echo
echo "$ratios"
echo
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
