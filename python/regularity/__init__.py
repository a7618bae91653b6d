"""Pointwise regularity of images and stable random walks, on the compiled
kernels of the regularity plug-ins for Octave and MATLAB.

Functions
    rugmap        regularity map of an image (exponent per pixel)
    rugmap_halo   pixels of context a map needs per side (for tiling)
    levwalk       random walk with stable-law increments, seedable
    stablefit     stable law fitted to a sample
    stabletail    tail index from two upper order statistics
    stablecov     covariation of two samples from their largest points
    frontiere     steepest fall-off of a wavelet transform around a position
    exponentprofile  Hoelder exponent at every position, from a wavelet transform
    MEASURES      the 21 measure names of rugmap, in the order of their ids

numpy in, numpy out: arguments of any real dtype and memory order are read
(float64 arrays in place, without a copy) and never written; results are new
float64 arrays. The kernels run without the GIL, so Python threads can call
them at once. The results are the same bits as the Octave plug-ins' for the
same inputs (and, for levwalk, the same seed).

regularity.tiled (imported on first use; needs dask) maps dask arrays,
larger than memory, chunk by chunk with the same result. The command line
is ``python3 -m regularity --help``.
"""

import numbers
import os
from collections import namedtuple

import numpy as np

from . import _kernels

__version__ = _kernels.__version__

MEASURES = tuple(_kernels.MEASURES)

__all__ = ["rugmap", "rugmap_halo", "levwalk", "stablefit", "stabletail", "stablecov",
           "frontiere", "exponentprofile", "MEASURES", "StableLaw", "LevwalkArgs"]

_INT32_MAX = 2**31 - 1

# A forked child (multiprocessing, Dask's process workers) draws walks of its
# own rather than its parent's next ones.
if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_kernels.reseed_stream)


def __getattr__(name):
    # regularity.tiled needs dask: imported only when asked for.
    if name == "tiled":
        import importlib
        return importlib.import_module(".tiled", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


# --- argument checks --------------------------------------------------------

def _array(func, name, value):
    """value as an ndarray of a real numeric dtype, not copied if it is one."""
    if isinstance(value, (str, bytes)) or value is None:
        raise TypeError(f"{func}: {name} must be a real numeric array, "
                        f"not {type(value).__name__}")
    try:
        a = np.asarray(value)
    except Exception as error:  # ragged lists and the like
        raise TypeError(f"{func}: {name} must be a real numeric array ({error})") from None
    if a.dtype.kind == "c":
        raise TypeError(f"{func}: {name} must be real, not complex ({a.dtype})")
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{func}: {name} must be a real numeric array, not of dtype {a.dtype}")
    return a


def _doubles(a, order="K"):
    """a as float64 addressed in whole elements: a itself when it already is."""
    if a.dtype == np.float64 and a.dtype.isnative and all(s % 8 == 0 for s in a.strides):
        if order == "K" or (order == "F" and a.flags.f_contiguous) or \
                (order == "C" and a.flags.c_contiguous):
            return a
    # "K" keeps the caller's layout (a Fortran-ordered image is not transposed).
    return np.array(a, dtype=np.float64, order=order)


def _vector(func, name, value):
    """A real vector (1-D, or 2-D with one side of 1) as contiguous float64."""
    a = _array(func, name, value)
    if a.ndim > 2 or (a.ndim == 2 and min(a.shape) > 1) or a.ndim == 0:
        raise ValueError(f"{func}: {name} must be a vector, not an array of shape {a.shape}")
    if a.size == 0:
        raise ValueError(f"{func}: {name} must not be empty")
    if a.size > _INT32_MAX:
        raise ValueError(f"{func}: {name} holds more than 2147483647 values")
    return _doubles(a.reshape(-1), "C")


def _finite_vector(func, name, value):
    a = _vector(func, name, value)
    if not np.isfinite(a).all():
        raise ValueError(f"{func}: {name} must not hold NaN or Inf")
    return a


def _integer(func, name, value, what):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{func}: {name} ({what}) must be an integer, "
                        f"not {type(value).__name__}")
    return int(value)


def _real(func, name, value):
    if isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "iuf":
        value = value[()]
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{func}: {name} must be a real number, not {type(value).__name__}")
    return float(value)


