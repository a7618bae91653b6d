"""The regularity map as a numpy + scipy.ndimage user would write it: one
filter per radius, then the plain-mode log-log fit accumulated radius by
radius. Usage: rugmap_compare.py FILE WIDTH HEIGHT MEASURE NRES
Prints the seconds of one map and a checksum; "n/a" for a measure it has
no pipeline for."""
import sys
import time

import numpy as np
from scipy import ndimage


def planes(img, measure, nres):
    """Yields (k, plane k) where plane k is valid on the pixels whose grain of
    radius k fits; the fit only reads the pixels valid at radius nres."""
    h, w = img.shape
    if measure in ("sum", "var"):
        src = img if measure == "sum" else img * img
        for k in range(nres + 1):
            yield k, ndimage.uniform_filter(src, 2 * k + 1, mode="constant")
    elif measure == "max":
        for k in range(nres + 1):
            yield k, ndimage.maximum_filter(img, 2 * k + 1, mode="constant")
    elif measure == "ecart":
        for k in range(nres + 1):
            s = 2 * k + 1
            mean = ndimage.uniform_filter(img, s, mode="constant")
            acc = np.zeros_like(img)
            for dy in range(-k, k + 1):
                for dx in range(-k, k + 1):
                    acc += np.abs(np.roll(img, (-dy, -dx), axis=(0, 1)) - mean)
            yield k, acc / (s * s)
    elif measure == "frontmax":
        for k in range(nres + 1):
            r = k + 1
            # block[s, x]: sum of the r x r block whose top-left pixel is (s, x)
            block = ndimage.uniform_filter(img, r, mode="constant") * (r * r)
            block = np.roll(block, (-(r // 2), -(r // 2)), axis=(0, 1))
            n = 2.0 * r * r
            tl = np.roll(block, (r, r), axis=(0, 1))
            tr = np.roll(block, r, axis=0)
            bl = np.roll(block, r, axis=1)
            up, down = (tl + tr) / n, (bl + block) / n
            left, right = (tl + bl) / n, (tr + block) / n
            yield k, np.maximum(np.maximum(up / down, down / up),
                                np.maximum(left / right, right / left))
    else:
        raise KeyError(measure)


def rugmap(img, measure, nres):
    h, w = img.shape
    m = nres + 1 if measure == "frontmax" else nres
    inner = (slice(m, h - m), slice(m, w - m))
    x = np.log(2.0 * np.arange(nres + 1) + 1.0)
    a = x - x.mean()
    vx = (a * a).mean()
    sw = None
    with np.errstate(all="ignore"):
        for k, p in planes(img, measure, nres):
            p = p[inner]
            if k == 0:
                first = p.copy()
                sw = a[k] * np.log(p)
            else:
                sw += a[k] * np.log(p)
        out = np.zeros_like(img)
        ok = (first > 1e-10) & (p > 1e-10)
        out[inner] = np.where(ok, sw / (nres + 1) / vx, 0.0)
    return out


def main():
    path, width, height, measure, nres = sys.argv[1:6]
    width, height, nres = int(width), int(height), int(nres)
    img = np.fromfile(path, dtype=np.float64).reshape(height, width)
    try:
        start = time.perf_counter()
        out = rugmap(img, measure, nres)
        seconds = time.perf_counter() - start
    except KeyError:
        print("n/a")
        return
    print("%.6f %.10g" % (seconds, out[np.isfinite(out)].sum()))


if __name__ == "__main__":
    main()
