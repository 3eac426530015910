#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the filter on real photographs, side by side in one run: this
# engine at "-s 3 -t 50" and "-s 21" (square) on one thread against OpenCV's
# medianBlur with a fixed 21 x 21 window on one core, in one process
# (bench/side_by_side.py, through the Python module), the engine on 1, 8 and
# all threads in turns in one process (bench/thread_turns.py), against as
# many one-thread filters at once (of the engine, and of OpenCV beside it:
# bench/opencv_apart.py), and the whole `orbelt-filter -q -j 8` process.
# Only the filter call is timed for the engine and OpenCV (never the file
# reading).
# The engine and OpenCV take turns, round after round (ROUNDS, default 5),
# each round the best of three calls; the tables give the median of the
# rounds, so that a busy machine slows both alike. Prints Markdown tables.
#
# Usage: bench/run-benchmarks.sh [PHOTO_DIR...]
#   PHOTO_DIR: folders of 8-bit BMP photographs named NAME-SIDE.bmp (and
#   NAME-SIDE-sp10.bmp for a copy with 10 % salt-and-pepper noise), as
#   bench/collect-photos.sh makes them. Default: /work/photos when it is
#   there (made first if not), and the sample photographs of
#   $ORBELT_TESTDATA_DIR/photos or ../shared/testdata/photos at 1024², 2048²
#   and 4096².
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${ROUNDS:-5}
scripts/install-deps.sh build python bench
python=/usr/bin/python3  # the system's, which has Debian's OpenCV
[ -x "$python" ] || python=python3

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELT_BUILD_UI=OFF \
  -DORBELT_BUILD_TESTS=OFF -DORBELT_BUILD_PYTHON=ON >/dev/null
cmake --build build/bench --target photo_bench orbelt-filter _orbelt orbelt_python_package >/dev/null
bench=build/bench/bench/photo_bench
tool=$(find build/bench -name orbelt-filter -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  [ -d /work/photos ] || bench/collect-photos.sh /work/photos >/dev/null
  dirs=(/work/photos)
  shared=${ORBELT_TESTDATA_DIR:-../shared/testdata}/photos
  if [ -d "$shared" ]; then
    # The sample photographs at three sizes; the salt-and-pepper one is
    # resized without interpolation, so that its impulses stay impulses.
    for side in 1024 2048 4096; do
      for name in bridge seeding; do
        cp_or_resize() {  # SOURCE TARGET [convert options]
          if [ "$side" = 2048 ]; then cp "$1" "$2"; else
            convert "$1" "${@:3}" -resize "${side}x${side}!" -compress None -type Palette "BMP3:$2"; fi
        }
        cp_or_resize "$shared/$name-2048.bmp" "$work/$name-shared-$side.bmp"
      done
      cp_or_resize "$shared/bridge-2048-sp10.bmp" "$work/bridge-shared-$side-sp10.bmp" -filter point
    done
    dirs+=("$work")
  fi
fi
images=()
for dir in "${dirs[@]}"; do
  for image in "$dir"/*.bmp; do [ -f "$image" ] && images+=("$image"); done
done
[ ${#images[@]} -gt 0 ] || { echo "run-benchmarks.sh: no photographs" >&2; exit 1; }

all=$(nproc)
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
apart() {  # FILE N -> megapixels per second of N one-thread filters at once, twice each
  "$bench" "$1" --repeat 2 --apart "$2" --size 3 --threshold 50 | sed -n 's/^megapixels_per_second=\([0-9.]*\).*/\1/p'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
num() { awk -v a="$1" 'BEGIN { printf (a >= 100 ? "%.0f" : "%.1f"), a }'; }
side_of() { basename "$1" .bmp | sed 's/-sp10$//; s/.*-//'; }

cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)
echo "Machine: $all logical CPUs, ${cpu:-unknown CPU}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Each figure: the median of $rounds rounds, each the best of three calls; engine and OpenCV in turns."
echo

# One thread against OpenCV, side by side in one process (see side_by_side.py).
PYTHONPATH=$PWD/build/bench/python "$python" bench/side_by_side.py --rounds "$rounds" "${images[@]}"

# The thread table: the clean photographs at 1024² and 4096².
threaded=()
for image in "${images[@]}"; do
  case "$image" in *-sp10.bmp) continue ;; esac
  side=$(side_of "$image")
  if [ "$side" = 1024 ] || [ "$side" = 4096 ]; then threaded+=("$image"); fi