def _measure_id(func, name, value):
    if not isinstance(value, str):
        raise TypeError(f"{func}: {name} must be a measure name (a str), "
                        f"not {type(value).__name__}")
    try:
        return MEASURES.index(value)
    except ValueError:
        raise ValueError(f"{func}: {name} {value!r} is not a measure name; the names are "
                         + ", ".join(MEASURES)) from None


def _nres(func, value):
    nres = _integer(func, "nres", value, "the number of resolutions")
    if not 0 <= nres <= _INT32_MAX:
        raise ValueError(f"{func}: nres (the number of resolutions) must be between 0 and "
                         f"2147483647, not {nres}")
    return nres


def _threads(func, value):
    if value is None:
        return 0
    threads = _integer(func, "threads", value, "the number of threads")
    if threads < 1:
        raise ValueError(f"{func}: threads must be 1 or more (None: all cores), not {threads}")
    return min(threads, 1024)


# --- rugmap -----------------------------------------------------------------

def rugmap(image, measure="sum", nres=1, ref=None, ref_measure="sum", threads=None):
    """Pointwise regularity map of an image.

    For every pixel, the grain measure `measure` is evaluated on grains of
    radius k = 0, 1, ..., nres around the pixel, and the exponent is fitted
    by least squares on logarithmic scales.

    Plain mode (ref is None): the exponent is the slope of log(measure at
    radius k) against log(2k+1), the log of the grain side.
    Reference mode: `ref`, an image of the same shape, is measured on the
    same grains with `ref_measure`, and the exponent is the slope of
    log(measure) against log(reference measure).

    Parameters
    ----------
    image : 2-D array of any real dtype, any memory order and strides
        Read as float64, in place when it is float64; never written.
        Element [y, x] is pixel (y, x).
    measure : str
        One of MEASURES (below), default "sum".
    nres : int
        Largest radius, 0 ... 2147483647, default 1.
    ref : 2-D array of the shape of image, or None
    ref_measure : str
        Measure of ref, default "sum" (whatever `measure` is).
    threads : int or None
        Threads to compute on; None: all cores. The result does not depend
        on it.

    Returns
    -------
    float64 array of the image's shape.

    A pixel gets 0 where the measure is not above 1e-10 on the pixel alone
    (radius 0) or, in plain mode, on its largest grain, and so wherever its
    largest grain leaves the image (rugmap_halo pixels along every edge); in
    reference mode also where the reference measure hardly changes across
    the radii. With nres = 0 plain mode has nothing to fit against: NaN
    where the measure is positive. So "ecart", "riso", "aplat", "lognorm",
    "varlog" and "logpow", which are 0 (-2 for "aplat") on a single pixel,
    give a map of zeros for every image, in both modes. NaN and infinities
    in the image reach only the pixels whose grains hold them.

    Centred grains: the (2k+1) x (2k+1) square around the pixel.
      "sum"       mean of the values
      "var"       mean of the squared values (about zero)
      "ecart"     mean absolute deviation from the mean
      "min"       smallest value above 1e-7 (the top-left value if it is not)
      "max"       largest value
      "iso"       fraction of values within 2 of the mean
      "riso"      fraction of values within 2 standard deviations of the mean
      "asym"      mean of cubes over (mean of squares)^1.5
      "aplat"     mean of fourth powers over (mean of squares)^2, minus 3
      "contrast"  mean of squares over the squared mean
      "lognorm"   mean log of the positive values minus log of the mean
      "varlog"    variance of the logs of the positive values
      "rho"       arithmetic mean over geometric mean
      "pow"       mean of squares of the positive values over squared mean
      "logpow"    mean squared log minus squared mean log (positive values)
    Split grains: the 2(k+1) x 2(k+1) block whose centre is the pixel's
    top-left corner, cut into upper/lower and left/right halves.
      "frontmax"  largest ratio of the means of two opposite halves
      "frontmin"  smallest ratio of the means of two opposite halves
      "diffh"     |left - right| / (left + right) of the half means
      "diffv"     |upper - lower| / (upper + lower) of the half means
      "diffmin"   smaller of the two normalised differences
      "diffmax"   larger of the two normalised differences

    Choosing a measure
      "diffh", "diffv" and "diffmax" read the exponent h of an odd cusp, one
      that changes sign across it like sign(t)*abs(t)**h, lying between two
      pixel columns ("diffh"; two rows for "diffv"): at the pixel right of
      it (below it), whose split grains are centred on the cusp. The other
      measures do not. An even cusp abs(t)**h reads 0 there.
      In plain mode the half means grow as k+1 while the fit is against the
      side 2k+1, so these measures read about a(nres)*h - 0.02, with
      a(nres) = 0.705, 0.747, 0.787, 0.820 and 0.858 at nres 3, 5, 8, 12 and
      20. Reference mode against a ramp removes that factor: with ref
      1 + x + y and ref_measure the same measure they read h less 0.01 to
      0.04 at nres 3 to 20, and smooth regions read about 1 or more.
      A random field scatters pixel by pixel (interquartile range 0.35 to
      0.7 on fractional Brownian surfaces): read medians over regions.
      "iso" counts values within an absolute 2 of the mean, so its map
      depends on the image's units.

    Example
    -------
    >>> y, x = np.mgrid[0:128, 0:128].astype(float)
    >>> img = 10 + np.sign(x - 63.5) * np.abs((x - 63.5) / 64) ** 0.3
    >>> h = rugmap(img, "diffh", 5, ref=1 + x + y, ref_measure="diffh")
    >>> round(h[63, 64], 2)
    0.27
    """
    f = "rugmap"
    a = _array(f, "image", image)
    if a.ndim != 2:
        raise ValueError(f"{f}: image must be a 2-D array (one value per pixel), not of shape "
                         f"{a.shape}" + (": make it one channel first" if a.ndim == 3 else ""))
    if max(a.shape) > _INT32_MAX:
        raise ValueError(f"{f}: image has a side of more than 2147483647 pixels")
    measure_id = _measure_id(f, "measure", measure)
    radii = _nres(f, nres)
    n_threads = _threads(f, threads)
    a = _doubles(a)
    if ref is None:
        return _kernels.rugmap(a, None, measure_id, 0, radii, n_threads)
    r = _array(f, "ref", ref)
    if r.shape != a.shape:
        raise ValueError(f"{f}: ref must have the shape of image, {a.shape}, not {r.shape}")
    ref_id = _measure_id(f, "ref_measure", ref_measure)
    r = _doubles(r)
    if not _same_steps(a, r):
        # One pair of strides addresses both images: ref in the image's
        # order, or both copied where that is not enough.
        r = np.array(r, order="F" if a.flags.f_contiguous and not a.flags.c_contiguous else "C")
        if not _same_steps(a, r):
            a, r = np.array(a, order="C"), np.array(r, order="C")
    return _kernels.rugmap(a, r, measure_id, ref_id, radii, n_threads)


