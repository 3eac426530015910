# SPDX-License-Identifier: GPL-3.0-or-later
"""What bench/side_by_side.py and bench/thread_turns.py share: the
photographs as grey arrays, and calls timed in turns."""

import os
import time

import numpy as np

import orbelt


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