done
declare -A turns
if [ ${#threaded[@]} -gt 0 ]; then
  # Through a file, so that a failing script stops this one.
  PYTHONPATH=$PWD/build/bench/python "$python" bench/thread_turns.py --rounds "$rounds" --all "$all" \
    "${threaded[@]}" >"$work/turns.txt"
  while read -r name one eight every r8 rall; do
    turns[$name]="$one $eight $every $r8 $rall"
  done <"$work/turns.txt"
fi

echo "Threads at -s 3 -t 50 (1, 8 and $all threads in turns in one process, bench/thread_turns.py: median"
echo "of $rounds rounds, each the best of three, each ratio the median of the rounds' own; \"apart\": that"
echo "many one-thread filters at once on copies of their own, all pixels over the whole time, the most"
echo "that many cores give one-thread work, median of $rounds runs):"
echo
echo "| photograph | 1 thread | 8 threads | $all threads | 8 ÷ 1 | $all ÷ 1 | 8 apart | $all apart | 8 ÷ 8 apart | $all ÷ $all apart |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for image in "${threaded[@]}"; do
  d=() e=()
  for _ in $(seq "$rounds"); do
    d+=("$(apart "$image" 8)")
    e+=("$(apart "$image" "$all")")
  done
  read -r one eight every r8 rall <<<"${turns[$(basename "$image" .bmp)]}"
  eightApart=$(printf '%s\n' "${d[@]}" | median)
  everyApart=$(printf '%s\n' "${e[@]}" | median)
  echo "| $(basename "$image" .bmp) | $(num "$one") | $(num "$eight") | $(num "$every") |" \
       "$(ratio "$r8" 1) | $(ratio "$rall" 1) | $(num "$eightApart") | $(num "$everyApart") |" \
       "$(ratio "$eight" "$eightApart") | $(ratio "$every" "$everyApart") |"
done
echo

if [ ${#threaded[@]} -gt 0 ]; then
  # The same for another program: how far one-core work grows here when
  # many cores run it at once.
  PYTHONPATH=$PWD/build/bench/python "$python" bench/opencv_apart.py --rounds "$rounds" --all "$all" \
    "${threaded[@]}" >"$work/apart.txt"
  echo "One-core work on many cores at once, OpenCV's medianBlur(21) beside the engine at -s 3 -t 50"
  echo "(bench/opencv_apart.py: 1, 8 and $all processes at once, each on one core and a copy of its own,"
  echo "all pixels over the whole time against one process alone, the two programs in turns, median of"
  echo "$rounds rounds):"
  echo
  echo "| photograph | OpenCV, 8 apart ÷ 1 | OpenCV, $all apart ÷ 1 | engine, 8 apart ÷ 1 | engine, $all apart ÷ 1 |"
  echo "|---|---|---|---|---|"
  while read -r name c8 call e8 eall; do
    echo "| $name | $(ratio "$c8" 1) | $(ratio "$call" 1) | $(ratio "$e8" 1) | $(ratio "$eall" 1) |"
  done <"$work/apart.txt"
  echo
fi

if [ -n "$tool" ]; then
  echo "Whole process, \`orbelt-filter -q -j 8\` on the 2048² photographs (median of $rounds runs) against the"
  echo "engine call alone on 8 threads (as above):"
  echo
  echo "| photograph | whole process, ms | engine call, ms | difference, ms |"
  echo "|---|---|---|---|"
  for image in "${images[@]}"; do
    case "$image" in *-sp10.bmp) continue ;; esac
    [ "$(side_of "$image")" = 2048 ] || continue
    whole=() alone=()
    for _ in $(seq "$rounds"); do
      rm -f "$work/out.bmp"
      start=$(date +%s%N)
      "$tool" -q -j 8 "$image" "$work/out.bmp"
      whole+=("$(( ($(date +%s%N) - start) / 1000 ))")
      alone+=("$("$bench" "$image" --repeat 1 --threads 8 | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
    done
    w=$(printf '%s\n' "${whole[@]}" | median)
    e=$(printf '%s\n' "${alone[@]}" | median)
    awk -v n="$(basename "$image" .bmp)" -v w="$w" -v e="$e" \
      'BEGIN { printf "| %s | %.1f | %.1f | %.1f |\n", n, w / 1000, e * 1000, w / 1000 - e * 1000 }'
  done
  echo
fi
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
