"""A property-based sweep over what callers may pass: no crash, no argument
changed, every refusal a TypeError or ValueError, and where a call is
accepted, the result of the same values as plain float64."""

import numpy as np
from hypothesis import HealthCheck, event, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import regularity

REAL_DTYPES = [np.float64, np.float32, np.float16, np.int8, np.uint16, np.int64,
               np.dtype(">f8"), np.dtype("<i4")]
OTHER_DTYPES = [np.bool_, np.complex128, np.dtype("U3"), np.dtype("M8[s]")]
# The same examples at every run (a fixed seed), nothing kept between runs.
sweep = settings(max_examples=150, deadline=None, derandomize=True, database=None,
                 suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large])


@st.composite
def arrays(draw, dims=st.integers(0, 3), side=6, dtypes=REAL_DTYPES + OTHER_DTYPES, shape=None):
    """Arrays of many dtypes, shapes (empty, one row, up to 3-D), memory
    orders and strides (steps and reversals of a larger array), with NaN and
    infinities among the floats."""
    dtype = np.dtype(draw(st.sampled_from(dtypes)))
    if shape is None:
        ndim = draw(dims)
        shape = draw(hnp.array_shapes(min_dims=ndim, max_dims=ndim, min_side=0, max_side=side))
    ndim = len(shape)
    steps = [draw(st.sampled_from([1, 2, -1, -2])) for _ in shape]
    base_shape = tuple(max(1, n * abs(k)) for n, k in zip(shape, steps))
    if dtype.kind == "f":
        elements = st.floats(allow_nan=True, allow_infinity=True, width=min(64, 8 * dtype.itemsize))
    else:
        elements = None
    base = draw(hnp.arrays(dtype, base_shape, elements=elements))
    if ndim == 0:
        return base
    if draw(st.booleans()):
        base = np.asfortranarray(base)
    view = base[tuple(slice(None, None, k) for k in steps)]
    return view[tuple(slice(0, n) for n in shape)]


def wrong_values():
    return st.sampled_from([None, "image", b"x", {"a": 1}, [[1, 2], [3]], 1.5j, object()])


def unchanged(before, after):
    return not isinstance(before, np.ndarray) or \
        (before.dtype == after.dtype and before.tobytes() == after.tobytes())


@sweep
@given(image=st.one_of(arrays(dims=st.sampled_from([2, 2, 2, 0, 1, 3])), wrong_values()),
       ref=st.one_of(st.none(), arrays(dims=st.sampled_from([2, 2, 3]))),
       measure=st.one_of(st.sampled_from(regularity.MEASURES), st.sampled_from(["", "SUM", 3])),
       nres=st.one_of(st.integers(-2, 4), st.sampled_from([2**31, 1.0, None])),
       threads=st.sampled_from([None, 1, 2, 0]))
def test_rugmap_sweep(image, ref, measure, nres, threads):
    copies = [a.copy() if isinstance(a, np.ndarray) else a for a in (image, ref)]
    try:
        result = regularity.rugmap(image, measure, nres, ref=ref, ref_measure=measure,
                                   threads=threads)
    except (TypeError, ValueError) as error:
        assert str(error).startswith("rugmap: ")
        event("refused")
    else:
        event("mapped")
        assert result.dtype == np.float64 and result.shape == np.shape(image)
        plain = [None if a is None else np.array(a, dtype=np.float64) for a in (image, ref)]
        again = regularity.rugmap(plain[0], measure, nres, ref=plain[1], ref_measure=measure)
        assert again.tobytes() == result.tobytes()
    assert all(unchanged(c, a) for c, a in zip(copies, (image, ref)))


@st.composite
def images_and_refs(draw):
    image = draw(arrays(dims=st.just(2), side=9, dtypes=REAL_DTYPES))
    ref = draw(st.one_of(st.none(), arrays(dtypes=REAL_DTYPES, shape=image.shape)))
    return image, ref


@sweep
@given(pair=images_and_refs(), measure=st.sampled_from(regularity.MEASURES),
       ref_measure=st.sampled_from(regularity.MEASURES), nres=st.integers(0, 4),
       threads=st.sampled_from([None, 1, 2]))
def test_rugmap_maps_every_real_layout_as_its_doubles(pair, measure, ref_measure, nres, threads):
    image, ref = pair
    copies = [None if a is None else a.copy() for a in pair]
    result = regularity.rugmap(image, measure, nres, ref=ref, ref_measure=ref_measure,
                               threads=threads)
    plain = [None if a is None else np.array(a, dtype=np.float64) for a in pair]
    again = regularity.rugmap(plain[0], measure, nres, ref=plain[1], ref_measure=ref_measure)
    assert result.dtype == np.float64 and result.shape == image.shape
    assert again.tobytes() == result.tobytes()
    assert all(unchanged(c, a) for c, a in zip(copies, pair))


