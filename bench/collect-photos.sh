#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the benchmark photographs: photographs from Debian's wallpaper
# packages, cut to the centred square of their height and turned into 8-bit grey palette BMPs
# of 1024², 2048² and 4096², plus a copy of one smooth and one textured
# picture with 10 % salt-and-pepper noise (5 % of the pixels 0, 5 % 255) at
# each size. The wallpapers are 1600 or 2880 pixels high, so the 4096²
# pictures are enlarged (which makes them smoother than the smaller ones).
#
# Usage: bench/collect-photos.sh [OUT_DIR]   (default /work/photos)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-/work/photos}
scripts/install-deps.sh bench
python=/usr/bin/python3  # the system's, which has Debian's OpenCV
mkdir -p "$out"

wallpapers=/usr/share/wallpapers
# name, kind, source picture
photos=(
  "path textured $wallpapers/Path/contents/images/2560x1600.jpg"
  "bythewater textured $wallpapers/BytheWater/contents/images/2560x1600.jpg"
  "eveningglow textured $wallpapers/EveningGlow/contents/images/2560x1600.jpg"
  "coldripple smooth $wallpapers/ColdRipple/contents/images/2560x1600.jpg"
  "kite smooth $wallpapers/Kite/contents/images/2560x1600.jpg"
  "fallenleaf smooth $wallpapers/FallenLeaf/contents/images/2560x1600.jpg"
  "onestandsout textured $wallpapers/OneStandsOut/contents/images/2560x1600.jpg"
  "autumn textured $wallpapers/Autumn/contents/images/2560x1600.jpg"
  "safelanding textured $wallpapers/SafeLanding/contents/images/5120x2880.jpg"
  "darkesthour smooth $wallpapers/DarkestHour/contents/images/2560x1600.jpg"
  "colorfulcups smooth $wallpapers/ColorfulCups/contents/images/2560x1600.jpg"
  "volna smooth $wallpapers/Volna/contents/images/5120x2880.jpg"
)
noisy=(path coldripple)

for entry in "${photos[@]}"; do
  read -r name kind source <<<"$entry"
  [ -f "$source" ] || { echo "collect-photos.sh: missing $source" >&2; exit 1; }
  height=$(identify -format %h "$source")
  for side in 1024 2048 4096; do
    target="$out/$name-$kind-$side.bmp"
    [ -f "$target" ] && continue
    convert "$source" -colorspace Gray -gravity center -extent "${height}x$height" \
      -resize "${side}x${side}!" -depth 8 -compress None -type Palette "BMP3:$target"
  done
done

for name in "${noisy[@]}"; do
  for clean in "$out/$name"-*-[0-9]*.bmp; do
    target="${clean%.bmp}-sp10.bmp"
    [ -f "$target" ] && continue
    "$python" - "$clean" "$target" <<'EOF'
import sys
import cv2
import numpy as np
image = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
roll = np.random.default_rng(2005).random(image.shape)
image[roll < 0.05] = 0
image[roll > 0.95] = 255
cv2.imwrite(sys.argv[2] + ".png", image)
EOF
    convert "$target.png" -depth 8 -compress None -type Palette "BMP3:$target"
    rm -f "$target.png"
  done
done
ls "$out"
