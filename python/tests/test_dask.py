# SPDX-License-Identifier: GPL-3.0-or-later
"""orbelt.dask.adaptive_median: tile by tile, exactly the one-call result,
on Dask's threaded scheduler and on a cluster of worker processes, for
arrays read straight from storage (each tile then reads its own margins)
and for arrays made in any other way (tiles get their margins from the
neighbouring chunks)."""

import dask
import dask.array as da
import numpy as np
import pytest
from dask.core import flatten, get_dependencies

import orbelt
import orbelt.dask
from conftest import picture

# (shape, chunks, settings): chunks of every kind, among them chunks
# shorter than the overlap, and passes whose overlap exceeds the image.
CASES = [
    ((200, 300), (64, 64), dict()),
    ((200, 300), (64, 64), dict(mask="cross", size=5, threshold=30, passes=2)),
    ((150, 170), (7, 13), dict(passes=2)),
    ((150, 170), ((50, 3, 90, 7), (1, 1, 100, 68)), dict(mask="square", size=5, threshold=80, passes=3)),
    ((450, 420), (100, 100), dict(passes=20)),
    ((30, 500), (10, 25), dict(threshold=100, passes=20)),
    ((97, 101), (97, 101), dict(size=21)),
    ((1, 333), (1, 40), dict(passes=4)),
    ((120, 90), (30, 30), dict(passes=np.int8(13))),
    ((150, 160), (50, 40), dict(size=21)),
    ((150, 160), (60, 50), dict(mask="cross", size=21, threshold=10, passes=2)),
]
IDS = [f"{shape[0]}x{shape[1]}-{i}" for i, (shape, _, _) in enumerate(CASES)]


def stored(image, folder, **options):
    """The image in a file, read by da.from_array through a memory map."""
    path = folder / "image.raw"
    image.tofile(path)
    return da.from_array(np.memmap(path, np.uint8, "r", shape=image.shape), **options)


def in_memory(image, folder, **options):
    return da.from_array(image, **options)  # the chunks cut out at once and held by the graph


def computed(image, folder, **options):
    return stored(image, folder, **options).map_blocks(np.copy)


def read_by_a_getter_of_its_own(image, folder, **options):
    return da.from_array(image, getitem=lambda source, where: source[where], lock=True, **options)


# How an input array is made, and whether its tiles are read straight from
# its source.
INPUTS = {"stored": (stored, True), "in-memory": (in_memory, False), "computed": (computed, False)}


def reads_straight(lazy, array):
    """Whether every tile of `lazy` is a task with no inputs but a source:
    none of the chunks of `array` is computed."""
    graph = dict(lazy.__dask_graph__())
    tiles = list(flatten(lazy.__dask_keys__()))
    return not any(isinstance(key, tuple) and key[0] == array.name for key in graph) and all(
        not any(isinstance(key, tuple) for key in get_dependencies(graph, tile)) for tile in tiles)


