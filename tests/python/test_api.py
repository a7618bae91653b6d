"""The package's functions: layouts, threads, the stream, and refusals."""

import threading
import time

import numpy as np
import pytest

import regularity


@pytest.fixture(scope="module")
def image():
    return np.random.default_rng(3).random((61, 47)) + 0.5


# --- rugmap ---------------------------------------------------------------

def layouts(a):
    """The same pixels in other memory layouts and dtypes."""
    wide = np.zeros((a.shape[0] * 2, a.shape[1] * 3))
    wide[::2, ::3] = a
    flipped = np.ascontiguousarray(a[::-1, ::-1])[::-1, ::-1]
    big_endian = a.astype(">f8")
    return {"fortran": np.asfortranarray(a), "strided": wide[::2, ::3],
            "negative strides": flipped, "transposed view": np.ascontiguousarray(a.T).T,
            "big-endian": big_endian, "list": a.tolist()}


@pytest.mark.parametrize("measure,ref_measure", [("sum", None), ("max", None),
                                                 ("diffh", None), ("var", "frontmax")])
def test_rugmap_does_not_depend_on_layout_or_threads(image, measure, ref_measure):
    ref = image[::-1] * 2 if ref_measure else None
    kwargs = dict(ref=ref, ref_measure=ref_measure or "sum")
    expected = regularity.rugmap(image, measure, 3, **kwargs)
    assert expected.dtype == np.float64 and expected.shape == image.shape
    assert expected.flags.c_contiguous and np.any(expected != 0)
    for name, other in layouts(image).items():
        got = regularity.rugmap(other, measure, 3, **kwargs)
        assert got.tobytes() == expected.tobytes(), name
        if ref is not None:  # the reference in another layout than the image
            got = regularity.rugmap(image, measure, 3, ref=np.asfortranarray(ref),
                                    ref_measure=ref_measure)
            assert got.tobytes() == expected.tobytes()
    for threads in (1, 2, 7):
        got = regularity.rugmap(image, measure, 3, threads=threads, **kwargs)
        assert got.tobytes() == expected.tobytes(), threads


def test_rugmap_reads_other_dtypes_as_their_doubles():
    pixels = (np.arange(20 * 30).reshape(20, 30) * 37 % 251).astype(np.uint8)
    for dtype in (np.uint8, np.int16, np.int64, np.float32, np.float16):
        a = pixels.astype(dtype)
        assert (regularity.rugmap(a, "max", 2).tobytes()
                == regularity.rugmap(a.astype(np.float64), "max", 2).tobytes()), dtype


def test_rugmap_known_values():
    # nine values summing to 27 around a centre of 1: ln 3 / ln 3
    img = np.array([[4, 3, 3], [4, 1, 3], [3, 3, 3]])
    assert regularity.rugmap(img).tolist() == [[0, 0, 0], [0, 1, 0], [0, 0, 0]]
    # the two-radius slope, computed here
    a = np.random.default_rng(7).random((4, 6)) + 0.5
    m = regularity.rugmap(a, "sum", 1)
    means = sum(a[i:i + 2, j:j + 4] for i in range(3) for j in range(3)) / 9
    np.testing.assert_allclose(m[1:3, 1:5], (np.log(means) - np.log(a[1:3, 1:5])) / np.log(3),
                               rtol=0, atol=1e-13)
    assert not m[[0, 3]].any() and not m[:, [0, 5]].any()


def test_rugmap_leaves_its_arguments_alone(image):
    a = image.copy()
    a.flags.writeable = False  # read-only arrays are read in place
    ref = np.asfortranarray(image * 3)
    keep = ref.copy()
    regularity.rugmap(a, "var", 2, ref=ref, ref_measure="max")
    assert a.tobytes() == image.tobytes() and ref.tobytes() == keep.tobytes()


def test_rugmap_edges_and_empty_images():
    assert regularity.rugmap(np.zeros((0, 3))).shape == (0, 3)
    assert regularity.rugmap(np.zeros((2, 0)), "diffmax", 4).shape == (2, 0)
    assert not regularity.rugmap(np.ones((3, 4)), "sum", 2**31 - 1).any()
    assert regularity.rugmap(np.ones((1, 9)), "sum", 0).shape == (1, 9)
    assert np.isnan(regularity.rugmap(np.full((2, 2), 3.0), "sum", 0)).all()


def test_rugmap_halo_is_the_context_of_a_tile(image):
    assert regularity.rugmap_halo("sum", 4) == 4
    assert regularity.rugmap_halo("diffh", 4) == 5
    assert regularity.rugmap_halo("sum", 4, ref_measure="diffmax") == 5
    whole = regularity.rugmap(image, "frontmax", 3)
    halo = regularity.rugmap_halo("frontmax", 3)
    rows = slice(20, 40)
    window = image[rows.start - halo:rows.stop + halo]
    part = regularity.rugmap(window, "frontmax", 3)[halo:-halo]
    assert part.tobytes() == whole[rows].tobytes()


