#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times the orbelt Python module in one run, on 2048 x 2048 photographs:

1. orbelt.adaptive_median against the engine call alone (photo_bench: the
   same filter on the same pixels, no Python), the best of three rounds of
   seven runs each, taken in turns, at "-s 3 -t 50" and "-s 21", on one
   thread and on all;
2. orbelt.adaptive_median on one thread at "-s 3 -t 50" against
   skimage.filters.rank.median with a 21 x 21 square on the same image;
3. orbelt.dask.adaptive_median on a dask.distributed LocalCluster of four
   single-thread worker processes, a 16384 x 16384 picture (the photograph
   8 x 8 times, mirrored so that it runs on smoothly) in 2048 x 2048
   chunks, against one orbelt.adaptive_median(threads=4) call on the same
   picture, with the most memory each worker held.

Usage: bench/python_bench.py PHOTO_BENCH PHOTO...   (see python-benchmarks.sh)
Prints Markdown tables.
"""

import functools
import os
import subprocess
import sys
import threading
import time

import numpy as np

import orbelt
import orbelt.dask

REPEAT = 7
ROUNDS = 3
SETTINGS = {"-s 3 -t 50": dict(size=3, threshold=50), "-s 21": dict(size=21, threshold=50)}


def best_seconds(run, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def engine_seconds(photo_bench, photo, settings, threads):
    """photo_bench's best of REPEAT runs in one process (its worker threads
    started by the first)."""
    line = subprocess.run(
        [photo_bench, photo, "--size", str(settings["size"]), "--threshold", str(settings["threshold"]),
         "--threads", str(threads), "--repeat", str(REPEAT)],
        check=True, capture_output=True, text=True).stdout
    return float(line.split("seconds=")[1])


def overhead_table(photo_bench, photos):
    cores = os.cpu_count()
    rows = ["| image | settings | threads | engine alone, ms | adaptive_median, ms | ratio |", "|---|---|---|---|---|---|"]
    worst = 0.0
    for photo in photos:
        image, _ = orbelt.read_bmp(photo)
        for label, settings in SETTINGS.items():
            for threads in (1, cores):
                engine = python = float("inf")
                # In turns, so that both see the same load.
                for _ in range(ROUNDS):
                    engine = min(engine, engine_seconds(photo_bench, photo, settings, threads))
                    python = min(python, best_seconds(
                        lambda: orbelt.adaptive_median(image, threads=threads, **settings), REPEAT))
                worst = max(worst, python / engine)
                rows.append(f"| {os.path.basename(photo)} | {label} | {threads} | {engine * 1e3:.1f} | "
                            f"{python * 1e3:.1f} | {python / engine:.3f} |")
    return rows, worst


def skimage_table(photos):
    from skimage.filters.rank import median
    square = np.ones((21, 21), np.uint8)
    rows = ["| image | adaptive_median -s 3 -t 50, 1 thread, MP/s | skimage rank.median 21×21, MP/s | ratio |",
            "|---|---|---|---|"]
    for photo in photos:
        image, _ = orbelt.read_bmp(photo)
        ours = best_seconds(lambda: orbelt.adaptive_median(image, size=3, threshold=50, threads=1), REPEAT)
        theirs = best_seconds(lambda: median(image, square), 3)
        rows.append(f"| {os.path.basename(photo)} | {image.size / ours / 1e6:.1f} | {image.size / theirs / 1e6:.1f} | "
                    f"{theirs / ours:.1f} |")
    return rows


@functools.lru_cache(maxsize=1)
def read_photo(photo):
    """The photograph, read once per process, as an input held in memory."""
    return orbelt.read_bmp(photo)[0]


def mirrored_tile(photo, row, column):
    """Tile (row, column) of the photograph laid out 8 x 8 times, mirrored."""
    return read_photo(photo)[:: -1 if row % 2 else 1, :: -1 if column % 2 else 1]


def tile_block(photo, block_id=None):
    """The chunk at block_id, made where it is needed. (block_id, unlike
    block_info, adds no task of its own before each chunk: the chunks stay
    tasks with no inputs, which the scheduler hands out a few at a time as
    workers get free, as it does with chunks read from storage.)"""
    return np.ascontiguousarray(mirrored_tile(photo, *block_id))


def memory_mib(field):
    """VmRSS (now) or VmHWM (the most since the last reset) of this process.
    Not getrusage's ru_maxrss: a worker process inherits that from the
    process that started it."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024