def _same_steps(a, b):
    """Whether one pair of strides walks both arrays (a side of 1 is never stepped)."""
    return all(n <= 1 or s == t for n, s, t in zip(a.shape, a.strides, b.strides))


def rugmap_halo(measure, nres, ref_measure=None):
    """Pixels of context, on each side, that a pixel's exponent depends on.

    nres for the centred grains, nres + 1 for the split grains ("frontmax"
    ... "diffmax"); in reference mode (ref_measure given) the larger of the
    two measures'. A map computed in pieces, each input window widened by
    the halo on every side and clipped to the image (never padded), then
    trimmed back, is the whole map bit for bit. Pixels within the halo of
    the image's edge are 0 in the map.
    """
    f = "rugmap_halo"
    measure_id = _measure_id(f, "measure", measure)
    radii = _nres(f, nres)
    ref_id = None if ref_measure is None else _measure_id(f, "ref_measure", ref_measure)
    return int(_kernels.rugmap_halo(measure_id, ref_id, radii))


# --- levwalk and the stable-law estimators ----------------------------------

def levwalk(alpha, beta, mu, sigma, n, seed=None, *, threads=None):
    """Random walk with independent stable-law increments.

    Draws n standard stable variates X_1 ... X_n with stability index alpha
    (0 < alpha <= 2) and skewness beta (-1 <= beta <= 1), and returns
    (walk, increments): the increments X_i*sigma + mu (n values) and the walk
    of their running sums from 0 (n + 1 values), as float64 arrays.

    The law of the increments (Chambers-Mallows-Stuck construction):
      alpha != 1: in the common S1 parameterisation, index alpha, skewness
        beta1 = tan(theta)/tan(pi*alpha/2) and scale
        sigma1 = cos(theta)**(1/alpha), theta = beta*(pi/2)*(1 - |1 - alpha|),
        then scaled by sigma and shifted by mu. So beta = 1 with alpha > 1 is
        skewed to the left.
      alpha = 1: S1(1, beta, 1, 0) before scaling; beta = 0 is the standard
        Cauchy law.
      alpha = 2: a normal law of mean mu and variance 2*sigma**2, whatever
        beta is.
    stablefit(increments, levwalk=True) reads these arguments back.

    Every call continues one random stream of the process, seeded the first
    time from the clock and the process id, so consecutive calls give
    different walks. With `seed` (an integer, -2**63 <= seed < 2**63) the
    stream is first seeded as the C library's srand48(seed) seeds its own:
    the same call gives the same walk on any machine and core count, the
    same bits as Octave's levwalk(alpha, beta, mu, sigma, n, seed). Only the
    low 32 bits of the seed count, as with srand48. Later calls without a
    seed continue from where the seeded one stopped. A forked child process
    starts a stream of its own.

    A call takes its 4n values of the stream under a lock and draws them
    without it, so calls from several threads never share values (which
    thread gets which values is then up to the threads' order). The
    variates are drawn on `threads` threads (None: all cores); the result
    does not depend on how many.

    Example
    -------
    >>> walk, dx = levwalk(1.5, 0, 0, 1, 1000, seed=42)
    """
    f = "levwalk"
    args = [_real(f, name, value) for name, value in
            (("alpha", alpha), ("beta", beta), ("mu", mu), ("sigma", sigma))]
    steps = _integer(f, "n", n, "the number of steps")
    if steps < 0:
        raise ValueError(f"{f}: n (the number of steps) must be 0 or more, not {steps}")
    if steps >= _INT32_MAX:
        raise ValueError(f"{f}: n (the number of steps) is too large: at most 2147483646")
    if seed is not None:
        seed = _integer(f, "seed", seed, "the seed")
        if not -2**63 <= seed < 2**63:
            raise ValueError(f"{f}: the seed must lie within the signed 64-bit range")
    return _kernels.levwalk(*args, steps, seed, _threads(f, threads))


