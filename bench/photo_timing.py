# SPDX-License-Identifier: GPL-3.0-or-later
"""What bench/side_by_side.py, bench/thread_turns.py and
bench/opencv_apart.py share: their arguments, the photographs as grey
arrays, and calls timed in turns."""

import argparse
import os
import time

import numpy as np

import orbelt


def photo_arguments(with_all=False):
    """The arguments: --rounds N, with --all N (the most threads or
    processes, every processor's by default) when asked, then the
    photographs."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    if with_all:
        parser.add_argument("--all", type=int, default=os.cpu_count() or 1)
    parser.add_argument("photos", nargs="+")
    return parser.parse_args()


def grey_photographs(paths):
    """Each photograph's grey level of every pixel (the photographs' palettes
    are greys, in order as a rule), by its file name without the extension."""
    images = {}
    for path in paths:
        indices, palette = orbelt.read_bmp(path)
        images[os.path.splitext(os.path.basename(path))[0]] = np.ascontiguousarray(np.asarray(palette)[indices, 0])
    return images


def best_rates(calls, pixels):
    """Megapixels per second of each call's best of three, the calls taking
    turns one by one, so that a change in the machine's speed within the
    round falls on all of them."""
    best = [float("inf")] * len(calls)
    for _ in range(3):
        for k, call in enumerate(calls):
            start = time.perf_counter()
            call()
            best[k] = min(best[k], time.perf_counter() - start)
    return [pixels / b / 1e6 for b in best]