def test_rugmap_releases_the_gil():
    big = np.random.default_rng(1).random((1500, 1500)) + 0.5
    done = []
    worker = threading.Thread(
        target=lambda: done.append(regularity.rugmap(big, "sum", 12, threads=1)))
    stamps = [time.perf_counter()]
    worker.start()
    while worker.is_alive():
        stamps.append(time.perf_counter())
    took = stamps[-1] - stamps[0]
    assert done and took > 0.05
    # this thread went on while the kernel ran
    assert np.max(np.diff(stamps)) < took / 2


RUGMAP_REFUSALS = [
    (dict(image=np.ones((3, 3)) * 1j), TypeError, "image must be real, not complex"),
    (dict(image=np.ones((3, 3), bool)), TypeError, "image must be a real numeric array"),
    (dict(image="abc"), TypeError, "image must be a real numeric array"),
    (dict(image=None), TypeError, "image must be a real numeric array"),
    (dict(image=[[1, 2], [3]]), TypeError, "image must be a real numeric array"),
    (dict(image=np.ones(5)), ValueError, "image must be a 2-D array"),
    (dict(image=np.ones((4, 4, 3))), ValueError, "make it one channel first"),
    (dict(image=np.ones((3, 3)), measure=1), TypeError, "measure must be a measure name"),
    (dict(image=np.ones((3, 3)), measure="Sum"), ValueError, "measure 'Sum' is not a measure"),
    (dict(image=np.ones((3, 3)), nres=1.5), TypeError, "nres (the number of resolutions)"),
    (dict(image=np.ones((3, 3)), nres=True), TypeError, "nres (the number of resolutions)"),
    (dict(image=np.ones((3, 3)), nres=-1), ValueError, "between 0 and 2147483647"),
    (dict(image=np.ones((3, 3)), nres=2**31), ValueError, "between 0 and 2147483647"),
    (dict(image=np.ones((3, 3)), ref="abc"), TypeError, "ref must be a real numeric array"),
    (dict(image=np.ones((2, 3)), ref=np.ones((3, 2))), ValueError, "ref must have the shape"),
    (dict(image=np.ones((3, 3)), ref=np.ones((3, 3)), ref_measure="summ"), ValueError,
     "ref_measure 'summ' is not a measure name"),
    (dict(image=np.ones((3, 3)), threads=0), ValueError, "threads must be 1 or more"),
    (dict(image=np.ones((3, 3)), threads="all"), TypeError, "threads (the number of threads)"),
]


@pytest.mark.parametrize("kwargs,error,text", RUGMAP_REFUSALS)
def test_rugmap_refusals_name_the_argument(kwargs, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)")):
        regularity.rugmap(**kwargs)


# --- levwalk --------------------------------------------------------------

def test_levwalk_seeded_walks():
    walk, increments = regularity.levwalk(1.5, 0.5, 2, 3, 1000, seed=42)
    assert walk.shape == (1001,) and increments.shape == (1000,)
    assert walk[0] == 0 and np.array_equal(walk[1:], np.cumsum(increments))
    again = regularity.levwalk(1.5, 0.5, 2, 3, 1000, seed=42 + 2**32, threads=1)
    assert again[0].tobytes() == walk.tobytes()  # low 32 bits, any thread count
    # a seeded call of 10 continued by one of 5 draws as one call of 15
    _, first = regularity.levwalk(1.1, 0, 0, 1, 10, seed=8)
    _, then = regularity.levwalk(1.1, 0, 0, 1, 5)
    _, whole = regularity.levwalk(1.1, 0, 0, 1, 15, seed=8)
    assert np.concatenate([first, then]).tobytes() == whole.tobytes()
    # alpha = 2: normal of variance 2 sigma^2
    _, normal = regularity.levwalk(2, 0, 1, 0.5, 200000, seed=3)
    assert abs(normal.mean() - 1) < 0.01 and abs(normal.var() - 0.5) < 0.01


