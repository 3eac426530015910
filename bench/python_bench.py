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
   8 x 8 times, mirrored so that it runs on smoothly) read from a raw file
   in 2048 x 2048 chunks and stored chunk by chunk into another, against
   one orbelt.adaptive_median(threads=4) call on the same picture in
   memory, with the most memory each worker held; and the same with the
   picture's chunks copied by a task each before they are filtered, as any
   array computed from others is (its tiles then get their margins from
   the neighbouring chunks instead of reading them).

Usage: bench/python_bench.py PHOTO_BENCH PHOTO...   (see python-benchmarks.sh)
       bench/python_bench.py --dask PHOTO               (the third part alone)
Prints Markdown tables.
"""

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
    return float(line.split("seconds=")[1].split()[0])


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


def mirrored_tile(photo, row, column):
    """Tile (row, column) of the photograph laid out 8 x 8 times, mirrored."""
    return photo[:: -1 if row % 2 else 1, :: -1 if column % 2 else 1]


class RawImage:
    """A picture in a raw file, read where and when a part of it is asked
    for, as a Zarr or HDF5 array is: da.from_array makes one task per chunk,
    with no inputs of its own, that reads that chunk. Lines are read and
    written with pread and pwrite: pages of a mapped file would count in
    the workers' resident memory."""

    dtype, ndim = np.dtype(np.uint8), 2

    def __init__(self, path, shape):
        self.path, self.shape = path, shape

    def _lines(self, where, flags):
        rows, columns = (part.indices(length) for part, length in zip(where, self.shape))
        descriptor = os.open(self.path, flags)
        try:
            for line, row in enumerate(range(*rows)):
                yield descriptor, line, row * self.shape[1] + columns[0]
        finally:
            os.close(descriptor)

    def __getitem__(self, where):
        rows, columns = (len(range(*part.indices(length))) for part, length in zip(where, self.shape))
        pixels = np.empty((rows, columns), np.uint8)
        for descriptor, line, offset in self._lines(where, os.O_RDONLY):
            os.preadv(descriptor, [pixels[line]], offset)
        return pixels

    def __setitem__(self, where, values):
        values = np.ascontiguousarray(values)
        for descriptor, line, offset in self._lines(where, os.O_WRONLY):
            os.pwritev(descriptor, [values[line]], offset)


def memory_mib(field, pid="self"):
    """VmRSS (now) or VmHWM (the most since the last reset) of a process.
    Not getrusage's ru_maxrss: a worker process inherits that from the
    process that started it."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024


def start_memory_watch(dask_worker):
    """Resets the process's peak memory and, every 2 ms until
    stop_memory_watch, notes the most data the worker stores for Dask."""
    with open("/proc/self/clear_refs", "w") as clear_refs:
        clear_refs.write("5")
    watch = dask_worker.orbelt_memory_watch = {"stored": 0, "stop": False}

    def run():
        while not watch["stop"]:
            watch["stored"] = max(watch["stored"], dask_worker.state.nbytes / 2**20)
            time.sleep(0.002)

    threading.Thread(target=run, daemon=True).start()
    return memory_mib("VmRSS")


def stop_memory_watch(dask_worker):
    """(most data stored, peak resident memory) in MiB since the start."""
    watch = dask_worker.orbelt_memory_watch
    watch["stop"] = True
    return watch["stored"], memory_mib("VmHWM")


def cluster_run(folder, source, target, computed, chunk):
    """Filters `source` into `target` on a LocalCluster of four
    single-thread workers, three times after a first run; the best time and
    each worker's idle memory, its peak above that, and the most data Dask
    stored on it, in MiB (the worst of the three runs each)."""
    import dask.array as da
    import distributed

    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40, local_directory=folder) as cluster, \
            distributed.Client(cluster) as client:
        def run():
            image = da.from_array(source, chunks=chunk, meta=np.empty((0, 0), np.uint8))
            if computed:
                image = image.map_blocks(np.copy)
            filtered = orbelt.dask.adaptive_median(image, size=3, threshold=50)
            da.store(filtered, target, lock=False)  # each chunk written by the worker that made it

        run()  # the workers import orbelt
        times, idle, growth, stored = [], {}, {}, {}
        for _ in range(3):
            before = client.run(start_memory_watch)
            start = time.perf_counter()
            run()
            times.append(time.perf_counter() - start)
            watched = client.run(stop_memory_watch)
            for worker in watched:
                idle[worker] = max(idle.get(worker, 0), before[worker])
                growth[worker] = max(growth.get(worker, 0), watched[worker][1] - before[worker])
                stored[worker] = max(stored.get(worker, 0), watched[worker][0])
    workers = sorted(idle)
    return min(times), *([table[w] for w in workers] for table in (idle, growth, stored))


def dask_rows(photo):
    import tempfile

    side, tiles = 16384, 8
    chunk = side // tiles
    chunk_mib = chunk * chunk / 2**20
    image = orbelt.read_bmp(photo)[0]
    whole = np.block([[mirrored_tile(image, r, c) for c in range(tiles)] for r in range(tiles)])
    single = best_seconds(lambda: orbelt.adaptive_median(whole, size=3, threshold=50, threads=4), 3)
    expected = orbelt.adaptive_median(whole, size=3, threshold=50, threads=4)

    rows = ["| 16384² in 2048² chunks | seconds | MP/s | idle worker, MiB | peak above idle, MiB (chunks) | "
            "Dask's stored data, MiB (chunks) |", "|---|---|---|---|---|---|",
            f"| one adaptive_median(threads=4) | {single:.2f} | {side * side / single / 1e6:.0f} | | | |"]
    ratios = []
    with tempfile.TemporaryDirectory(prefix="orbelt-bench-") as folder:
        source = RawImage(os.path.join(folder, "in.raw"), whole.shape)
        whole.tofile(source.path)
        del whole
        target = RawImage(os.path.join(folder, "out.raw"), expected.shape)
        for computed, label in ((False, "read by da.from_array"), (True, "chunks copied first")):
            np.zeros(expected.shape, np.uint8).tofile(target.path)
            seconds, idle, growth, stored = cluster_run(folder, source, target, computed, chunk)
            result = np.fromfile(target.path, np.uint8).reshape(expected.shape)
            assert np.array_equal(result, expected), "the stored result differs from the one call"

            def spread(values):
                return f"{min(values):.0f}–{max(values):.0f} ({min(values) / chunk_mib:.1f}–{max(values) / chunk_mib:.1f})"
            rows.append(f"| LocalCluster, 4 workers × 1 thread, {label} | {seconds:.2f} | "
                        f"{side * side / seconds / 1e6:.0f} | {min(idle):.0f}–{max(idle):.0f} | {spread(growth)} | "
                        f"{spread(stored)} |")
            ratios.append(f"{single / seconds:.2f} ({label})")
    return rows + ["", "Dask ÷ one call: " + ", ".join(ratios) + "; the stored result equals the one call's. "
                   f"One chunk is {chunk_mib:.0f} MiB; memory is the worst of three runs."]


def main(arguments):
    photo_bench, photos = arguments[0], arguments[1:]
    print(f"Machine: {os.cpu_count()} logical CPUs; load before: {open('/proc/loadavg').read().split()[:3]}")
    print()
    if photo_bench == "--dask":
        print("\n".join(dask_rows(photos[0])))
        print()
        print(f"Load after: {open('/proc/loadavg').read().split()[:3]}")
        return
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
