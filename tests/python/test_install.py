"""pip install of the project into a fresh virtual environment gives a
package that imports and computes outside the source tree."""

import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import regularity

ROOT = Path(__file__).resolve().parents[2]


@pytest.mark.slow
def test_pip_install_into_a_venv(tmp_path):
    if not (ROOT / "setup.py").is_file():
        pytest.skip("not run from the project's source tree")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    python = venv / "bin" / "python"
    # Nothing from the build tree or the caller's environment leaks in.
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "VIRTUAL_ENV"))}
    install = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation",
                              "--no-index", str(ROOT)], capture_output=True, text=True,
                             env=env, timeout=1200)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    image = np.random.default_rng(1).random((40, 50)) + 0.5
    np.save(elsewhere / "image.npy", image)
    code = ("import regularity, numpy, sys; "
            "m = regularity.rugmap(numpy.load('image.npy'), 'max', 3); "
            "sys.stdout.write(regularity.__file__ + '\\n' + m.tobytes().hex())")
    done = subprocess.run([str(python), "-c", code], capture_output=True, text=True,
                          cwd=elsewhere, env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    where, digits = done.stdout.split("\n")
    assert Path(where).is_relative_to(venv)
    assert digits == regularity.rugmap(image, "max", 3).tobytes().hex()
    command = subprocess.run([str(venv / "bin" / "regularity"), "levwalk", "w.npy", "-a", "1.5",
                              "-n", "10", "--seed", "1"], cwd=elsewhere, env=env,
                             capture_output=True, text=True, timeout=300)
    assert command.returncode == 0, command.stderr
    assert np.load(elsewhere / "w.npy").tobytes() == \
        regularity.levwalk(1.5, 0, 0, 1, 10, seed=1)[0].tobytes()
