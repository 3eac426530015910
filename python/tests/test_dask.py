# SPDX-License-Identifier: GPL-3.0-or-later
"""orbelt.dask.adaptive_median: tile by tile, exactly the one-call result,
on Dask's threaded scheduler and on a cluster of worker processes."""

import dask
import dask.array as da
import numpy as np
import pytest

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
]
IDS = [f"{shape[0]}x{shape[1]}-{i}" for i, (shape, _, _) in enumerate(CASES)]


def check(shape, chunks, settings, scheduler):
    image = picture(shape, seed=shape[0] + shape[1])
    lazy = orbelt.dask.adaptive_median(da.from_array(image, chunks=chunks), **settings)
    assert lazy.shape == image.shape and lazy.dtype == np.uint8
    result = lazy.compute(scheduler=scheduler)
    assert np.array_equal(result, orbelt.adaptive_median(image, **settings))


@pytest.mark.parametrize("shape, chunks, settings", CASES, ids=IDS)
def test_threaded_scheduler_gives_the_one_call_result(shape, chunks, settings):
    check(shape, chunks, settings, "threads")


@pytest.fixture(scope="module")
def cluster_client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(
        n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=40
    ) as cluster, distributed.Client(cluster) as client:
        yield client


# Debian's distributed still starts tornado's loop the old way.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
@pytest.mark.parametrize("shape, chunks, settings", [CASES[i] for i in (1, 2, 4)], ids=[IDS[i] for i in (1, 2, 4)])
def test_local_cluster_gives_the_one_call_result(cluster_client, shape, chunks, settings):
    check(shape, chunks, settings, cluster_client.get)
    # The tiles were filtered in the worker processes, each its own Python.
    assert len(set(cluster_client.run(lambda: __import__("os").getpid()).values())) == 3


@pytest.mark.parametrize("threads, expected", [((), 1), ((3,), 3), ((None,), None)])
def test_tiles_run_on_one_thread_unless_told(monkeypatch, threads, expected):
    seen = []
    original = orbelt._orbelt.adaptive_median

    def recording(image, **options):
        seen.append(options["threads"])
        return original(image, **options)

    monkeypatch.setattr(orbelt._orbelt, "adaptive_median", recording)
    options = dict(zip(["threads"], threads))
    orbelt.dask.adaptive_median(da.from_array(picture((64, 64)), chunks=32), **options).compute(scheduler="threads")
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