def salted(shape, seed):
    """A picture whose middle is all impulses, so that windows there grow to
    their widest, across the edges of chunks."""
    image = picture(shape, seed)
    middle = tuple(slice(length // 4, length - length // 4) for length in shape)
    image[middle] = np.random.default_rng(seed).choice(np.array([0, 255], np.uint8), image[middle].shape)
    return image


def check(shape, chunks, settings, scheduler, make, folder):
    image = salted(shape, seed=shape[0] + shape[1])
    array = make(image, folder, chunks=chunks)
    lazy = orbelt.dask.adaptive_median(array, **settings)
    assert lazy.shape == image.shape and lazy.dtype == np.uint8
    result = lazy.compute(scheduler=scheduler)
    assert np.array_equal(result, orbelt.adaptive_median(image, **settings))
    return reads_straight(lazy, array)


@pytest.mark.parametrize("kind", INPUTS)
@pytest.mark.parametrize("shape, chunks, settings", CASES, ids=IDS)
def test_threaded_scheduler_gives_the_one_call_result(tmp_path, shape, chunks, settings, kind):
    make, straight = INPUTS[kind]
    assert check(shape, chunks, settings, "threads", make, tmp_path) == straight


@pytest.mark.parametrize(
    "make, straight",
    [
        (stored, True),
        (lambda image, folder, **options: stored(image, folder, inline_array=True, **options), True),
        (lambda image, folder, **options: in_memory(image, folder, lock=True, **options), True),
        (lambda image, folder, **options: stored(image, folder, **{**options, "chunks": image.shape}), True),
        (in_memory, False),
        (computed, False),
        (lambda image, folder, **options: stored(image, folder, **options) + 1, False),
        (lambda image, folder, **options: stored(image, folder, **options)[3:, :], False),
        (lambda image, folder, **options: stored(image, folder, **options).rechunk((16, 40)), False),
        (read_by_a_getter_of_its_own, False),
        (lambda image, folder, **options: da.random.randint(0, 256, image.shape, dtype=np.uint8, **options), False),
    ],
    ids=["stored", "stored-inline", "in-memory-locked", "stored-one-chunk", "in-memory", "computed", "stored-plus-1",
         "stored-sliced", "stored-rechunked", "own-getter", "random"],
)
def test_only_arrays_read_straight_from_a_source_have_their_tiles_read_so(tmp_path, make, straight):
    image = picture((64, 80), seed=3)
    array = make(image, tmp_path, chunks=(32, 40))
    lazy = orbelt.dask.adaptive_median(array, passes=2)
    assert reads_straight(lazy, array) == straight
    expected = orbelt.adaptive_median(array.compute(), passes=2)
    assert np.array_equal(lazy.compute(scheduler="threads"), expected)
    (optimized,) = dask.optimize(lazy)
    assert np.array_equal(optimized.compute(scheduler="sync"), expected)


@pytest.fixture(scope="module")
def cluster_client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(
        n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=40
    ) as cluster, distributed.Client(cluster) as client:
        yield client


# Debian's distributed still starts tornado's loop the old way.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
@pytest.mark.parametrize("kind", INPUTS)
@pytest.mark.parametrize("shape, chunks, settings", [CASES[i] for i in (1, 2, 4)], ids=[IDS[i] for i in (1, 2, 4)])
def test_local_cluster_gives_the_one_call_result(cluster_client, tmp_path, shape, chunks, settings, kind):
    make, straight = INPUTS[kind]
    assert check(shape, chunks, settings, cluster_client.get, make, tmp_path) == straight
    # The tiles were filtered in the worker processes, each its own Python.
    assert len(set(cluster_client.run(lambda: __import__("os").getpid()).values())) == 3


@pytest.mark.parametrize("kind", INPUTS)
@pytest.mark.parametrize("threads, expected", [((), 1), ((3,), 3), ((None,), None)])
def test_tiles_run_on_one_thread_unless_told(monkeypatch, tmp_path, threads, expected, kind):
    seen = []
    original = orbelt._orbelt.adaptive_median

    def recording(image, **options):
        seen.append(options["threads"])
        return original(image, **options)

    monkeypatch.setattr(orbelt._orbelt, "adaptive_median", recording)
    options = dict(zip(["threads"], threads))
    array = INPUTS[kind][0](picture((64, 64)), tmp_path, chunks=32)
    orbelt.dask.adaptive_median(array, **options).compute(scheduler="threads")
    assert len(seen) > 4 and set(seen) == {expected}


def test_empty_array_stays_empty():
    empty = da.zeros((0, 10), dtype=np.uint8, chunks=5)
    assert orbelt.dask.adaptive_median(empty, passes=3).compute().shape == (0, 10)


@pytest.mark.parametrize(
    "array, options, kind, message",
    [
        (np.zeros((4, 4), np.uint8), dict(), TypeError, "dask.array.Array, not ndarray"),
        (da.zeros((4, 4), dtype=np.int16), dict(), TypeError, "uint8, not int16"),
        (da.zeros((4, 4, 4), dtype=np.uint8), dict(), TypeError, "2-D, not 3-D"),
        (da.zeros((4, 4), dtype=np.uint8), dict(size=4), ValueError, r"size: 4 is out of range \(odd, 3 to 21\)"),
        (da.zeros((4, 4), dtype=np.uint8), dict(passes=21), ValueError, "passes: 21 is out of range"),
    ],
)
def test_errors_come_at_once_not_when_computed(array, options, kind, message):
    with dask.config.set(scheduler="sync"), pytest.raises(kind, match=message):
        orbelt.dask.adaptive_median(array, **options)
