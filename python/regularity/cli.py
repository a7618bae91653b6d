"""The command line: python3 -m regularity {rugmap, levwalk, stablefit} ...

Every output is written to a temporary name in its own folder and renamed
when complete, so a failure never leaves a half-written file behind.
"""

import argparse
import os
import shutil
import sys
import tempfile
from pathlib import Path

import numpy as np

import regularity

PROG = "python3 -m regularity"
IMAGE_READ = (".npy", ".tif", ".tiff", ".png", ".zarr")
IMAGE_WRITE = (".npy", ".tif", ".tiff", ".zarr")
# Where the optional modules come from.
DEBIAN_PACKAGES = {"dask": "python3-dask", "distributed": "python3-distributed",
                   "zarr": "python3-zarr", "tifffile": "python3-tifffile", "PIL": "python3-pil",
                   "matplotlib": "python3-matplotlib", "tqdm": "python3-tqdm"}
# Above this many pixel-radii an in-memory map shows a progress bar.
PROGRESS_WORK = 50_000_000


class Failure(Exception):
    """A problem the user can fix, told in one sentence."""


# --- files --------------------------------------------------------------------

def _suffix(path):
    return Path(str(path).rstrip("/")).suffix.lower()


def _colour_advice(path, shape):
    return (f"{path} is a colour image ({' x '.join(map(str, shape))}); rugmap maps one "
            "channel. Convert it to grey first, for example:\n"
            f"  python3 -c \"from PIL import Image; Image.open('{path}').convert('L')"
            ".save('grey.png')\"\n"
            "or keep one channel of an array with numpy (image[..., 0]).")


def _check_image_shape(path, shape):
    if len(shape) == 3 and shape[-1] in (3, 4):
        raise Failure(_colour_advice(path, shape))
    if len(shape) == 3 and shape[0] in (3, 4):
        raise Failure(_colour_advice(path, shape) + " (its channels come first)")
    if len(shape) != 2:
        raise Failure(f"{path} holds an array of shape {tuple(shape)}; rugmap maps a 2-D "
                      "image (one value per pixel)")


def read_image(path, lazy_chunks=None):
    """A 2-D image from a TIFF, PNG, NPY or zarr file: a numpy array (NPY
    memory-mapped); with lazy_chunks a zarr store is left on disk (a zarr array)
    for regularity.tiled to read window by window."""
    path = Path(path)
    if not path.exists():
        raise Failure(f"{path}: no such file")
    suffix = _suffix(path)
    if suffix not in IMAGE_READ:
        raise Failure(f"{path}: cannot read {suffix or 'files without a suffix'}; give a "
                      "TIFF (.tif, .tiff), PNG (.png), NPY (.npy) or zarr (.zarr) image")
    try:
        if suffix == ".npy":
            image = np.load(path, mmap_mode="r", allow_pickle=False)
        elif suffix in (".tif", ".tiff"):
            import tifffile
            image = tifffile.imread(path)
        elif suffix == ".png":
            from PIL import Image
            with Image.open(path) as picture:
                if picture.mode not in ("1", "L", "I", "I;16", "I;16B", "I;16L", "F"):
                    raise Failure(_colour_advice(path, (picture.height, picture.width,
                                                        len(picture.getbands()))))
                image = np.asarray(picture)
        else:
            import zarr
            image = zarr.open(str(path), mode="r")
            if not hasattr(image, "dtype"):
                raise Failure(f"{path} is a zarr group, not an array: give the array's "
                              f"folder inside it ({', '.join(image.array_keys())})")
    except (Failure, ImportError):
        raise
    except Exception as error:
        raise Failure(f"{path}: cannot read it as {suffix[1:].upper()} ({error})") from None
    _check_image_shape(path, image.shape)
    if image.dtype.kind == "c" or image.dtype.kind not in "iufb":
        raise Failure(f"{path}: holds {image.dtype} values; rugmap maps real numbers")
    if image.dtype.kind == "b":
        image = np.asarray(image, dtype=np.uint8)
    if lazy_chunks:
        return image
    return np.asarray(image[...]) if suffix == ".zarr" else image


