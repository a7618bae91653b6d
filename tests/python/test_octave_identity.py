"""The package gives the Octave plug-ins' bits for the same inputs."""

import numpy as np

import regularity

SHAPE = (37, 53)


def images():
    rng = np.random.default_rng(20261213)
    image = rng.random(SHAPE) + 0.5
    ref = rng.random(SHAPE) + 0.5
    wild = rng.standard_normal(SHAPE)
    wild[5, 7], wild[20, 30], wild[30, 3] = np.nan, np.inf, -np.inf
    eight_bit = (rng.random(SHAPE) * 255).astype(np.uint8)
    return image, ref, wild, eight_bit


def rugmap_cases():
    """(name, image, measure, nres, ref measure or None): every measure in
    plain mode, reference mode with the split and centred grains crossed,
    nres 0 and 1, NaN and infinities, and an 8-bit image."""
    cases = [("image", m, 3, None) for m in regularity.MEASURES]
    cases += [("image", m, 2, r) for m, r in [("sum", "sum"), ("max", "var"), ("diffh", "sum"),
                                              ("var", "diffmax"), ("frontmin", "frontmax"),
                                              ("iso", "min"), ("rho", "contrast")]]
    cases += [("image", "sum", 0, None), ("image", "diffv", 1, None), ("image", "max", 0, "sum")]
    cases += [("wild", m, 2, None) for m in ("sum", "var", "min", "max", "asym", "diffmax")]
    cases += [("wild", "max", 2, "sum"), ("eight", "sum", 4, None), ("eight", "max", 3, None),
              ("eight", "frontmax", 2, "sum")]
    return cases


def test_rugmap_matches_the_plugin(octave):
    image, ref, wild, eight_bit = images()
    arrays = {"image": image, "wild": wild, "eight": eight_bit}
    cases = rugmap_cases()
    code = ["eight = uint8 (eight);"]
    for i, (name, measure, nres, ref_measure) in enumerate(cases):
        tail = f", ref, '{ref_measure}'" if ref_measure else ""
        code.append(f"m{i} = rugmap ({name}, '{measure}', {nres}{tail});")
    got = octave("\n".join(code), {"image": image, "ref": ref, "wild": wild, "eight": eight_bit},
                 {f"m{i}": SHAPE for i in range(len(cases))})
    for i, (name, measure, nres, ref_measure) in enumerate(cases):
        mine = regularity.rugmap(arrays[name], measure, nres,
                                 ref=ref if ref_measure else None,
                                 ref_measure=ref_measure or "sum")
        assert mine.tobytes() == got[f"m{i}"].tobytes(), (name, measure, nres, ref_measure)
    # the comparison must see something: most cases are not all zeros
    assert sum(np.any(got[f"m{i}"] != 0) for i in range(len(cases))) > len(cases) // 2


LEVWALK_CASES = [  # alpha, beta, mu, sigma, n, seed
    (1.5, 0.5, 0.0, 1.0, 1000, 42),
    (1.0, 0.3, 2.0, 3.0, 257, 7),
    (2.0, 0.0, 0.0, 1.0, 100, -5),
    (0.5, 1.0, 0.0, 1.0, 100, 2**40 + 3),
    (1.2, -1.0, 0.1, 2.0, 0, 1),
]


def test_levwalk_matches_the_plugin_seed_for_seed(octave):
    code = []
    outputs = {}
    for i, (alpha, beta, mu, sigma, n, seed) in enumerate(LEVWALK_CASES):
        code.append(f"[w{i}, d{i}] = levwalk ({alpha}, {beta}, {mu}, {sigma}, {n}, {seed});")
        outputs[f"w{i}"] = (n + 1,)
        outputs[f"d{i}"] = (n,)
    # a seeded call continued by an unseeded one
    code.append("levwalk (1.7, 0.2, 0, 1, 10, 99); [wc, dc] = levwalk (1.7, 0.2, 0, 1, 5);")
    outputs.update(wc=(6,), dc=(5,))
    got = octave("\n".join(code), {}, outputs)
    for i, (alpha, beta, mu, sigma, n, seed) in enumerate(LEVWALK_CASES):
        walk, increments = regularity.levwalk(alpha, beta, mu, sigma, n, seed=seed)
        assert walk.tobytes() == got[f"w{i}"].tobytes()
        assert increments.tobytes() == got[f"d{i}"].tobytes()
    regularity.levwalk(1.7, 0.2, 0, 1, 10, seed=99)
    walk, increments = regularity.levwalk(1.7, 0.2, 0, 1, 5)
    assert walk.tobytes() == got["wc"].tobytes()
    assert increments.tobytes() == got["dc"].tobytes()


def test_estimators_and_frontiere_match_the_plugins(octave):
    rng = np.random.default_rng(5)
    _, x = regularity.levwalk(1.4, 0.3, 0.5, 2.0, 2000, seed=11)
    _, y = regularity.levwalk(1.4, 0.0, 0.0, 1.0, 2000, seed=12)
    cwt = rng.standard_normal((12, 80))
    cwt[3, 40] = 0.0
    freq = np.linspace(0.4, 0.02, 12)
    code = """
    [a1, b1, s1, m1] = stablefit (x); fit = [a1; b1; s1; m1];
    [a2, b2, s2, m2] = stablefit (x, 'quantile'); quant = [a2; b2; s2; m2];
    [a3, b3, m3, s3] = stablefit (x, 'levwalk'); lev = [a3; b3; m3; s3];
    tail = stabletail (abs (x), 50);
    cov = stablecov (x, y, 100, 1.5);
    [front, grid] = Frontiere (cwt, freq, 0.3, 0.05);
    prof = exponentprofile (abs (cwt), freq);
    prof2 = exponentprofile (abs (cwt), freq, 0.05, [0.1 1.5], 10, 2, 1);
    """
    got = octave(code, {"x": x.reshape(-1, 1), "y": y.reshape(-1, 1), "cwt": cwt,
                        "freq": freq.reshape(-1, 1)},
                 {"fit": (4,), "quant": (4,), "lev": (4,), "tail": (1,), "cov": (1,),
                  "front": (100,), "grid": (100,), "prof": (80,), "prof2": (80,)})
    assert np.array(regularity.stablefit(x)).tobytes() == got["fit"].tobytes()
    assert np.array(regularity.stablefit(x, quantile=True)).tobytes() == got["quant"].tobytes()
    assert np.array(regularity.stablefit(x, levwalk=True)).tobytes() == got["lev"].tobytes()
    assert np.float64(regularity.stabletail(np.abs(x), 50)).tobytes() == got["tail"].tobytes()
    assert np.float64(regularity.stablecov(x, y, 100, 1.5)).tobytes() == got["cov"].tobytes()
    frontier, grid = regularity.frontiere(cwt, freq, 0.3, 0.05)
    assert frontier.tobytes() == got["front"].tobytes()
    assert grid.tobytes() == got["grid"].tobytes()
    assert np.all(frontier > -1e64)
    profile = regularity.exponentprofile(np.abs(cwt), freq)
    assert profile.tobytes() == got["prof"].tobytes()
    other = regularity.exponentprofile(np.abs(cwt), freq, 0.05, (0.1, 1.5), 10, 2, True)
    assert other.tobytes() == got["prof2"].tobytes()
    assert len(set(profile.tolist())) > 5
