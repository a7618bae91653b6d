"""The Python package side by side, in rounds, in one run:

- rugmap on one 2048x2048 image at nres 10 and 30 for "sum" and "max":
  regularity.rugmap against the Octave plug-in (timed inside Octave, one
  octave-cli per round) and against an OpenCV pipeline of the same fit
  (cv2.boxFilter or cv2.dilate per radius, cv2.log, cv2.scaleAdd);
- levwalk(1.5, 0.5, 0, 1, 1e7) from Python against the plain single-threaded
  C++ loop of the formula (build/levwalk_plain_loop).

Prints median times and the ratios. Run by bench/python_bench.sh, which sets
PYTHONPATH to the build's python folder.
Usage: python_bench.py BUILD [--rounds R] [--side S]
"""

import argparse
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np

import regularity


def opencv_map(cv2, image, measure, nres):
    """The plain-mode fit of rugmap with OpenCV's filters: the slope of
    log(measure) against log(2k+1), accumulated radius by radius. Borders
    are OpenCV's (reflected), where rugmap writes 0."""
    sides = np.log(2.0 * np.arange(nres + 1) + 1)
    weights = sides - sides.mean()
    acc = np.zeros_like(image)
    logs = np.empty_like(image)
    for k, weight in enumerate(weights):
        size = (2 * k + 1, 2 * k + 1)
        if measure == "sum":
            grain = cv2.boxFilter(image, -1, size, normalize=True)
        else:
            grain = cv2.dilate(image, cv2.getStructuringElement(cv2.MORPH_RECT, size))
        cv2.log(grain, logs)
        acc = cv2.scaleAdd(logs, float(weight), acc)
    return acc / float(weights @ weights)


def octave_seconds(build, raw, side, measure, nres):
    code = (f"addpath('{build}/octave'); fid = fopen('{raw}'); "
            f"img = fread(fid, [{side} {side}], 'double'); fclose(fid); "
            f"rugmap(img(1:64, 1:64), '{measure}', 2); "
            f"tic; m = rugmap(img, '{measure}', {nres}); t = toc; printf('%.9g\\n', t);")
    done = subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", code],
                          capture_output=True, text=True, check=True)
    return float(done.stdout.split()[-1])


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def rugmap_table(build, rounds, side):
    import cv2
    image = np.random.default_rng(2026).random((side, side)) + 0.5
    print(f"rugmap on {side}x{side}, median of {rounds} rounds (seconds); "
          f"regularity.rugmap on all cores, OpenCV {cv2.__version__} with "
          f"{cv2.getNumThreads()} threads")
    print(f"{'measure':8s} {'nres':>4s} {'Python':>8s} {'Octave':>8s} {'OpenCV':>8s} "
          f"{'Oct/Py':>7s} {'CV/Py':>7s}  interior |CV - Py|")
    with tempfile.TemporaryDirectory() as work:
        raw = Path(work) / "image.raw"
        image.T.tofile(raw)  # column-major for Octave
        for measure in ("sum", "max"):
            for nres in (10, 30):
                times = {"py": [], "oct": [], "cv": []}
                for _ in range(rounds):
                    times["py"].append(seconds(lambda: regularity.rugmap(image, measure, nres)))
                    times["cv"].append(seconds(lambda: opencv_map(cv2, image, measure, nres)))
                    times["oct"].append(octave_seconds(build, raw, side, measure, nres))
                mine = regularity.rugmap(image, measure, nres)
                theirs = opencv_map(cv2, image, measure, nres)
                inner = (slice(nres, side - nres),) * 2
                gap = np.max(np.abs(mine[inner] - theirs[inner]))
                py, oc, cv = (statistics.median(times[k]) for k in ("py", "oct", "cv"))
                print(f"{measure:8s} {nres:4d} {py:8.3f} {oc:8.3f} {cv:8.3f} "
                      f"{oc / py:7.2f} {cv / py:7.2f}  {gap:.1e}")


def levwalk_table(build, rounds, n=10_000_000):
    loop = Path(build) / "levwalk_plain_loop"
    py, plain = [], []
    regularity.levwalk(1.5, 0.5, 0, 1, 1000)
    for _ in range(rounds):
        py.append(seconds(lambda: regularity.levwalk(1.5, 0.5, 0, 1, n)))
        out = subprocess.run([str(loop), str(n), "1"], capture_output=True, text=True,
                             check=True).stdout
        plain.append(float(out.split(" in ")[1].split(" s")[0]))
    p, q = statistics.median(py), statistics.median(plain)
    print(f"\nlevwalk(1.5, 0.5, 0, 1, 1e7), median of {rounds} rounds")
    print(f"  Python, all cores            {p:.3f} s  {n / p:.3g} variates/s")
    print(f"  plain single-threaded loop   {q:.3f} s  {n / q:.3g} variates/s")
    print(f"  ratio loop time / Python     {q / p:.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--side", type=int, default=2048)
    args = parser.parse_args()
    rugmap_table(args.build, args.rounds, args.side)
    levwalk_table(args.build, args.rounds)


if __name__ == "__main__":
    main()
