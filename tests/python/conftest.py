"""Shared helpers of the Python tests: the Octave plug-ins to compare with.

The package is imported from PYTHONPATH (build/python of a CMake build, or
an installed copy). The plug-ins are looked for in REGULARITY_OCTAVE_DIR,
else in the octave/ folder beside build/python.
"""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import numpy as np
import pytest

import regularity

PLUGINS = ("rugmap", "levwalk", "Frontiere", "stablefit", "stabletail", "stablecov",
           "exponentprofile")


def octave_dir():
    """The folder of the built .mex files, or None."""
    given = os.environ.get("REGULARITY_OCTAVE_DIR")
    folder = Path(given) if given else Path(regularity.__file__).resolve().parents[2] / "octave"
    return folder if all((folder / f"{p}.mex").is_file() for p in PLUGINS) else None


@pytest.fixture(scope="session")
def octave():
    """Runs Octave code against the plug-ins: octave(code, inputs, outputs).

    inputs maps names to arrays, which the code finds as variables of the
    same names (2-D, column-major as Octave holds them); outputs maps names
    of variables the code sets to their shapes, and comes back as float64
    arrays of those shapes with Octave's bits.
    """
    cli = shutil.which("octave-cli")
    folder = octave_dir()
    if cli is None:
        pytest.skip("octave-cli is not installed")
    if folder is None:
        pytest.skip("the Octave plug-ins are not built beside build/python "
                    "(set REGULARITY_OCTAVE_DIR to their folder)")

    def run(code, inputs, outputs):
        with tempfile.TemporaryDirectory() as work:
            work = Path(work)
            lines = [f"addpath('{folder}');"]
            for name, value in inputs.items():
                a = np.atleast_2d(np.asarray(value, dtype=np.float64))
                a.T.tofile(work / f"{name}.in")  # column-major, as Octave reads it
                lines.append(f"fid = fopen('{work}/{name}.in'); "
                             f"{name} = fread(fid, [{a.shape[0]} {a.shape[1]}], 'double'); "
                             "fclose(fid);")
            lines.append(code)
            for name in outputs:
                lines.append(f"fid = fopen('{work}/{name}.out', 'w'); "
                             f"fwrite(fid, {name}, 'double'); fclose(fid);")
            script = work / "run.m"
            script.write_text("\n".join(lines) + "\n")
            done = subprocess.run([cli, "--no-gui", "--norc", "--quiet", "--no-history",
                                   str(script)], capture_output=True, text=True, timeout=600)
            assert done.returncode == 0, done.stderr
            results = {}
            for name, shape in outputs.items():
                data = np.fromfile(work / f"{name}.out", dtype=np.float64)
                results[name] = data.reshape(shape, order="F")
            return results

    return run


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: takes a minute or more (builds the package)")
