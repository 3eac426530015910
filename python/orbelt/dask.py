# SPDX-License-Identifier: GPL-3.0-or-later
"""Adaptive median filtering of Dask arrays, for images beyond one machine.

The result is exactly that of one ``orbelt.adaptive_median`` call on the
whole image: one pass changes a pixel only from cells at most ten rows or
columns away (the 21 x 21 window), so tiles overlapping their neighbours by
ten cells per pass hold every cell their own pixels depend on. At the
image's edges no cells are added, as the filter leaves out cells outside
the image.

The graph has two tasks per chunk: one cuts out the strips of the chunk
that its eight neighbours need, copied so that they hold no reference to
the chunk; the other lays the chunk and its neighbours' strips out in one
tile, filters it and returns the chunk's part of the result. A chunk thus
never travels to another worker, only its strips do, and it is freed as
soon as its own tile is done.

Dask reads chunks in an order of its own, which can leave many chunks read
long before the tiles that free them can run. With ``read_ahead`` the
graph bounds that: each chunk is read by a copy of the task that makes it,
which also waits for the tile a fixed number of places before it in row
order to be done.
"""

import functools
import operator

import dask
import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from . import adaptive_median as _adaptive_median

__all__ = ["adaptive_median"]

# How far from its centre the widest window reaches.
REACH_PER_PASS = 10


def adaptive_median(array, *, mask="square", size=3, threshold=50, passes=1, threads=1, read_ahead=None):
    """Adaptive median filter of a 2-D uint8 Dask array of any chunking.

    Returns a Dask array of the same shape whose every pixel is what
    ``orbelt.adaptive_median(array.compute(), ...)`` gives it. The options
    are those of ``orbelt.adaptive_median`` and are checked at once; each
    tile runs on ``threads`` threads (1 unless told, as Dask workers run
    several tasks at a time; None uses every core). Chunks shorter than the
    overlap of ten cells per pass are merged with their neighbours.

    ``read_ahead`` bounds the memory the chunks take. None leaves the order
    in which chunks are read to Dask. A number n >= 0 reads them in row
    order (column order when the chunks are more to a row than to a
    column), each only once the tile one row and 2 + n chunks before it is
    done: about that many chunks are held at a time across all workers,
    and up to n + 1 tiles are filtered at once, so give about the number of
    worker threads. Computing part of the result then also filters every
    tile before that part.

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
    if read_ahead is not None and (isinstance(read_ahead, bool) or operator.index(read_ahead) < 0):
        raise ValueError(f"read_ahead: {read_ahead} is out of range (None, or 0 or more)")
    if 0 in array.shape:
        return array

    reach = REACH_PER_PASS * operator.index(passes)  # a Python int, whatever integer type passes is
    tiling = [_tiling(chunks, reach) for chunks in array.chunks]
    chunks = array.rechunk(tuple(chunks for chunks, _ in tiling))
    depth = tuple(depth for _, depth in tiling)
    filter_tile = functools.partial(_filter_tile, depth=depth, options=options)
    token = tokenize(chunks, options, read_ahead)
    edges, name = "orbelt-edges-" + token, "orbelt-adaptive-median-" + token
    rows, columns = chunks.numblocks
    graph = {}
    source = chunks.name
    if read_ahead is not None and rows * columns > 1:
        # The graph Dask computes, whose tasks name only keys that stay:
        # Dask fuses layers of the given one when it computes them, and a
        # copied task would then name keys gone.
        (chunks,) = dask.optimize(chunks)
        source = "orbelt-read-" + token
        _read_in_order(graph, chunks, source, "orbelt-done-" + token, name, operator.index(read_ahead))
    for row in range(rows):
        for column in range(columns):
            # The neighbours' strips, by the neighbour's direction; None
            # beyond the image's edges.
            around = [
                [
                    (edges, row + down, column + right)
                    if (down, right) != (0, 0) and 0 <= row + down < rows and 0 <= column + right < columns
                    else None
                    for right in (-1, 0, 1)
                ]
                for down in (-1, 0, 1)
            ]
            if any(key is not None for line in around for key in line):
                graph[(edges, row, column)] = (_edges, (source, row, column), depth)
            graph[(name, row, column)] = (filter_tile, (source, row, column), around)
    layers = HighLevelGraph.from_collections(name, graph, dependencies=[chunks])
    return da.Array(layers, name, chunks.chunks, meta=np.empty((0, 0), np.uint8))


def _read_in_order(graph, chunks, source, done, tiles, read_ahead):
    """Adds to `graph` the chunks of `chunks` under the name `source`, each
    read by a copy of its task that also waits for a token (under the name
    `done`) of the tile (under `tiles`) `gap` places before it in row (or
    column) order. A tile needs the chunks up to one row and one chunk
    after its own, so a gap of one row and two chunks never waits for
    itself."""
    rows, columns = chunks.numblocks
    by_rows = columns <= rows
    across = columns if by_rows else rows
    gap = across + 2 + read_ahead
    order = [(outer, inner) if by_rows else (inner, outer)
             for outer in range(rows if by_rows else columns) for inner in range(across)]
    tasks = chunks.__dask_graph__()
    for place, block in enumerate(order):
        key = (chunks.name,) + block
        if place >= gap:
            before = order[place - gap]
            graph[(source,) + block] = (_first, tasks[key], (done,) + before)
            # A token of no size, so that the reading waits for the tile
            # without fetching it.
            graph[(done,) + before] = (_nothing, (tiles,) + before)
        else:
            graph[(source,) + block] = key


def _first(value, _):
    return value


def _nothing(_):
    return None


def _spans(length, depth):
    """The cells along one axis that the neighbour before (-1), beside (0)
    and after (1) a chunk of this length take from it."""
    return {-1: slice(0, depth), 0: slice(0, length), 1: slice(length - depth, length)}


def _edges(chunk, depth):
    """The strips of `chunk` its neighbours need, keyed by the neighbour's
    direction (down, right): copies, which do not keep the chunk alive."""
    rows, columns = (_spans(length, reach) for length, reach in zip(chunk.shape, depth))
    return {(down, right): np.array(chunk[rows[down], columns[right]]) for down in rows for right in columns
            if (down, right) != (0, 0)}


def _filter_tile(chunk, around, *, depth, options):
    """The filtered pixels of `chunk`, from a tile of the chunk and the
    strips its neighbours gave it (around[down + 1][right + 1] those of the
    neighbour in direction (down, right), None where there is none)."""
    if all(strips is None for line in around for strips in line):
        return _adaptive_median(chunk, **options)
    # How far the tile reaches beyond the chunk on each side.
    top = depth[0] if around[0][1] is not None else 0
    bottom = depth[0] if around[2][1] is not None else 0
    left = depth[1] if around[1][0] is not None else 0
    right = depth[1] if around[1][2] is not None else 0
    height, width = chunk.shape
    tile = np.empty((top + height + bottom, left + width + right), np.uint8)
    places = ({-1: slice(0, top), 0: slice(top, top + height), 1: slice(top + height, None)},
              {-1: slice(0, left), 0: slice(left, left + width), 1: slice(left + width, None)})
    tile[places[0][0], places[1][0]] = chunk
    for down, line in zip((-1, 0, 1), around):
        for side, strips in zip((-1, 0, 1), line):
            if strips is not None:
                # The neighbour keyed its strips by where we lie from it.
                tile[places[0][down], places[1][side]] = strips[(-down, -side)]
    return _adaptive_median(tile, **options)[places[0][0], places[1][0]]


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