numbers = st.one_of(st.floats(allow_nan=True, allow_infinity=True), st.integers(-3, 3))


@sweep
@given(args=st.tuples(numbers, numbers, numbers, st.one_of(numbers, wrong_values())),
       n=st.one_of(st.integers(-2, 300), st.sampled_from([2.0, None, 2**40])),
       seed=st.one_of(st.none(), st.integers(-2**64, 2**64), st.sampled_from([1.0, "7"])))
def test_levwalk_sweep(args, n, seed):
    try:
        walk, increments = regularity.levwalk(*args, n, seed=seed)
    except (TypeError, ValueError) as error:
        assert str(error).startswith("levwalk: ")
    else:
        assert walk.shape == (n + 1,) and increments.shape == (n,) and walk[0] == 0
        if seed is not None:
            again = regularity.levwalk(*args, n, seed=seed, threads=1)
            assert again[0].tobytes() == walk.tobytes()


@sweep
@given(x=st.one_of(arrays(dims=st.integers(0, 2), side=40), wrong_values()),
       quantile=st.booleans(), levwalk=st.booleans())
def test_stablefit_sweep(x, quantile, levwalk):
    copy = x.copy() if isinstance(x, np.ndarray) else x
    try:
        fit = regularity.stablefit(x, quantile=quantile, levwalk=levwalk)
    except (TypeError, ValueError) as error:
        assert str(error).startswith("stablefit: ")
    else:
        assert len(fit) == 4 and np.size(x) >= 20
    assert unchanged(copy, x)


@sweep
@given(cwt=st.one_of(arrays(dims=st.integers(1, 3)), wrong_values()),
       freq=st.one_of(arrays(dims=st.integers(0, 2)), wrong_values()),
       x=numbers, epsilon=st.one_of(numbers, wrong_values()))
def test_frontiere_and_exponentprofile_sweep(cwt, freq, x, epsilon):
    copies = [a.copy() if isinstance(a, np.ndarray) else a for a in (cwt, freq)]
    try:
        frontier, grid = regularity.frontiere(cwt, freq, x, epsilon)
    except (TypeError, ValueError) as error:
        assert str(error).startswith("frontiere: ")
    else:
        assert frontier.shape == grid.shape == (100,)
    try:
        profile = regularity.exponentprofile(cwt, freq, epsilon, steps=4)
    except (TypeError, ValueError) as error:
        assert str(error).startswith("exponentprofile: ")
    else:
        assert profile.shape == (np.shape(cwt)[1],)
    assert all(unchanged(c, a) for c, a in zip(copies, (cwt, freq)))


@st.composite
def transforms(draw):
    """A real transform in any layout, frequencies in (0, 0.5] of its rows."""
    rows = draw(st.integers(2, 6))
    cwt = draw(arrays(dtypes=REAL_DTYPES, shape=(rows, draw(st.integers(1, 12)))))
    freq = draw(st.sampled_from([np.linspace(0.5, 0.01, rows),             # contiguous
                                 np.linspace(0.5, 0.01, 2 * rows)[::2],    # strided
                                 np.linspace(0.01, 0.5, rows)[::-1],       # reversed
                                 np.linspace(0.5, 0.01, rows).reshape(1, -1).astype(np.float32)]))
    return cwt, freq


@sweep
@given(pair=transforms(), x=st.floats(-0.5, 1.5), epsilon=st.floats(0, 0.5),
       search=st.sampled_from([1, 2]), flag=st.booleans())
def test_frontiere_and_exponentprofile_read_every_layout_as_its_doubles(pair, x, epsilon,
                                                                         search, flag):
    cwt, freq = pair
    copies = [a.copy() for a in pair]
    plain = [np.array(a, dtype=np.float64) for a in pair]
    front = regularity.frontiere(cwt, freq, x, epsilon)
    assert all(a.tobytes() == b.tobytes()
               for a, b in zip(front, regularity.frontiere(*plain, x, epsilon)))
    profile = regularity.exponentprofile(cwt, freq, epsilon, (0, 2), 6, search, flag)
    again = regularity.exponentprofile(*plain, epsilon, (0, 2), 6, search, flag)
    assert profile.shape == (cwt.shape[1],) and profile.tobytes() == again.tobytes()
    assert all(unchanged(c, a) for c, a in zip(copies, pair))


@sweep
@given(x=arrays(dtypes=REAL_DTYPES, shape=(40,)), quantile=st.booleans(), levwalk=st.booleans())
def test_stablefit_reads_every_layout_as_its_doubles(x, quantile, levwalk):
    copy = x.copy()
    outcomes = []
    for sample in (x, np.array(x, dtype=np.float64)):
        try:
            outcomes.append(repr(regularity.stablefit(sample, quantile, levwalk)))
        except ValueError as error:
            outcomes.append(str(error))
    assert outcomes[0] == outcomes[1]
    assert unchanged(copy, x)
