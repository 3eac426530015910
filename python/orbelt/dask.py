# SPDX-License-Identifier: GPL-3.0-or-later
"""Adaptive median filtering of Dask arrays, for images beyond one machine.

The result is exactly that of one ``orbelt.adaptive_median`` call on the
whole image: one pass changes a pixel only from cells at most ten rows or
columns away (the 21 x 21 window), so tiles overlapping their neighbours by
ten cells per pass hold every cell their own pixels depend on. At the
image's edges no cells are added, as the filter leaves out cells outside
the image.

When every chunk of the array is read straight from one source by one of
Dask's getters (as ``da.from_array`` over a file, a memory map, a Zarr or
HDF5 array makes them), each tile task reads its own chunk with its
margins from that source, filters it and returns the chunk's part: tasks
that read only when they run and need no other task's result, so that a
worker holds only the tiles it is filtering.

For any other array the graph has two tasks per chunk: one cuts out the
strips of the chunk that its eight neighbours need, copied so that they
hold no reference to the chunk; the other lays the chunk and its
neighbours' strips out in one tile, filters it and returns the chunk's
part of the result. A chunk thus never travels to another worker, only its
strips do, and it is freed as soon as its own tile is done.
"""

import functools
import operator

import dask
import dask.array as da
import numpy as np
from dask.array.core import getter, getter_inline, getter_nofancy
from dask.base import tokenize
from dask.core import flatten, istask
from dask.highlevelgraph import HighLevelGraph
from dask.optimization import SubgraphCallable
from dask.utils import apply

from . import adaptive_median as _adaptive_median

__all__ = ["adaptive_median"]

# How far from its centre the widest window reaches.
REACH_PER_PASS = 10

# Dask's functions that read a part of a source array, all alike.
_GETTERS = (getter, getter_nofancy, getter_inline)


