# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed package works from outside the source and build trees."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import BUILD_DIR

SCRIPT = """
import numpy as np, orbelt, orbelt.dask, dask.array as da
image = (np.arange(400).reshape(20, 20) % 7 * 30).astype(np.uint8)
tiles = orbelt.dask.adaptive_median(da.from_array(image, chunks=8), passes=2).compute(scheduler="sync")
assert (tiles == orbelt.adaptive_median(image, passes=2)).all()
print(orbelt.__version__)
print(orbelt.__file__)
print(orbelt._orbelt.__file__)
"""


def test_installed_package_imports_from_elsewhere(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(
        ["cmake", "--install", str(BUILD_DIR), "--component", "python3-orbelt", "--prefix", str(prefix)],
        check=True, capture_output=True,
    )
    package_dir = prefix / os.environ["ORBELT_PYTHON_INSTALL_DIR"]
    installed = sorted(p.relative_to(package_dir).as_posix() for p in package_dir.rglob("*") if p.is_file())
    assert [p for p in installed if not p.startswith("orbelt/_orbelt.")] == [
        "orbelt/__init__.py", "orbelt/__init__.pyi", "orbelt/dask.py", "orbelt/dask.pyi", "orbelt/py.typed"]

    environment = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "ORBELT"))}
    environment["PYTHONPATH"] = str(package_dir)
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    done = subprocess.run([sys.executable, "-c", SCRIPT], cwd=outside, env=environment, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    version, module, extension = done.stdout.split()
    assert version == os.environ["ORBELT_VERSION"]
    for path in (module, extension):
        assert pathlib.Path(path).is_relative_to(package_dir)


def test_the_extension_keeps_the_engines_symbols_to_itself():
    # Exported, the kernel's constant tables are one copy per process,
    # which another build of the module loaded beside it would read as its own.
    import orbelt

    symbols = subprocess.run(
        ["nm", "--dynamic", "--defined-only", "--demangle", orbelt._orbelt.__file__],
        check=True, capture_output=True, text=True,
    ).stdout.splitlines()
    assert [s for s in symbols if "orbelt::" in s] == []
