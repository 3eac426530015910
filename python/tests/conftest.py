# SPDX-License-Identifier: GPL-3.0-or-later
"""Shared helpers: the build's orbelt-filter, test pictures, and the tool's
result for an array, so that the module can be compared with the tool."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("ORBELT_BUILD_DIR", REPOSITORY / "build" / "test"))

# Run by hand (not by ctest): the build tree's package, for this process
# and the ones it starts.
if "ORBELT_BUILD_DIR" not in os.environ:
    package_dir = str(BUILD_DIR / "python")
    sys.path.insert(0, package_dir)
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [package_dir, os.environ.get("PYTHONPATH")]))

FILTER_TOOL = pathlib.Path(os.environ.get("ORBELT_FILTER", BUILD_DIR / "cli" / "orbelt-filter"))
TESTDATA_DIR = pathlib.Path(os.environ.get("ORBELT_TESTDATA_DIR", REPOSITORY.parent / "shared" / "testdata"))

import orbelt  # noqa: E402  (after the path above)


def picture(shape, seed=0):
    """A smooth picture with noise, impulses and zeros, so that windows grow
    to every size and stop at edges, as in a photograph."""
    rng = np.random.default_rng(seed)
    rows, columns = np.indices(shape)
    smooth = 130 + 60 * np.sin(rows / 7.0) * np.cos(columns / 11.0) + (columns % 23 > 15) * 40
    values = smooth + rng.integers(-4, 5, size=shape)
    impulses = rng.random(shape)
    values[impulses < 0.04] = 0
    values[impulses > 0.97] = 255
    return np.clip(values, 0, 255).astype(np.uint8)


GREY_PALETTE = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)


def tool_options(mask="square", size=3, threshold=50, passes=1):
    return ["--mask", mask, "--size", str(size), "--threshold", str(threshold), "--passes", str(passes)]


def run_tool(*arguments):
    if not FILTER_TOOL.exists():
        pytest.fail(f"orbelt-filter is not built at {FILTER_TOOL}")
    return subprocess.run([str(FILTER_TOOL), *map(str, arguments)], capture_output=True, text=True)


def tool_result(folder, image, **settings):
    """What `orbelt-filter --indexed` makes of `image` with these settings."""
    source = folder / "tool-in.bmp"
    filtered = folder / "tool-out.bmp"
    orbelt.write_bmp(source, image, GREY_PALETTE, indexed=True)
    done = run_tool("--indexed", "-q", *tool_options(**settings), source, filtered)
    assert done.returncode == 0, done.stderr
    indices, _ = orbelt.read_bmp(filtered)
    return indices


def photographs():
    folder = TESTDATA_DIR / "photos"
    return sorted(folder.glob("*.bmp")) if folder.is_dir() else []