def _temporary_beside(path, suffix=""):
    """A fresh name in the folder of path, for a file or folder written whole."""
    folder = Path(path).resolve().parent
    if not folder.is_dir():
        raise Failure(f"{path}: the folder {folder} does not exist")
    handle, name = tempfile.mkstemp(prefix=f".{Path(path).name}.", suffix=".part" + suffix,
                                    dir=folder)
    os.close(handle)
    return Path(name)


def _commit(temporary, path):
    os.replace(temporary, path)


def _discard(temporary):
    if temporary.is_dir():
        shutil.rmtree(temporary, ignore_errors=True)
    else:
        temporary.unlink(missing_ok=True)


def _check_output(path, allowed, what):
    suffix = _suffix(path)
    if suffix not in allowed:
        raise Failure(f"{path}: cannot write {suffix or 'files without a suffix'}; "
                      f"name the {what} with one of " + ", ".join(allowed))
    if suffix == ".zarr" and Path(path).exists():
        raise Failure(f"{path} exists: remove it first or name another zarr store")
    if not Path(path).resolve().parent.is_dir():
        raise Failure(f"{path}: the folder {Path(path).resolve().parent} does not exist")


def write_array(path, result, progress=False):
    """Writes a numpy or dask array to NPY, TIFF or zarr, whole or not at all."""
    suffix = _suffix(path)
    temporary = _temporary_beside(path, suffix)
    try:
        if suffix == ".zarr":
            temporary.unlink()
            if hasattr(result, "dask"):
                with _dask_progress(progress):
                    result.to_zarr(str(temporary))
            else:
                import zarr
                store = zarr.open(str(temporary), mode="w", shape=result.shape,
                                  dtype=result.dtype, chunks=(min(1024, result.shape[0] or 1),
                                                              min(1024, result.shape[1] or 1)))
                store[...] = result
        else:
            if hasattr(result, "dask"):
                with _dask_progress(progress):
                    result = result.compute()
            if suffix == ".npy":
                with open(temporary, "wb") as out:
                    np.save(out, result)
            else:
                import tifffile
                tifffile.imwrite(temporary, result)
        _commit(temporary, path)
    except BaseException:
        _discard(temporary)
        raise


def _dask_progress(shown):
    if shown:
        from dask.diagnostics import ProgressBar
        return ProgressBar(out=sys.stderr)
    import contextlib
    return contextlib.nullcontext()


def _save_figure(figure, path):
    temporary = _temporary_beside(path, ".png")
    try:
        figure.savefig(temporary, format="png", dpi=110, bbox_inches="tight")
        _commit(temporary, path)
    except BaseException:
        _discard(temporary)
        raise


def _pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


# --- rugmap -----------------------------------------------------------------

def _banded_rugmap(image, measure, nres, ref, ref_measure, threads):
    """The map of an in-memory image, band of rows by band of rows (each with
    its halo, so the same bits as one call) under a progress bar."""
    from tqdm import tqdm
    height = image.shape[0]
    halo = regularity.rugmap_halo(measure, nres, ref_measure if ref is not None else None)
    band = max(256, 8 * halo)
    result = np.empty(image.shape, dtype=np.float64)
    with tqdm(total=height, unit="row", desc="rugmap", file=sys.stderr, disable=None) as bar:
        for top in range(0, height, band):
            bottom = min(height, top + band)
            lo, hi = max(0, top - halo), min(height, bottom + halo)
            part = regularity.rugmap(image[lo:hi], measure, nres,
                                     ref=None if ref is None else ref[lo:hi],
                                     ref_measure=ref_measure, threads=threads)
            result[top:bottom] = part[top - lo:top - lo + bottom - top]
            bar.update(bottom - top)
    return result


