# SPDX-License-Identifier: GPL-3.0-or-later
"""pip builds and installs the package from a copy of the source tree, in a
virtual environment on the system's packages, with nothing downloaded."""

import os
import shutil
import subprocess
import sys

import pytest

from conftest import REPOSITORY


def test_pip_installs_from_the_source_tree(tmp_path):
    listed = subprocess.run(["git", "-C", str(REPOSITORY), "ls-files", "-z"], capture_output=True)
    if listed.returncode != 0:
        pytest.skip("the source tree is not a git checkout")
    source = tmp_path / "source"
    for name in filter(None, listed.stdout.decode().split("\0")):
        if (REPOSITORY / name).is_file():
            (source / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(REPOSITORY / name, source / name)

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
    environment["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
    installed = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "."],
        cwd=source, env=environment, capture_output=True, text=True,
    )
    assert installed.returncode == 0, installed.stdout[-3000:] + installed.stderr[-3000:]

    check = "import orbelt, orbelt.dask, numpy as np; print(orbelt.__file__); print(orbelt.adaptive_median(np.ones((3, 3), np.uint8)).sum())"
    done = subprocess.run([str(venv / "bin" / "python"), "-c", check], cwd=tmp_path, env=environment,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    module, total = done.stdout.split()
    assert module.startswith(str(venv)) and total == "9"
