"""The command line: results as the module's, and clear failures that leave
nothing behind."""

import os
import subprocess
import sys

import numpy as np
import pytest

import regularity
from regularity import cli


def run(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "regularity", *map(str, args)],
                          capture_output=True, text=True, cwd=cwd, env=env, timeout=300)


@pytest.fixture(scope="module")
def grey():
    rng = np.random.default_rng(12)
    return (rng.random((90, 70)) * 200 + 20).astype(np.uint8)


def write_image(path, image):
    suffix = path.suffix
    if suffix == ".npy":
        np.save(path, image)
    elif suffix in (".tif", ".tiff"):
        import tifffile
        tifffile.imwrite(path, image)
    elif suffix == ".png":
        from PIL import Image
        Image.fromarray(image).save(path)
    else:
        import zarr
        zarr.save_array(str(path), image, chunks=(32, 32))


def read_map(path):
    if path.suffix == ".npy":
        return np.load(path)
    if path.suffix in (".tif", ".tiff"):
        import tifffile
        return tifffile.imread(path)
    import zarr
    return zarr.open(str(path), mode="r")[...]


def leftovers(folder):
    return [p.name for p in folder.iterdir() if ".part" in p.name]


@pytest.mark.parametrize("source,target", [(".npy", ".tif"), (".tif", ".npy"),
                                           (".png", ".zarr"), (".zarr", ".tiff")])
def test_rugmap_files_hold_the_modules_map(tmp_path, grey, source, target):
    image, out, picture = tmp_path / f"in{source}", tmp_path / f"map{target}", tmp_path / "m.png"
    write_image(image, grey)
    done = run("rugmap", image, out, "--measure", "max", "--nres", "3", "--png", picture)
    assert done.returncode == 0, done.stderr
    expected = regularity.rugmap(grey, "max", 3)
    got = read_map(out)
    assert got.dtype == np.float64 and got.tobytes() == expected.tobytes()
    from PIL import Image
    with Image.open(picture) as shown:
        assert shown.width > 200 and shown.height > 200
    assert leftovers(tmp_path) == []


def test_rugmap_reference_mode_from_files(tmp_path, grey):
    ramp = np.add.outer(np.arange(90.0), np.arange(70.0)) + 1
    np.save(tmp_path / "in.npy", grey)
    np.save(tmp_path / "ramp.npy", ramp)
    done = run("rugmap", tmp_path / "in.npy", tmp_path / "out.npy", "-m", "diffh", "-n", "4",
               "--ref", tmp_path / "ramp.npy", "--ref-measure", "diffh")
    assert done.returncode == 0, done.stderr
    expected = regularity.rugmap(grey, "diffh", 4, ref=ramp, ref_measure="diffh")
    assert np.load(tmp_path / "out.npy").tobytes() == expected.tobytes()


def test_banded_map_is_the_whole_map():
    image = np.random.default_rng(4).random((700, 90)) + 0.5
    ref = np.random.default_rng(5).random((700, 90)) + 0.5
    for measure, ref_image in (("sum", None), ("frontmax", None), ("var", ref)):
        banded = cli._banded_rugmap(image, measure, 40, ref_image, "diffmax", None)
        whole = regularity.rugmap(image, measure, 40, ref=ref_image, ref_measure="diffmax")
        assert banded.tobytes() == whole.tobytes(), measure


def test_rugmap_in_chunks_from_zarr_to_zarr(tmp_path):
    pytest.importorskip("dask")
    try:
        from regularity import tiled  # noqa: F401
    except ImportError as error:
        pytest.skip(f"regularity.tiled is not available ({error})")
    image = np.random.default_rng(8).random((150, 130)) + 0.5
    write_image(tmp_path / "in.zarr", image)
    done = run("rugmap", tmp_path / "in.zarr", tmp_path / "out.zarr", "-m", "diffmax", "-n",
               "6", "--chunks", "40", "--png", tmp_path / "out.png")
    assert done.returncode == 0, done.stderr
    expected = regularity.rugmap(image, "diffmax", 6)
    assert read_map(tmp_path / "out.zarr").tobytes() == expected.tobytes()
    assert (tmp_path / "out.png").is_file() and leftovers(tmp_path) == []


def colour_png(path):
    from PIL import Image
    Image.fromarray(np.zeros((8, 8, 3), np.uint8)).save(path)


REFUSALS = [  # files to make, arguments, words of the message
    ({}, ["missing.npy", "out.npy"], "missing.npy: no such file"),
    ({"in.txt": b"1 2 3"}, ["in.txt", "out.npy"], "cannot read .txt; give a TIFF"),
    ({"in.tif": b"not a tiff at all"}, ["in.tif", "out.npy"], "cannot read it as TIF"),
    ({"in.npy": "grey"}, ["in.npy", "out.npy", "--measure", "Sum"],
     "--measure 'Sum' is not a measure name; the names are sum, var"),
    ({"in.npy": "grey"}, ["in.npy", "out.npy", "--ref-measure", "x", "--ref", "in.npy"],
     "--ref-measure 'x' is not a measure name"),
    ({"in.png": "colour"}, ["in.png", "out.npy"], "is a colour image (8 x 8 x 3)"),
    ({"in.npy": "rgb"}, ["in.npy", "out.npy"], ".convert('L')"),
    ({"in.npy": "stack"}, ["in.npy", "out.npy"], "maps a 2-D image"),
    ({"in.npy": "grey", "ref.npy": "small"}, ["in.npy", "out.npy", "--ref", "ref.npy"],
     "must have the image's size"),
    ({"in.npy": "grey"}, ["in.npy", "out.png"], "cannot write .png; name the map with one of"),
    ({"in.npy": "grey", "out.zarr": "dir"}, ["in.npy", "out.zarr"], "out.zarr exists"),
    ({"in.npy": "grey"}, ["in.npy", "out.npy", "--nres", "-1"], "--nres must be 0 or more"),
    ({"in.npy": "grey"}, ["in.npy", "nowhere/out.npy"], "does not exist"),
]


