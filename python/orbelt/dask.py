# SPDX-License-Identifier: GPL-3.0-or-later
"""Adaptive median filtering of Dask arrays, for images beyond one machine.

The result is exactly that of one ``orbelt.adaptive_median`` call on the
whole image: one pass changes a pixel only from cells at most ten rows or
columns away (the 21 x 21 window), so tiles overlapping their neighbours by
ten cells per pass hold every cell their own pixels depend on. At the
image's edges no cells are added, as the filter leaves out cells outside
the image.
"""

import functools
import operator

import dask.array as da
import numpy as np

from . import adaptive_median as _adaptive_median

__all__ = ["adaptive_median"]

# How far from its centre the widest window reaches.
REACH_PER_PASS = 10


def adaptive_median(array, *, mask="square", size=3, threshold=50, passes=1, threads=1):
    """Adaptive median filter of a 2-D uint8 Dask array of any chunking.

    Returns a Dask array of the same shape whose every pixel is what
    ``orbelt.adaptive_median(array.compute(), ...)`` gives it. The options
    are those of ``orbelt.adaptive_median`` and are checked at once; each
    tile runs on ``threads`` threads (1 unless told, as Dask workers run
    several tasks at a time; None uses every core). Chunks shorter than the
    overlap of ten cells per pass are merged with their neighbours.

    Raises TypeError for an array that is not a 2-D uint8 Dask array,
    ValueError for an option out of range.
    """
    if not isinstance(array, da.Array):
        raise TypeError(f"array must be a dask.array.Array, not {type(array).__name__}")
    if array.dtype != np.uint8:
        raise TypeError(f"array must be an array of uint8, not {array.dtype}")
    if array.ndim != 2:
        raise TypeError(f"array must be 2-D, not {array.ndim}-D")
    options = dict(mask=mask, size=size, threshold=threshold, passes=passes, threads=threads)
    # Bad options fail here, not when the graph is computed somewhere else.
    _adaptive_median(np.empty((0, 0), np.uint8), **options)
    if 0 in array.shape:
        return array

    reach = REACH_PER_PASS * operator.index(passes)  # a Python int, whatever integer type passes is
    tiling = [_tiling(chunks, reach) for chunks in array.chunks]
    tiles = array.rechunk(tuple(chunks for chunks, _ in tiling))
    return tiles.map_overlap(
        functools.partial(_adaptive_median, **options),
        depth={axis: depth for axis, (_, depth) in enumerate(tiling)},
        boundary="none",
        trim=True,
        dtype=np.uint8,
        meta=np.empty((0, 0), np.uint8),
    )


def _tiling(chunks, reach):
    """The chunks along one axis, merged until each is at least `reach`
    long (an overlap cannot reach beyond the next chunk), and the overlap
    they need: none when the axis is left with one chunk."""
    merged = []
    for chunk in chunks:
        if merged and merged[-1] < reach:
            merged[-1] += chunk
        else:
            merged.append(chunk)
    if len(merged) > 1 and merged[-1] < reach:
        last = merged.pop()
        merged[-1] += last
    return tuple(merged), (reach if len(merged) > 1 else 0)