def test_levwalk_threads_never_share_values():
    regularity.levwalk(1.3, 0, 0, 1, 0, seed=77)  # seeds the stream, draws nothing
    calls, n = 8, 5000
    results = [None] * calls

    def draw(i):
        results[i] = regularity.levwalk(1.3, 0, 0, 1, n)[1]

    workers = [threading.Thread(target=draw, args=(i,)) for i in range(calls)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    _, whole = regularity.levwalk(1.3, 0, 0, 1, calls * n, seed=77)
    pieces = sorted(whole[i * n:(i + 1) * n].tobytes() for i in range(calls))
    assert sorted(r.tobytes() for r in results) == pieces


LEVWALK_REFUSALS = [
    ((1.5, 0, 0, 1, -1), {}, ValueError, "n (the number of steps) must be 0 or more"),
    ((1.5, 0, 0, 1, 2**31 - 1), {}, ValueError, "is too large"),
    ((1.5, 0, 0, 1, 3.5), {}, TypeError, "n (the number of steps) must be an integer"),
    (("1.5", 0, 0, 1, 3), {}, TypeError, "alpha must be a real number"),
    ((1.5, 0j, 0, 1, 3), {}, TypeError, "beta must be a real number"),
    ((1.5, 0, None, 1, 3), {}, TypeError, "mu must be a real number"),
    ((1.5, 0, 0, [1], 3), {}, TypeError, "sigma must be a real number"),
    ((1.5, 0, 0, 1, 3), dict(seed=1.5), TypeError, "seed (the seed) must be an integer"),
    ((1.5, 0, 0, 1, 3), dict(seed=2**63), ValueError, "signed 64-bit range"),
    ((1.5, 0, 0, 1, 3), dict(threads=-2), ValueError, "threads must be 1 or more"),
]


@pytest.mark.parametrize("args,kwargs,error,text", LEVWALK_REFUSALS)
def test_levwalk_refusals(args, kwargs, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)")):
        regularity.levwalk(*args, **kwargs)


def test_forked_children_draw_walks_of_their_own():
    import multiprocessing
    regularity.levwalk(1.5, 0, 0, 1, 10, seed=3)
    with multiprocessing.get_context("fork").Pool(2) as pool:
        walks = pool.map(_unseeded_increments, range(4))
    walks.append(_unseeded_increments(0))  # the parent's own next values
    assert len({w.tobytes() for w in walks}) == len(walks)


def _unseeded_increments(_):
    return regularity.levwalk(1.5, 0, 0, 1, 20)[1]


def test_a_refused_seed_leaves_the_stream_alone():
    regularity.levwalk(1.5, 0, 0, 1, 0, seed=5)
    with pytest.raises(ValueError):
        regularity.levwalk(1.5, 0, 0, 1, 3, seed=-2**63 - 1)
    _, after = regularity.levwalk(1.5, 0, 0, 1, 3)
    assert after.tobytes() == regularity.levwalk(1.5, 0, 0, 1, 3, seed=5)[1].tobytes()


# --- the estimators and Frontiere -----------------------------------------

def test_stablefit_reads_back_the_law_of_levwalk():
    _, x = regularity.levwalk(1.5, 0.3, 1.0, 2.0, 20000, seed=4)
    args = regularity.stablefit(x, levwalk=True)
    assert isinstance(args, regularity.LevwalkArgs)
    np.testing.assert_allclose(args, (1.5, 0.3, 1.0, 2.0), atol=0.1 * 2)
    law = regularity.stablefit(x.astype(np.float32).reshape(1, -1))
    assert isinstance(law, regularity.StableLaw) and abs(law.alpha - 1.5) < 0.05
    assert regularity.stablefit(x, quantile=True) != regularity.stablefit(x)


@pytest.mark.parametrize("x,error,text", [
    (np.array([]), ValueError, "x must not be empty"),
    (np.arange(19.0), ValueError, "at least 20 values"),
    (np.r_[np.arange(30.0), np.nan], ValueError, "NaN or Inf"),
    (np.ones(40), ValueError, "no spread"),
    (np.ones((5, 5)), ValueError, "x must be a vector"),
    (np.ones(30) * 1j, TypeError, "x must be real, not complex"),
    ("abc", TypeError, "x must be a real numeric array"),
])
def test_stablefit_refusals(x, error, text):
    with pytest.raises(error, match=text):
        regularity.stablefit(x)


def test_stabletail_and_stablecov():
    _, x = regularity.levwalk(1.6, 0, 0, 1, 100000, seed=9)
    _, y = regularity.levwalk(1.6, 0, 0, 1, 100000, seed=10)
    assert abs(regularity.stabletail(np.abs(x), 200) - 1.6) < 0.25
    # independent coordinates: a covariation near 0 against that of x on itself
    assert abs(regularity.stablecov(x, y, 1000, 1.6)) < 0.2 * regularity.stablecov(x, x, 1000, 1.6)
    for call, error, text in [
            (lambda: regularity.stabletail(x, 60000), ValueError, "at least 2k values"),
            (lambda: regularity.stabletail(-np.abs(x), 10), ValueError, "must be positive"),
            (lambda: regularity.stabletail(x, 0), ValueError, "k must be 1 or more"),
            (lambda: regularity.stabletail(x, 2.0), TypeError, "k .* must be an integer"),
            (lambda: regularity.stablecov(x, y[:-1], 10, 1.5), ValueError, "same number"),
            (lambda: regularity.stablecov(x, y, 10, 0.5), ValueError, "1 or more"),
            (lambda: regularity.stablecov(x, y, 100000, 1.5), ValueError, "more than k"),
            (lambda: regularity.stablecov(np.zeros(50), np.zeros(50), 5, 1.5), ValueError,
             "away from the origin"),
            (lambda: regularity.stablecov(np.full(5, 1e300), np.ones(5), 2, 1.5), ValueError,
             "overflows")]:
        with pytest.raises(error, match=text):
            call()


def test_frontiere_layouts_and_refusals():
    rng = np.random.default_rng(2)
    cwt = rng.standard_normal((10, 64))
    freq = np.linspace(0.3, 0.03, 10)
    frontier, grid = regularity.frontiere(cwt, freq, 0.5, 0.1)
    assert frontier.shape == grid.shape == (100,) and grid[1] == 0.02
    again, _ = regularity.frontiere(np.asfortranarray(cwt), freq.reshape(1, -1), 0.5, 0.1)
    assert again.tobytes() == frontier.tobytes()
    single = cwt.astype(np.float32)
    assert (regularity.frontiere(single, freq, 0.5, 0.1)[0].tobytes()
            == regularity.frontiere(single.astype(float), freq, 0.5, 0.1)[0].tobytes())
    # outside the signal nothing counts
    assert np.all(regularity.frontiere(cwt, freq, 5.0, 0.01)[0] == -1e64)
    with pytest.raises(ValueError, match="one frequency per row"):
        regularity.frontiere(cwt, freq[:-1], 0.5, 0.1)
    with pytest.raises(ValueError, match="cwt must be a 2-D array"):
        regularity.frontiere(cwt[0], freq, 0.5, 0.1)
    with pytest.raises(TypeError, match="epsilon must be a real number"):
        regularity.frontiere(cwt, freq, 0.5, "wide")


def test_exponentprofile_layouts_and_refusals():
    cwt = np.abs(np.random.default_rng(6).standard_normal((9, 120)))
    freq = np.geomspace(0.25, 0.01, 9)
    profile = regularity.exponentprofile(cwt, freq)
    assert profile.shape == (120,) and np.all((profile > 0) & (profile < 2))
    assert regularity.exponentprofile(np.asfortranarray(cwt), list(freq)).tobytes() == \
        profile.tobytes()
    assert regularity.exponentprofile(cwt, freq, None, [0, 2], 16, 1, 0).tobytes() == \
        profile.tobytes()
    for kwargs, error, text in [
            (dict(cwt=cwt[:1]), ValueError, "at least 2 rows"),
            (dict(cwt=cwt * 1j), TypeError, "cwt must be real"),
            (dict(freq=freq * 3), ValueError, "above 0 and at most 0.5"),
            (dict(freq=freq[:-1]), ValueError, "one frequency per row"),
            (dict(epsilon=-0.1), ValueError, "epsilon must be a finite number, 0 or more"),
            (dict(interval=(1, 0)), ValueError, "low < high"),
            (dict(interval=(0, 1, 2)), ValueError, "interval must be a pair"),
            (dict(steps=-1), ValueError, "steps must be 0 or more"),
            (dict(steps=2.5), TypeError, "steps .* must be an integer"),
            (dict(search=3), ValueError, "search must be 1 or 2"),
            (dict(flag=2), ValueError, "flag must be True or False")]:
        args = dict(cwt=cwt, freq=freq)
        args.update(kwargs)
        with pytest.raises(error, match=text):
            regularity.exponentprofile(**args)


def test_calls_from_several_threads_at_once_give_the_serial_results(image):
    # The kernels run without the GIL: Dask's threads, for one, call them at once.
    from concurrent.futures import ThreadPoolExecutor
    _, sample = regularity.levwalk(1.3, 0.2, 0, 1, 5000, seed=2)
    calls = [lambda m=m: regularity.rugmap(image, m, 4, threads=1).tobytes()
             for m in ("sum", "max", "frontmax", "var", "iso", "diffmax")]
    calls += [lambda: repr(regularity.stablefit(sample)),
              lambda: regularity.frontiere(np.abs(image[:8]), np.linspace(0.4, 0.05, 8), 0.5,
                                           0.1)[0].tobytes()]
    serial = [call() for call in calls]
    with ThreadPoolExecutor(4) as pool:
        for _ in range(3):
            assert list(pool.map(lambda call: call(), calls)) == serial