StableLaw = namedtuple("StableLaw", "alpha beta sigma mu")
StableLaw.__doc__ = "A stable law in the S1 parameterisation (scipy's levy_stable default)."
LevwalkArgs = namedtuple("LevwalkArgs", "alpha beta mu sigma")
LevwalkArgs.__doc__ = "The arguments of levwalk(alpha, beta, mu, sigma, n) that simulate a law."

_FIT_MESSAGES = {
    "empty": "x must not be empty",
    "too_few": "x must hold at least 20 values",
    "not_finite": "x must not hold NaN or Inf",
    "no_spread": "x has no spread (its quartiles are equal)",
}


def stablefit(x, quantile=False, levwalk=False):
    """Fit a stable law to the sample x.

    x is a real vector of at least 20 finite values that is not constant.
    Returns StableLaw(alpha, beta, sigma, mu) in the common S1
    parameterisation (the one scipy's levy_stable uses by default), or,
    with levwalk=True, LevwalkArgs(alpha, beta, mu, sigma): the arguments
    that make levwalk simulate the fitted law, in levwalk's order.

    The start is McCulloch's (1986) quantile method (the 5, 25, 50, 75 and
    95 % quantiles read through tables computed from the law's distribution
    function); from there, Koutrouvelis's (1980) regression on the empirical
    characteristic function of the standardised sample, each regression
    weighted by the covariance of its points, repeated until the
    standardisation settles. quantile=True stops at the start.

    On seeded samples of 10,000 values the error of alpha is 0.010 to 0.019
    in RMS for alpha from 0.8 to 1.9, sigma within 2 %. Near alpha = 1 a
    skewed law's levwalk arguments are singular (levwalk's beta nears +-1).
    """
    f = "stablefit"
    a = _array(f, "x", x)
    if a.size == 0:
        raise ValueError(f"{f}: {_FIT_MESSAGES['empty']}")
    a = _vector(f, "x", a)
    result = _kernels.stablefit(a, bool(quantile), bool(levwalk))
    if result[0] != "ok":
        raise ValueError(f"{f}: " + _FIT_MESSAGES.get(result[0], "the fit failed"))
    return (LevwalkArgs if levwalk else StableLaw)(*result[1:])


