# SPDX-License-Identifier: GPL-3.0-or-later
"""How far this machine lets one-core work grow with its cores, shown with
another program than ours beside it: OpenCV's medianBlur(21) on one core
and the engine at "-s 3 -t 50" on one thread, each in 1, 8 and all
processes at once, each process on a copy of its own, all started
together. A figure is all their pixels over the whole time, from the
common start to the last one's end, against one process alone; each round
measures OpenCV and the engine in turn, one process, then eight, then all,
and each ratio is the median of the rounds' own.

Prints one line a photograph, for bench/run-benchmarks.sh:
  NAME OPENCV_EIGHT_RATIO OPENCV_ALL_RATIO ENGINE_EIGHT_RATIO ENGINE_ALL_RATIO

Usage: PYTHONPATH=BUILD/python python3 bench/opencv_apart.py [--rounds N] [--all N] PHOTO.bmp...
"""

import multiprocessing
import statistics
import time

import cv2

import orbelt
from photo_timing import grey_photographs, photo_arguments

CALLS = 2  # calls a process, so that starting together is a small part of the time

# The photographs, by name: set before the processes are forked, so that
# each takes its copy from its own memory rather than through a pipe.
IMAGES = {}


def filter_from(start, name, program):
    """Waits for the common start, filters, returns when it ended (the
    monotonic clock is the machine's, alike in every process)."""
    cv2.setNumThreads(1)
    image = IMAGES[name].copy()
    while time.perf_counter() < start:
        pass
    for _ in range(CALLS):
        if program == "opencv":
            cv2.medianBlur(image, 21)
        else:
            orbelt.adaptive_median(image, size=3, threshold=50, threads=1)
    return time.perf_counter()


def rate(pool, processes, name, program):
    """Megapixels per second of `processes` filters at once."""
    start = time.perf_counter() + 0.2
    ends = pool.starmap(filter_from, [(start, name, program) for _ in range(processes)])
    return processes * CALLS * IMAGES[name].size / (max(ends) - start) / 1e6


def main():
    args = photo_arguments(with_all=True)

    IMAGES.update(grey_photographs(args.photos))
    counts = [1, 8, args.all]
    with multiprocessing.get_context("fork").Pool(args.all) as pool:
        for name in IMAGES:
            ratios = []
            for _ in range(args.rounds):
                ratios.append([])
                for program in ("opencv", "engine"):
                    one, *more = (rate(pool, n, name, program) for n in counts)
                    ratios[-1] += [m / one for m in more]
            print(name, *(f"{statistics.median(r[k] for r in ratios):.3f}" for k in range(4)))


if __name__ == "__main__":
    main()