def _map_picture(result, path, title):
    plt = _pyplot()
    step = max(1, -(-max(result.shape) // 2000))  # at most about 2000 pixels a side
    shown = np.asarray(result[::step, ::step], dtype=np.float64)
    finite = shown[np.isfinite(shown)]
    low, high = (np.percentile(finite, [1, 99]) if finite.size else (0.0, 1.0))
    if not high > low:
        low, high = low - 0.5, high + 0.5
    height, width = shown.shape
    figure, axes = plt.subplots(figsize=(7, 7 * height / max(width, 1) + 0.8))
    picture = axes.imshow(shown, cmap="viridis", vmin=low, vmax=high, interpolation="nearest")
    axes.set_title(title)
    axes.set_axis_off()
    figure.colorbar(picture, ax=axes, label="exponent (1st to 99th percentile)")
    _save_figure(figure, path)
    plt.close(figure)


def run_rugmap(args):
    if args.measure not in regularity.MEASURES:
        raise Failure(f"--measure {args.measure!r} is not a measure name; the names are "
                      + ", ".join(regularity.MEASURES))
    if args.ref_measure not in regularity.MEASURES:
        raise Failure(f"--ref-measure {args.ref_measure!r} is not a measure name; the names "
                      "are " + ", ".join(regularity.MEASURES))
    if args.nres < 0:
        raise Failure(f"--nres must be 0 or more, not {args.nres}")
    if args.chunks is not None and args.chunks < 1:
        raise Failure(f"--chunks must be a number of pixels, 1 or more, not {args.chunks}")
    _check_output(args.output, IMAGE_WRITE, "map")
    if args.png:
        _check_output(args.png, (".png",), "picture")

    image = read_image(args.input, args.chunks)
    ref = read_image(args.ref, args.chunks) if args.ref else None
    if ref is not None and ref.shape != image.shape:
        raise Failure(f"{args.ref} is {ref.shape[0]} x {ref.shape[1]} pixels and {args.input} "
                      f"{image.shape[0]} x {image.shape[1]}: a reference image must have "
                      "the image's size")
    title = f"rugmap {Path(args.input).name}: {args.measure}, nres {args.nres}"
    if ref is not None:
        title += f", against {Path(args.ref).name} ({args.ref_measure})"

    if args.chunks:
        from . import tiled
        result = tiled.rugmap(image, measure=args.measure, nres=args.nres, ref=ref,
                              ref_measure=args.ref_measure, chunks=args.chunks)
        write_array(args.output, result, progress=not args.quiet)
        if args.png:
            _map_picture(_read_back(args.output), args.png, title)
        return 0

    work = image.size * (args.nres + 1)
    if work > PROGRESS_WORK and not args.quiet and image.shape[0] > 512:
        result = _banded_rugmap(image, args.measure, args.nres, ref, args.ref_measure,
                                args.threads)
    else:
        result = regularity.rugmap(image, args.measure, args.nres, ref=ref,
                                   ref_measure=args.ref_measure, threads=args.threads)
    write_array(args.output, result)
    if args.png:
        _map_picture(result, args.png, title)
    return 0


def _read_back(path):
    """A written map again, lazily where it may be large (for its picture)."""
    if _suffix(path) == ".zarr":
        import zarr
        return zarr.open(str(path), mode="r")
    return read_image(path)


# --- levwalk ----------------------------------------------------------------

def run_levwalk(args):
    _check_output(args.output, (".npy", ".csv"), "walk")
    if args.png:
        _check_output(args.png, (".png",), "picture")
    walk, increments = regularity.levwalk(args.alpha, args.beta, args.mu, args.sigma,
                                          args.steps, seed=args.seed)
    temporary = _temporary_beside(args.output)
    try:
        if _suffix(args.output) == ".npy":
            with open(temporary, "wb") as out:
                np.save(out, walk)
        else:
            # 17 significant digits read back as the same doubles.
            with open(temporary, "w") as out:
                out.write("step,walk,increment\n")
                np.savetxt(out, np.column_stack([np.arange(increments.size), walk[:-1],
                                                 increments]), fmt="%d,%.17g,%.17g")
                out.write(f"{increments.size},{walk[-1]:.17g},\n")
        _commit(temporary, args.output)
    except BaseException:
        _discard(temporary)
        raise
    if args.png:
        plt = _pyplot()
        figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4))
        step = max(1, walk.size // 200000)
        left.plot(np.arange(0, walk.size, step), walk[::step], linewidth=0.6)
        left.set_xlabel("step")
        left.set_ylabel("walk")
        left.set_title(f"levwalk alpha {args.alpha:g}, beta {args.beta:g}")
        finite = increments[np.isfinite(increments)]
        if finite.size:
            low, high = np.percentile(finite, [0.5, 99.5])
            right.hist(np.clip(finite, low, high), bins=100, log=True)
        right.set_xlabel("increment (0.5 to 99.5 % range; the ends gather the tails)")
        right.set_ylabel("count")
        _save_figure(figure, args.png)
        plt.close(figure)
    return 0


# --- stablefit --------------------------------------------------------------

def read_column(path, column):
    """One column of numbers (numbered from 1) of a text or NPY file."""
    path = Path(path)
    if not path.is_file():
        raise Failure(f"{path}: no such file")
    if _suffix(path) == ".npy":
        try:
            data = np.load(path, allow_pickle=False)
        except Exception as error:
            raise Failure(f"{path}: cannot read it as NPY ({error})") from None
        if data.ndim == 1 and column == 1:
            return data
        if data.ndim != 2 or not 1 <= column <= data.shape[1]:
            raise Failure(f"{path} holds an array of shape {data.shape}: no column {column}")
        return data[:, column - 1]
    values = []
    try:
        with open(path, encoding="utf-8", errors="strict") as lines:
            for number, line in enumerate(lines, 1):
                text = line.split("#", 1)[0].strip()
                if not text:
                    continue
                if "," in text or ";" in text:
                    fields = [f.strip() for f in text.replace(";", ",").split(",")]
                else:
                    fields = text.split()
                if column > len(fields):
                    raise Failure(f"{path}, line {number}: no column {column} "
                                  f"(the line has {len(fields)})")
                if not fields[column - 1]:
                    continue  # an empty field: no value on this line (a walk's last step)
                try:
                    values.append(float(fields[column - 1]))
                except ValueError:
                    if values:
                        raise Failure(f"{path}, line {number}: {fields[column - 1]!r} is not "
                                      "a number") from None
                    # a header line before the numbers
    except UnicodeDecodeError:
        raise Failure(f"{path}: not a text file; give numbers one a line (or in columns), "
                      "or an NPY file") from None
    return np.array(values)


def run_stablefit(args):
    if args.column < 1:
        raise Failure(f"--column counts from 1, not {args.column}")
    x = read_column(args.input, args.column)
    if args.increments:
        x = np.diff(x)
    law = regularity.stablefit(x, quantile=args.quantile, levwalk=args.levwalk)
    for name, value in law._asdict().items():
        print(f"{name:5s} = {value!r}")
    return 0


# --- the parser -------------------------------------------------------------

def parser():
    top = argparse.ArgumentParser(
        prog=PROG,
        description="Regularity maps of images, stable random walks and stable-law fits, "
                    "on the same compiled kernels as the Octave and MATLAB plug-ins.",
        epilog=f"Run '{PROG} COMMAND --help' for one command's options. Examples:\n"
               f"  {PROG} rugmap photo.png map.tif --measure max --nres 10 --png map.png\n"
               f"  {PROG} rugmap big.zarr map.zarr --chunks 1024\n"
               f"  {PROG} levwalk walk.csv --alpha 1.5 -n 10000 --seed 42 --png walk.png\n"
               f"  {PROG} stablefit walk.csv --column 3",
        formatter_class=argparse.RawDescriptionHelpFormatter)
    top.add_argument("--version", action="version", version=f"%(prog)s {regularity.__version__}")
    commands = top.add_subparsers(dest="command", metavar="COMMAND", required=True)

    guide = "\n".join(f"  {line}" for line in (
        "sum, var, ecart, min, max, iso, riso, asym, aplat, contrast, lognorm,",
        "varlog, rho, pow, logpow (centred grains); frontmax, frontmin, diffh,",
        "diffv, diffmin, diffmax (grains split in halves). 'python3 -c \"import",
        "regularity; help(regularity.rugmap)\"' says what each one measures."))
    r = commands.add_parser(
        "rugmap", help="map the pointwise regularity of an image",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="For every pixel, a grain measure is taken on squares of radius 0 ... "
                    "NRES around it, and the slope of its logarithm against the log of the "
                    "square's side (or, with --ref, against the log of the reference "
                    "image's measure) is the pixel's exponent. The map has the image's "
                    "size; pixels within NRES (NRES+1 for split grains) of the edge are 0.",
        epilog="Measures:\n" + guide + "\n\nInputs: TIFF, PNG (grey), NPY or zarr, one value "
               "per pixel. Outputs: .tif/.tiff, .npy or .zarr (float64).\nColour images: "
               "convert to grey first (the error says how).")
    r.add_argument("input", metavar="IN", help="image: .tif, .tiff, .png, .npy or .zarr")
    r.add_argument("output", metavar="OUT", help="map to write: .tif, .tiff, .npy or .zarr")
    r.add_argument("--measure", "-m", default="sum", metavar="M",
                   help="grain measure (default sum; list below)")
    r.add_argument("--nres", "-n", type=int, default=1, metavar="N",
                   help="largest radius of the grains (default 1; 5 to 30 is usual)")
    r.add_argument("--ref", metavar="REF", help="reference image of the same size")
    r.add_argument("--ref-measure", default="sum", metavar="M",
                   help="measure of the reference image (default sum)")
    r.add_argument("--chunks", type=int, metavar="SIDE",
                   help="map in square chunks of SIDE pixels with Dask (for images larger "
                        "than memory, e.g. zarr in and out); same result")
    r.add_argument("--png", metavar="PICTURE", help="also draw the map with a colour bar")
    r.add_argument("--threads", type=int, metavar="T", help="threads (default: all cores)")
    r.add_argument("--quiet", "-q", action="store_true", help="no progress bar")
    r.set_defaults(run=run_rugmap)

    w = commands.add_parser(
        "levwalk", help="simulate a random walk with stable-law increments",
        description="Draws N stable increments X*sigma + mu (index alpha, skewness beta) and "
                    "writes the walk of their running sums from 0: NPY holds the walk "
                    "(N+1 values), CSV the columns step, walk and increment.")
    w.add_argument("output", metavar="OUT", help="walk to write: .npy or .csv")
    w.add_argument("--alpha", "-a", type=float, required=True,
                   help="stability index, 0 < alpha <= 2 (2: normal law)")
    w.add_argument("--beta", "-b", type=float, default=0.0, help="skewness, -1 ... 1 (default 0)")
    w.add_argument("--mu", type=float, default=0.0, help="shift of each increment (default 0)")
    w.add_argument("--sigma", type=float, default=1.0, help="scale of each increment (default 1)")
    w.add_argument("--steps", "-n", type=int, required=True, metavar="N", help="number of steps")
    w.add_argument("--seed", type=int, help="seed, for the same walk at every run")
    w.add_argument("--png", metavar="PICTURE", help="also draw the walk and its increments")
    w.set_defaults(run=run_levwalk)

    f = commands.add_parser(
        "stablefit", help="fit a stable law to a column of numbers",
        description="Fits a stable law (S1 parameters alpha, beta, sigma, mu) to a sample of "
                    "at least 20 numbers: one column of a text file (blank, comma or "
                    "semicolon separated; a header line, empty fields and # comments are "
                    "skipped) or of an NPY array.")
    f.add_argument("input", metavar="FILE", help="text file or .npy")
    f.add_argument("--column", "-c", type=int, default=1, help="column to fit, from 1 (default 1)")
    f.add_argument("--increments", action="store_true",
                   help="fit the differences of consecutive values (for a walk)")
    f.add_argument("--quantile", action="store_true", help="the quantile method alone")
    f.add_argument("--levwalk", action="store_true",
                   help="print the levwalk arguments (alpha, beta, mu, sigma) of the law")
    f.set_defaults(run=run_stablefit)
    return top


def main(argv=None):
    args = parser().parse_args(argv)
    try:
        return args.run(args)
    except Failure as error:
        print(f"{PROG} {args.command}: error: {error}", file=sys.stderr)
    except (TypeError, ValueError) as error:
        print(f"{PROG} {args.command}: error: {error}", file=sys.stderr)
    except ImportError as error:
        module = (error.name or "").split(".")[0]
        package = DEBIAN_PACKAGES.get(module, f"python3-{module}")
        print(f"{PROG} {args.command}: error: this needs the Python module {error.name} "
              f"(Debian package {package})", file=sys.stderr)
    except MemoryError:
        print(f"{PROG} {args.command}: error: not enough memory; try --chunks", file=sys.stderr)
    except KeyboardInterrupt:
        print(f"{PROG} {args.command}: interrupted", file=sys.stderr)
        return 130
    return 1
