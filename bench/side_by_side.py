# SPDX-License-Identifier: GPL-3.0-or-later
"""The engine on one thread against OpenCV's medianBlur(21) on one core, in
one process: round after round, for every photograph in turn, the engine
at "-s 3 -t 50", OpenCV with its fixed 21 x 21 window and the engine at
"-s 21" take turns call by call on the same array, each the best of its
three calls; each figure is the median of the rounds and each ratio against
OpenCV the median of the rounds' own ratios, so that a machine whose speed
changes slows them all alike. Prints Markdown tables.

Usage: PYTHONPATH=BUILD/python python3 bench/side_by_side.py [--rounds N] PHOTO.bmp...
  PHOTO: 8-bit grey BMPs named NAME-SIDE.bmp (NAME-SIDE-sp10.bmp for a copy
  with 10 % salt-and-pepper noise), as bench/collect-photos.sh makes them.
"""

import re
import statistics

import cv2

import orbelt
from photo_timing import best_rates, grey_photographs, photo_arguments


def side(name):
    match = re.search(r"-(\d+)(-sp10)?$", name)
    return int(match.group(1)) if match else 0


def main():
    args = photo_arguments()
    cv2.setNumThreads(1)

    # The grey level of every pixel, which both filters get alike.
    images = grey_photographs(args.photos)
    # Each round goes through every photograph, so that a slow spell of the
    # machine falls on all of them, not on a few.
    samples = {name: [] for name in images}
    for _ in range(args.rounds):
        for name, image in images.items():
            samples[name].append(
                best_rates(
                    [
                        lambda: orbelt.adaptive_median(image, size=3, threshold=50, threads=1),
                        lambda: orbelt.adaptive_median(image, size=21, threads=1),
                        lambda: cv2.medianBlur(image, 21),
                    ],
                    image.size,
                )
            )
    rates = {name: tuple(statistics.median(r[k] for r in runs) for k in range(3)) for name, runs in samples.items()}
    # Against OpenCV: the median of each round's own ratio.
    against = {
        name: tuple(statistics.median(r[k] / r[2] for r in runs) for k in range(2)) for name, runs in samples.items()
    }

    def num(value):
        return f"{value:.0f}" if value >= 100 else f"{value:.1f}"

    print("One thread, megapixels per second, and against OpenCV medianBlur(21) on one core,")
    print(f"side by side in one process (median of {args.rounds} rounds, each the best of three calls in turns;")
    print("each ratio against OpenCV the median of the rounds' own ratios):")
    print()
    print("| photograph | -s 3 -t 50 | -s 21 | OpenCV 21×21 | -s 3 ÷ OpenCV | -s 21 ÷ OpenCV | sp10 ÷ clean, -s 3 |")
    print("|---|---|---|---|---|---|---|")
    for name, (s3, s21, cv) in rates.items():
        clean = rates.get(name[: -len("-sp10")]) if name.endswith("-sp10") else None
        noise = f"{s3 / clean[0]:.2f}" if clean else "–"
        s3cv, s21cv = against[name]
        print(f"| {name} | {num(s3)} | {num(s21)} | {num(cv)} | {s3cv:.2f} | {s21cv:.2f} | {noise} |")
    print()
    print("Slowest ÷ fastest clean photograph at -s 3 -t 50, one thread, by size:")
    print()
    print("| size | slowest | fastest | fastest ÷ slowest |")
    print("|---|---|---|---|")
    for size in sorted({side(name) for name in rates}):
        clean = [r[0] for name, r in rates.items() if side(name) == size and not name.endswith("-sp10")]
        if clean:
            print(f"| {size}² | {num(min(clean))} | {num(max(clean))} | {max(clean) / min(clean):.2f} |")
    print()


if __name__ == "__main__":
    main()