def start_memory_watch(dask_worker):
    """Resets the process's peak memory and, every 5 ms until
    stop_memory_watch, notes the most data the worker stores for Dask."""
    with open("/proc/self/clear_refs", "w") as clear_refs:
        clear_refs.write("5")
    watch = dask_worker.orbelt_memory_watch = {"stored": 0, "stop": False}

    def run():
        while not watch["stop"]:
            watch["stored"] = max(watch["stored"], dask_worker.state.nbytes / 2**20)
            time.sleep(0.005)

    threading.Thread(target=run, daemon=True).start()
    return memory_mib("VmRSS")


def stop_memory_watch(dask_worker):
    """(most data stored, peak resident memory) in MiB since the start."""
    watch = dask_worker.orbelt_memory_watch
    watch["stop"] = True
    return watch["stored"], memory_mib("VmHWM")


def dask_rows(photo):
    import dask.array as da
    import distributed

    side, tiles = 16384, 8
    chunk = side // tiles
    whole = np.block([[mirrored_tile(photo, r, c) for c in range(tiles)] for r in range(tiles)])
    single = best_seconds(lambda: orbelt.adaptive_median(whole, size=3, threshold=50, threads=4), 3)
    expected_sums = orbelt.adaptive_median(whole, size=3, threshold=50, threads=4) \
        .reshape(tiles, chunk, tiles, chunk).sum(axis=(1, 3), dtype=np.int64)
    del whole

    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        def graph():
            source = da.map_blocks(tile_block, photo, chunks=((chunk,) * tiles, (chunk,) * tiles),
                                   dtype=np.uint8, meta=np.empty((0, 0), np.uint8))
            filtered = orbelt.dask.adaptive_median(source, size=3, threshold=50)
            # Each tile's sum, so that only 64 numbers travel back.
            return filtered.map_blocks(lambda t: np.array([[t.sum(dtype=np.int64)]]), chunks=(1, 1),
                                       dtype=np.int64)
        graph().compute()  # the workers import orbelt and read the photograph once
        before = client.run(start_memory_watch)
        times = []
        for _ in range(3):
            start = time.perf_counter()
            sums = graph().compute()
            times.append(time.perf_counter() - start)
        watched = client.run(stop_memory_watch)
    assert np.array_equal(sums, expected_sums), "the tiles differ from the one call"
    distributed_seconds = min(times)
    stored = sorted(watched[w][0] for w in watched)
    growth = sorted(watched[w][1] - before[w] for w in watched)
    return [
        "| 16384² in 2048² chunks | seconds | MP/s |", "|---|---|---|",
        f"| one adaptive_median(threads=4) | {single:.2f} | {side * side / single / 1e6:.0f} |",
        f"| LocalCluster, 4 workers × 1 thread | {distributed_seconds:.2f} | {side * side / distributed_seconds / 1e6:.0f} |",
        "",
        f"Dask ÷ one call: {single / distributed_seconds:.2f}. Worker memory before the timed runs: "
        + ", ".join(f"{before[w]:.0f}" for w in sorted(before)) + " MiB; their peaks above that: "
        + ", ".join(f"{g:.0f}" for g in growth) + " MiB, of which Dask's stored data at most "
        + ", ".join(f"{m:.0f}" for m in stored) + f" MiB (one chunk is {chunk * chunk / 2**20:.0f} MiB).",
    ]


def main(arguments):
    photo_bench, photos = arguments[0], arguments[1:]
    print(f"Machine: {os.cpu_count()} logical CPUs; load before: {open('/proc/loadavg').read().split()[:3]}")
    print()
    rows, worst = overhead_table(photo_bench, photos)
    print("adaptive_median against the engine call alone (best of 3 x 7 runs each):")
    print()
    print("\n".join(rows))
    print()
    print(f"Largest ratio: {worst:.3f}")
    print()
    print("One core against skimage.filters.rank.median:")
    print()
    print("\n".join(skimage_table(photos)))
    print()
    print("\n".join(dask_rows(photos[0])))
    print()
    print(f"Load after: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    main(sys.argv[1:])