def _order(func, k):
    order = _integer(func, "k", k, "the number of order statistics")
    if order < 1:
        raise ValueError(f"{func}: k must be 1 or more, not {order}")
    return order


def stabletail(x, k):
    """Stability index of a sample from two upper order statistics.

    ln 2 / ln(x_(k) / x_(2k)): the k-th largest value of x against its 2k-th
    largest. For a law whose tail falls as t**-alpha it reads alpha. x is a
    real vector without NaN or Inf and with at least 2k values, the 2k
    largest of them positive (pass abs(x) for a two-sided sample);
    1 <= k. x is read from a sorted copy, never changed.
    """
    f = "stabletail"
    a = _finite_vector(f, "x", x)
    order = _order(f, k)
    if 2 * order > a.size:
        raise ValueError(f"{f}: x must hold at least 2k values (k = {order}, {a.size} values)")
    alpha = _kernels.stabletail(a, order)
    if np.isnan(alpha):
        raise ValueError(f"{f}: the 2k largest values of x must be positive "
                         "(pass abs(x) for a two-sided sample)")
    return float(alpha)


def stablecov(x, y, k, p):
    """Covariation of x on y from the k points (x[i], y[i]) of largest modulus.

    Their angles, binned into 101 equal arcs, are weighted by
    cos(t) * sign(sin(t)) * abs(sin(t))**(p-1) at each arc's start, with
    the spectral measure scaled by the (k+1)-th largest modulus to the power
    p over n. For an alpha-stable vector with 1 <= alpha < 2 and p = alpha
    it reads C_alpha times the covariation [x, y]_alpha, with
    C_alpha = (1 - alpha)/(gamma(2 - alpha) cos(pi alpha/2)); the arc rule
    adds a bias of up to about ten per cent.

    x and y: real vectors of the same length without NaN or Inf;
    1 <= k < len(x); p a finite number, 1 or more.
    """
    f = "stablecov"
    xs = _finite_vector(f, "x", x)
    ys = _finite_vector(f, "y", y)
    if xs.size != ys.size:
        raise ValueError(f"{f}: x and y must have the same number of elements "
                         f"({xs.size} and {ys.size})")
    order = _order(f, k)
    if order >= xs.size:
        raise ValueError(f"{f}: x and y must hold more than k points (k = {order})")
    exponent = _real(f, "p", p)
    if not (np.isfinite(exponent) and exponent >= 1.0):
        raise ValueError(f"{f}: the exponent p must be a finite number, 1 or more")
    status, value = _kernels.stablecov(xs, ys, order, exponent)
    if status == "overflow":
        raise ValueError(f"{f}: x and y are too large: the modulus of a point overflows")
    if status == "origin":
        raise ValueError(f"{f}: x and y must hold at least k points away from the origin")
    return float(value)


# --- Frontiere --------------------------------------------------------------

def _transform(f, cwt, freq, need_sizes=False):
    """cwt and freq checked as a transform (one row per frequency, one column
    per position) and its frequencies; need_sizes: at least 2 rows and 1
    column."""
    c = _array(f, "cwt", cwt)
    if need_sizes and (c.ndim != 2 or c.shape[0] < 2 or c.shape[1] < 1):
        raise ValueError(f"{f}: cwt must be a 2-D array with at least 2 rows (frequencies) "
                         f"and 1 column (position), not of shape {c.shape}")
    if c.ndim != 2:
        raise ValueError(f"{f}: cwt must be a 2-D array (frequencies by positions), "
                         f"not of shape {c.shape}")
    if max(c.shape) > _INT32_MAX:
        raise ValueError(f"{f}: cwt has a side of more than 2147483647 values")
    fr = _vector(f, "freq", freq)
    if fr.size != c.shape[0]:
        raise ValueError(f"{f}: freq must hold one frequency per row of cwt "
                         f"({c.shape[0]} rows, {fr.size} frequencies)")
    return c, fr


