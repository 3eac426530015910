# SPDX-License-Identifier: GPL-3.0-or-later
"""Ctrl+C stops a long run soon, in a child that gets a real SIGINT."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

CHILD = textwrap.dedent(
    """
    import signal, sys, time
    import numpy as np
    import orbelt

    threads, custom = int(sys.argv[1]), sys.argv[2] == "custom"
    if custom:
        def handler(number, frame):
            raise RuntimeError("stopped by the handler")
        signal.signal(signal.SIGINT, handler)
    image = np.random.default_rng(1).integers(90, 110, (4096, 4096), dtype=np.uint8)
    print("started", flush=True)
    try:
        orbelt.adaptive_median(image, passes=20, threads=threads)
        print("finished", flush=True)
    except BaseException as error:
        print(type(error).__name__, time.monotonic(), flush=True)
    # The engine is fit for the next run.
    small = image[:64, :64]
    assert (orbelt.adaptive_median(small, threads=threads) == orbelt.adaptive_median(small, threads=1)).all()
    print("next run ok", flush=True)
    """
)

# How soon a run has to stop once Ctrl+C is pressed.
DEADLINE = 0.2


@pytest.mark.parametrize(
    "threads, handler, raised",
    [(1, "default", "KeyboardInterrupt"), (4, "default", "KeyboardInterrupt"), (2, "custom", "RuntimeError")],
)
def test_interrupt_stops_a_long_run_within_the_deadline(threads, handler, raised):
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, str(threads), handler], stdout=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline().strip() == "started"
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        name, stopped = child.stdout.readline().split()
        assert name == raised
        print(f"stopped {float(stopped) - sent:.3f} s after the signal")
        assert float(stopped) - sent < DEADLINE
        assert child.stdout.readline().strip() == "next run ok"
        assert child.wait(timeout=30) == 0
    finally:
        child.kill()
        child.wait()
