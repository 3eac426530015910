# SPDX-License-Identifier: GPL-3.0-or-later
"""The engine at "-s 3 -t 50" on 1, 8 and all threads, in one process,
calls taking turns: round after round, for every photograph in turn, each
thread count gets the best of its three calls, the three counts' calls
interleaved, so that a machine whose speed changes from second to second
(a virtual machine sharing its host) slows them all alike. Each figure is
the median of the rounds, each ratio to one thread the median of the
rounds' own ratios.

Prints one line a photograph, for bench/run-benchmarks.sh:
  NAME ONE EIGHT ALL EIGHT_RATIO ALL_RATIO
(megapixels per second, then the two ratios to one thread).

Usage: PYTHONPATH=BUILD/python python3 bench/thread_turns.py [--rounds N] [--all N] PHOTO.bmp...
"""

import statistics

import orbelt
from photo_timing import best_rates, grey_photographs, photo_arguments


def main():
    args = photo_arguments(with_all=True)
    counts = [1, 8, args.all]

    images = grey_photographs(args.photos)
    samples = {name: [] for name in images}
    for _ in range(args.rounds):
        for name, image in images.items():
            calls = [
                lambda t=threads: orbelt.adaptive_median(image, size=3, threshold=50, threads=t) for threads in counts
            ]
            samples[name].append(best_rates(calls, image.size))
    for name, runs in samples.items():
        rates = [statistics.median(r[k] for r in runs) for k in range(len(counts))]
        ratios = [statistics.median(r[k] / r[0] for r in runs) for k in (1, 2)]
        print(name, *(f"{v:.3f}" for v in rates + ratios))


if __name__ == "__main__":
    main()