def frontiere(cwt, freq, x, epsilon):
    """Steepest fall-off of a wavelet transform around one position.

    cwt is a real wavelet transform, one row per frequency and one column
    per position (read in place when it is a float64 array in Fortran
    order); freq the frequency of each row; x the position of interest and
    epsilon the half-width of the neighbourhood, both as fractions of the
    signal length. Returns (frontier, grid), two float64 arrays of 100:
    frontier[i] is the steepest fall-off of the normalised log-modulus over
    the neighbourhood for the exponent grid[i] = 2*i/100, or -1e64 where no
    position of the neighbourhood gives one. Zero or negative frequencies,
    zero coefficients and degenerate fits are not errors: they drop out.
    """
    f = "frontiere"
    c, fr = _transform(f, cwt, freq)
    position = _real(f, "x", x)
    half_width = _real(f, "epsilon", epsilon)
    return _kernels.frontiere(_doubles(c, "F"), fr, position, half_width)


def exponentprofile(cwt, freq, epsilon=None, interval=(0.0, 2.0), steps=16, search=1,
                    flag=False):
    """Hoelder exponent at every position of a signal, from the modulus of
    its continuous wavelet transform.

    cwt is real (the modulus), one row per frequency and one column per
    position (at least 2 rows and 1 column; read in place when a float64
    array in Fortran order); freq holds the frequency of each row in cycles
    per sample, 0 < freq <= 0.5. Returns a float64 array of one exponent per
    position (cwt.shape[1] values).

    epsilon   half-width of the neighbourhood as a fraction of the signal
              length N: floor(N*epsilon) positions on each side take part.
              None: 1.5/N, one neighbour on each side.
    interval  (low, high), the interval searched, default (0, 2).
    steps     halving steps, default 16: a position reads the middle of the
              last half, within (high - low)/2**(steps+1) of where the
              criterion changes sign.
    search    1: the exponent at which the steepest fall-off of frontiere
              around the position changes sign (the frontier crosses 0).
              2: the exponent g at which the largest slope, across the
              frequencies and over the neighbourhood, of
              log|cwt| + g*log(1 + d*freq) against the log of the scale,
              less 1/2 (plus g with flag), changes sign.
    flag      True: the exponent is added to the criterion before its sign
              is taken.

    Near a point of Hoelder exponent H the modulus of an analytic wavelet
    transform normalised by 1/sqrt(scale) grows like scale**(H + 1/2); the
    search reads H where the signal is rough, the top of the interval where
    it is smooth. Single positions scatter: read medians over stretches.
    """
    f = "exponentprofile"
    c, fr = _transform(f, cwt, freq, need_sizes=True)
    if not np.all((fr > 0) & (fr <= 0.5)):
        raise ValueError(f"{f}: freq must be in cycles per sample, above 0 and at most 0.5")
    if epsilon is None:
        half_width = 1.5 / c.shape[1]
    else:
        half_width = _real(f, "epsilon", epsilon)
        if not (np.isfinite(half_width) and half_width >= 0):
            raise ValueError(f"{f}: epsilon must be a finite number, 0 or more")
    bounds = _array(f, "interval", interval)
    if bounds.shape != (2,):
        raise ValueError(f"{f}: interval must be a pair (low, high), not of shape {bounds.shape}")
    low, high = (float(b) for b in bounds)
    if not (low < high and np.isfinite(high - low)):
        raise ValueError(f"{f}: the interval (low, high) must be finite with low < high")
    halvings = _integer(f, "steps", steps, "the number of halving steps")
    if not 0 <= halvings <= _INT32_MAX:
        raise ValueError(f"{f}: steps must be 0 or more (at most 2147483647), not {halvings}")
    if isinstance(search, bool) or search not in (1, 2):
        raise ValueError(f"{f}: search must be 1 or 2, not {search!r}")
    if not isinstance(flag, (bool, np.bool_)) and flag not in (0, 1):
        raise ValueError(f"{f}: flag must be True or False (or 0 or 1), not {flag!r}")
    return _kernels.exponentprofile(_doubles(c, "F"), fr, half_width, low, high, halvings,
                                    int(search), bool(flag))
