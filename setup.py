# SPDX-License-Identifier: GPL-3.0-or-later
"""The orbelt Python package for pip: CMake builds the extension module from
this source tree, setuptools puts it beside the pure-Python modules."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
# The project's one version, from its CMake project() line.
VERSION = re.search(r"project\(Orbelt VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
            "-DORBELT_BUILD_UI=OFF", "-DORBELT_BUILD_TESTS=OFF", "-DORBELT_BUILD_BENCH=OFF",
            "-DORBELT_BUILD_PYTHON=ON", f"-DORBELT_PYTHON={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 8)))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_orbelt", "-j", jobs], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build_dir / "python" / "orbelt" / target.name, target)


setup(
    name="orbelt",
    version=VERSION,
    description="Adaptive median filtering of 8-bit images for numpy and Dask arrays",
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"dask": ["dask", "distributed"]},
    packages=["orbelt"],
    package_dir={"orbelt": "python/orbelt"},
    package_data={"orbelt": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("orbelt._orbelt", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