def adaptive_median(array, *, mask="square", size=3, threshold=50, passes=1, threads=1):
    """Adaptive median filter of a 2-D uint8 Dask array of any chunking.

    Returns a Dask array of the same shape whose every pixel is what
    ``orbelt.adaptive_median(array.compute(), ...)`` gives it. The options
    are those of ``orbelt.adaptive_median`` and are checked at once; each
    tile runs on ``threads`` threads (1 unless told, as Dask workers run
    several tasks at a time; None uses every core). Chunks shorter than the
    overlap of ten cells per pass are merged with their neighbours.

    An array whose chunks are all read by ``da.from_array`` from one source
    (a file, a memory map, a Zarr or HDF5 array) has each tile read with its
    margins from that source by the task that filters it, so that a worker
    holds little more than the tiles it is filtering. Any other array has
    its tiles laid out from its chunks and their neighbours' edges.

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
    stored = _stored_source(array)
    if stored is not None:
        return _read_tiles(array, stored, tuple(chunks for chunks, _ in tiling), reach, options)
    chunks = array.rechunk(tuple(chunks for chunks, _ in tiling))
    depth = tuple(depth for _, depth in tiling)
    filter_tile = functools.partial(_filter_tile, depth=depth, options=options)
    token = tokenize(chunks, options)
    edges, name = "orbelt-edges-" + token, "orbelt-adaptive-median-" + token
    rows, columns = chunks.numblocks
    graph = {}
    source = chunks.name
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


def _stored_source(array):
    """How the chunks of `array` are read, when each is read by the same
    getter from the same source: (the getter with its keywords, the source
    or its key, the graph that holds the source under that key, where the
    array begins in the source). None for an array computed in any other
    way. The graph is looked at as given and as Dask optimises it."""
    for graph, keys in _graphs(array):
        reads = [_as_read(graph, key) for key in keys]
        if any(read is None for read in reads):
            continue
        function, source, holder, index, keywords = reads[0]
        origin = tuple(part.start for part in index)
        bounds = [np.cumsum((0,) + chunks).tolist() for chunks in array.chunks]
        if all(read[0] is function and _same(read[1], source)
               and read[4].keys() == keywords.keys() and all(_same(read[4][k], keywords[k]) for k in keywords)
               and read[3] == tuple(slice(start + bound[place], start + bound[place + 1])
                                    for start, bound, place in zip(origin, bounds, key[1:]))
               for read, key in zip(reads, keys)):
            return functools.partial(function, **keywords), source, holder, origin
    return None


def _graphs(array):
    """The graph of `array` with the keys of its chunks, then the graph Dask
    computes for it."""
    yield array.__dask_graph__(), list(flatten(array.__dask_keys__()))
    (optimized,) = dask.optimize(array)
    yield optimized.__dask_graph__(), list(flatten(optimized.__dask_keys__()))


def _same(one, other):
    return one is other or (type(one) in (str, bool, type(None)) and one == other)


def _as_read(graph, key):
    """(getter, source, {key: source} or {}, index, keywords) of the task
    under `key` when it reads the part `index` (plain slices) of a source,
    which the graph holds under its own key or the task holds itself; None
    for any other task."""
    try:
        task = graph[key]
    except KeyError:
        return None
    if istask(task) and isinstance(task[0], SubgraphCallable):
        inner = task[0]
        if len(inner.dsk) != 1 or inner.outkey not in inner.dsk or len(task) - 1 != len(inner.inkeys):
            return None
        task = _substitute(inner.dsk[inner.outkey], dict(zip(inner.inkeys, task[1:])))
    if not istask(task):
        return None
    if task[0] is apply and len(task) == 4 and task[1] in _GETTERS and isinstance(task[2], list):
        function, arguments, keywords = task[1], task[2], _keywords(task[3])
    elif task[0] in _GETTERS:
        function, arguments, keywords = task[0], list(task[1:]), {}
    else:
        return None
    if keywords is None or not 2 <= len(arguments) <= 4:
        return None
    given = dict(zip(("asarray", "lock"), arguments[2:]))
    if given.keys() & keywords.keys() or not (given.keys() | keywords.keys()) <= {"asarray", "lock"}:
        return None
    keywords.update(given)
    if any(istask(value) or isinstance(value, (list, tuple)) for value in keywords.values()):
        return None
    source, index = arguments[:2]
    if isinstance(source, (tuple, list)) or istask(source):
        return None
    holder = {}
    try:
        if source in graph:
            holder = {source: graph[source]}
    except TypeError:  # an unhashable source, held by the task itself
        pass
    if holder and (istask(holder[source]) or isinstance(holder[source], (tuple, list, str))):
        return None  # computed by other tasks, or a key for another
    if not (isinstance(index, tuple) and len(index) == 2 and all(
            type(part) is slice and type(part.start) is int and type(part.stop) is int
            and 0 <= part.start <= part.stop and part.step in (None, 1) for part in index)):
        return None
    return function, source, holder, tuple(slice(part.start, part.stop) for part in index), keywords


def _keywords(task):
    """The keywords of an `apply` task, given as a dict or as a task that
    makes one."""
    if isinstance(task, dict):
        return dict(task)
    if (istask(task) and task[0] is dict and len(task) == 2 and isinstance(task[1], list)
            and all(isinstance(pair, list) and len(pair) == 2 and isinstance(pair[0], str) for pair in task[1])):
        return dict(task[1])
    return None


def _substitute(task, values):
    """`task` with each of the names in `values` replaced by its value."""
    if isinstance(task, tuple):
        return tuple(_substitute(part, values) for part in task)
    if isinstance(task, list):
        return [_substitute(part, values) for part in task]
    if isinstance(task, str) and task in values:
        return values[task]
    return task


def _read_tiles(array, stored, tiling, reach, options):
    """The filtered array, each tile read with its margins straight from
    the source of `array` (stored = what _stored_source gives) and
    filtered by one task."""
    read, source, holder, origin = stored
    name = "orbelt-adaptive-median-" + tokenize(array, tiling, options)
    filter_tile = functools.partial(_read_and_filter_tile, read=read, options=options)
    spans = [_margins(chunks, reach, length) for chunks, length in zip(tiling, array.shape)]
    graph = {}
    for row, (rows, keep_rows) in enumerate(spans[0]):
        for column, (columns, keep_columns) in enumerate(spans[1]):
            where = (slice(origin[0] + rows.start, origin[0] + rows.stop),
                     slice(origin[1] + columns.start, origin[1] + columns.stop))
            graph[(name, row, column)] = (filter_tile, source, where, (keep_rows, keep_columns))
    layers, dependencies = {name: graph}, {name: set()}
    for key, value in holder.items():
        layers[key], dependencies[key] = {key: value}, set()
        dependencies[name].add(key)
    return da.Array(HighLevelGraph(layers, dependencies), name, tiling, meta=np.empty((0, 0), np.uint8))


def _margins(chunks, reach, length):
    """Along one axis, for each chunk: the cells of its tile (the chunk and
    up to `reach` cells either side, within the image) and where the chunk
    lies in the tile."""
    spans, end = [], 0
    for chunk in chunks:
        start, end = end, end + chunk
        first, last = max(0, start - reach), min(length, end + reach)
        spans.append((slice(first, last), slice(start - first, end - first)))
    return spans


def _read_and_filter_tile(source, where, keep, *, read, options):
    """The filtered pixels at `keep` of the tile read from `source` at `where`."""
    return _adaptive_median(read(source, where), **options)[keep]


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