@pytest.mark.parametrize("files,args,words", REFUSALS)
def test_rugmap_refusals_say_what_to_do(tmp_path, files, args, words):
    contents = {"grey": np.ones((20, 30)), "small": np.ones((5, 5)),
                "rgb": np.ones((20, 30, 3)), "stack": np.ones((5, 20, 30))}
    for name, content in files.items():
        if content == "colour":
            colour_png(tmp_path / name)
        elif content == "dir":
            (tmp_path / name).mkdir()
        elif isinstance(content, bytes):
            (tmp_path / name).write_bytes(content)
        else:
            np.save(tmp_path / name, contents[content])
    before = sorted(p.name for p in tmp_path.iterdir())
    done = run("rugmap", *args, cwd=tmp_path)
    assert done.returncode == 1
    assert words in done.stderr and "Traceback" not in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == before  # nothing written


def test_a_failed_write_leaves_nothing(tmp_path, grey, monkeypatch, capsys):
    import tifffile

    def broken(path, data, **kwargs):
        with open(path, "wb") as out:
            out.write(b"half")
        raise OSError("disk full")

    np.save(tmp_path / "in.npy", grey)
    monkeypatch.setattr(tifffile, "imwrite", broken)
    with pytest.raises(OSError):
        cli.main(["rugmap", str(tmp_path / "in.npy"), str(tmp_path / "out.tif")])
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.npy"]


def test_levwalk_files(tmp_path):
    done = run("levwalk", tmp_path / "w.csv", "--alpha", "1.5", "--beta", "0.5", "-n", "500",
               "--seed", "42", "--png", tmp_path / "w.png")
    assert done.returncode == 0, done.stderr
    walk, increments = regularity.levwalk(1.5, 0.5, 0, 1, 500, seed=42)
    table = np.genfromtxt(tmp_path / "w.csv", delimiter=",", names=True)
    assert table.dtype.names == ("step", "walk", "increment")
    assert table["walk"].tobytes() == walk.tobytes()
    assert table["increment"][:-1].tobytes() == increments.tobytes()
    assert (tmp_path / "w.png").stat().st_size > 1000
    done = run("levwalk", tmp_path / "w.npy", "-a", "1.1", "-n", "50", "--seed", "3")
    assert done.returncode == 0
    expected = regularity.levwalk(1.1, 0, 0, 1, 50, 3)[0]
    assert np.load(tmp_path / "w.npy").tobytes() == expected.tobytes()
    bad = run("levwalk", tmp_path / "x.npy", "-a", "1.1", "-n", "-5")
    assert bad.returncode == 1 and "must be 0 or more" in bad.stderr
    assert not (tmp_path / "x.npy").exists() and leftovers(tmp_path) == []


def test_stablefit_reads_a_column(tmp_path):
    walk, increments = regularity.levwalk(1.6, 0.2, 0, 2, 3000, seed=5)
    lines = ["# a walk", "step;walk"] + [f"{i};{w!r}" for i, w in enumerate(walk)]
    (tmp_path / "walk.txt").write_text("\n".join(lines) + "\n")
    done = run("stablefit", tmp_path / "walk.txt", "--column", "2", "--increments", "--levwalk")
    assert done.returncode == 0, done.stderr
    expected = regularity.stablefit(np.diff(walk), levwalk=True)
    assert done.stdout.split() == ["alpha", "=", repr(expected.alpha), "beta", "=",
                                   repr(expected.beta), "mu", "=", repr(expected.mu), "sigma",
                                   "=", repr(expected.sigma)]
    # the increments column of levwalk's own CSV, whose last step has none
    assert run("levwalk", tmp_path / "w.csv", "-a", "1.6", "-b", "0.2", "--sigma", "2", "-n",
               "3000", "--seed", "5").returncode == 0
    done = run("stablefit", tmp_path / "w.csv", "--column", "3")
    assert done.returncode == 0, done.stderr
    assert f"alpha = {regularity.stablefit(increments).alpha!r}" in done.stdout
    np.save(tmp_path / "x.npy", increments)
    done = run("stablefit", tmp_path / "x.npy", "--quantile")
    assert repr(regularity.stablefit(increments, quantile=True).alpha) in done.stdout
    for args, words in [(["none.txt"], "no such file"),
                        (["walk.txt", "--column", "3"], "no column 3"),
                        (["short.txt"], "at least 20 values")]:
        (tmp_path / "short.txt").write_text("1\n2\n3\n")
        done = run("stablefit", *args, cwd=tmp_path)
        assert done.returncode == 1 and words in done.stderr, done.stderr


def test_a_missing_module_names_its_debian_package(tmp_path, grey, monkeypatch, capsys):
    np.save(tmp_path / "in.npy", grey)
    monkeypatch.setitem(sys.modules, "tifffile", None)  # import tifffile now fails
    assert cli.main(["rugmap", str(tmp_path / "in.npy"), str(tmp_path / "out.tif")]) == 1
    assert "Debian package python3-tifffile" in capsys.readouterr().err
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.npy"]
