"""Builds the Python package regularity: its kernels come from the project's
own CMake build (the Octave plug-ins, tests and benchmarks off), so the
module has the plug-ins' flags and gives their bits.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation .

Needs cmake, g++, python3-dev, pybind11-dev and numpy (Debian packages,
scripts/setup.sh). REGULARITY_CMAKE_BUILD names the CMake build folder
(default: build-pip/cmake in the project).
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        folder = Path(os.environ.get("REGULARITY_CMAKE_BUILD") or WORK / "cmake")
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release",
                        "-DPLUGINS_OCTAVE=OFF", "-DPLUGINS_TESTS=OFF", "-DPLUGINS_BENCH=OFF",
                        "-DPLUGINS_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run(["cmake", "--build", str(folder), "--target", "python_kernels",
                        "-j", str(os.cpu_count() or 1)], check=True)
        built = sorted((folder / "python" / "regularity").glob("_kernels.*.so"))
        if not built:
            raise RuntimeError(f"the CMake build in {folder} made no module regularity._kernels")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


# setuptools' own build folder; build/ is the project's CMake build.
WORK = ROOT / "build-pip"
WORK.mkdir(exist_ok=True)

setup(
    version=(ROOT / "VERSION").read_text().strip(),
    package_dir={"": "python"},
    packages=["regularity"],
    ext_modules=[Extension("regularity._kernels", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(WORK)}, "egg_info": {"egg_base": str(WORK)}},
)
