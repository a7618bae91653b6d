#!/usr/bin/python3
"""Makes the quantile tables of stablefit's starting estimate (McCulloch's
quantile method) from the stable law itself, and prints them as C++.

Run once:  /usr/bin/python3 bench/stablefit_tables.py > levwalk/stable_fit_tables.h
(Debian python3-scipy; takes a few minutes on two cores).

The distribution function of the standard S1(alpha, beta, 1, 0) law is
evaluated with Zolotarev's integral over one angle (Nolan, 1997), whose
integrand is smooth and does not oscillate; its quantiles are found by
bisection-type root finding to 1e-12. From the quantiles x_p:

  nu_alpha = (x_.95 - x_.05) / (x_.75 - x_.25)
  nu_beta  = (x_.95 + x_.05 - 2 x_.5) / (x_.95 - x_.05)
  phi3     = x_.75 - x_.25                 (interquartile range at sigma 1)
  phi5     = beta*tan(pi*alpha/2) - x_.5   (S0 location minus the median;
                                            alpha = 1: -x_.5)

phi3 and phi5 are tabulated on a grid of (alpha, beta). alpha and beta as
functions of (nu_alpha, nu_beta) are tabulated on a grid of (nu_alpha,
nu_beta) by inverting the map (alpha, beta) -> (nu_alpha, nu_beta), which is
first computed on a finer grid and interpolated by bicubic splines. Where
nu_beta is beyond what any beta <= 1 reaches at that nu_alpha, beta is 1; where
nu_alpha is beyond what alpha = 0.5 reaches, alpha is 0.5.
"""
import sys
from multiprocessing import Pool

import numpy as np
from scipy import integrate, interpolate, optimize, special

PI = np.pi
PROBS = (0.05, 0.25, 0.5, 0.75, 0.95)


def cdf(y, a, b):
    """Distribution function of the standard S1(a, b, 1, 0) law at y."""
    if a == 2.0:
        return 0.5 * special.erfc(-y / 2.0)  # normal of variance 2
    if a == 1.0:
        if b == 0.0:
            return 0.5 + np.arctan(y) / PI
        if b < 0:
            return 1.0 - cdf(-y, a, -b)
        s = np.exp(-PI * y / (2 * b))

        def f(th):
            with np.errstate(over="ignore"):
                v = (2 / PI) * ((PI / 2 + b * th) / np.cos(th)) * np.exp(
                    (PI / 2 + b * th) * np.tan(th) / b)
                r = np.exp(-s * v)
            return r if np.isfinite(r) else 0.0
        return integrate.quad(f, -PI / 2, PI / 2, limit=400,
                              epsabs=1e-13, epsrel=1e-12)[0] / PI
    if y < 0:
        return 1.0 - cdf(-y, a, -b)
    t0 = np.arctan(b * np.tan(PI * a / 2)) / a
    if y == 0:
        return (PI / 2 - t0) / PI
    e = y ** (a / (a - 1))

    def f(th):
        with np.errstate(all="ignore"):
            v = (np.cos(a * t0) ** (1 / (a - 1))
                 * (np.cos(th) / np.sin(a * (t0 + th))) ** (a / (a - 1))
                 * np.cos(a * t0 + (a - 1) * th) / np.cos(th))
            r = np.exp(-e * v)
        return r if np.isfinite(r) else 0.0
    c1 = (PI / 2 - t0) / PI if a < 1 else 1.0
    integral = integrate.quad(f, -t0, PI / 2, limit=400,
                              epsabs=1e-13, epsrel=1e-12)[0]
    return c1 + np.sign(1 - a) * integral / PI


def quantile(p, a, b):
    lo, hi = -1.0, 1.0
    while cdf(lo, a, b) > p:
        lo *= 2
    while cdf(hi, a, b) < p:
        hi *= 2
    return optimize.brentq(lambda y: cdf(y, a, b) - p, lo, hi,
                           xtol=1e-13, rtol=1e-13, maxiter=200)


def quantiles(ab):
    a, b = ab
    return [quantile(p, a, b) for p in PROBS]


def location_s0(a, b):
    return 0.0 if a == 1.0 else b * np.tan(PI * a / 2)


def fmt(v):
    return "%.6f" % v


def print_table(name, rows, out):
    out.write("constexpr double %s[%d][%d] = {\n" % (name, len(rows), len(rows[0])))
    for r in rows:
        out.write("    {" + ", ".join(fmt(v) for v in r) + "},\n")
    out.write("};\n")


def main():
    alphas = np.round(np.arange(0.5, 2.0001, 0.05), 10)
    betas = np.round(np.arange(0.0, 1.0001, 0.1), 10)
    grid = [(a, b) for a in alphas for b in betas]
    with Pool(2) as pool:
        q = np.array(pool.map(quantiles, grid)).reshape(len(alphas), len(betas), 5)
    q05, q25, q50, q75, q95 = (q[:, :, i] for i in range(5))
    nu_a = (q95 - q05) / (q75 - q25)
    nu_b = (q95 + q05 - 2 * q50) / (q95 - q05)
    phi3 = q75 - q25
    phi5 = np.array([[location_s0(a, b) for b in betas] for a in alphas]) - q50

    # alpha -> nu_alpha falls; splines in (alpha, beta) for the inversion.
    spl_a = interpolate.RectBivariateSpline(alphas, betas, nu_a, kx=3, ky=3)
    spl_b = interpolate.RectBivariateSpline(alphas, betas, nu_b, kx=3, ky=3)
    nua = lambda a, b: spl_a(a, b)[0, 0]
    nub = lambda a, b: spl_b(a, b)[0, 0]

    def alpha_for(target, b):
        if target <= nua(2.0, b):
            return 2.0
        if target >= nua(0.5, b):
            return 0.5
        return optimize.brentq(lambda a: nua(a, b) - target, 0.5, 2.0, xtol=1e-12)

    def invert(na, nb):
        a1 = alpha_for(na, 1.0)
        if nb >= nub(a1, 1.0):
            return a1, 1.0
        a0 = alpha_for(na, 0.0)
        if nb <= nub(a0, 0.0):
            return a0, 0.0
        b = optimize.brentq(lambda b: nub(alpha_for(na, b), b) - nb, 0.0, 1.0, xtol=1e-12)
        return alpha_for(na, b), b

    nu_normal = nu_a[-1, 0]
    nu_alpha_grid = [nu_normal, 2.45, 2.5, 2.55, 2.6, 2.65, 2.7, 2.8, 2.9, 3.0, 3.1, 3.2,
                     3.35, 3.5, 3.75, 4.0, 4.5, 5.0, 5.5, 6.0, 7.0, 8.0, 9.0, 10.0, 12.0,
                     15.0, 20.0, 25.0]
    nu_beta_grid = list(np.round(np.arange(0.0, 1.0001, 0.05), 10))
    inv = [[invert(na, nb) for nb in nu_beta_grid] for na in nu_alpha_grid]

    coarse_a = [i for i, a in enumerate(alphas) if abs(a * 10 - round(a * 10)) < 1e-9]
    out = sys.stdout
    out.write("// Generated by bench/stablefit_tables.py from the stable law's distribution\n"
              "// function (Zolotarev's integral, quantiles to 1e-12): do not edit.\n"
              "// Quantile-method tables: alpha and beta as functions of\n"
              "// (nu_alpha, nu_beta >= 0), and the interquartile range phi3 and the S0\n"
              "// location minus the median phi5 of S1(alpha, beta >= 0, 1, 0).\n"
              "#ifndef LEVWALK_STABLE_FIT_TABLES_H\n#define LEVWALK_STABLE_FIT_TABLES_H\n\n"
              "namespace stable_fit_tables {\n\n")
    out.write("constexpr double kNuAlpha[%d] = {%s};\n" % (
        len(nu_alpha_grid), ", ".join(fmt(v) for v in nu_alpha_grid)))
    out.write("constexpr double kNuBeta[%d] = {%s};\n" % (
        len(nu_beta_grid), ", ".join(fmt(v) for v in nu_beta_grid)))
    print_table("kAlphaOfNu", [[ab[0] for ab in row] for row in inv], out)
    print_table("kBetaOfNu", [[ab[1] for ab in row] for row in inv], out)
    out.write("constexpr double kAlpha[%d] = {%s};\n" % (
        len(coarse_a), ", ".join(fmt(alphas[i]) for i in coarse_a)))
    out.write("constexpr double kBeta[%d] = {%s};\n" % (
        len(betas), ", ".join(fmt(v) for v in betas)))
    print_table("kPhi3", [phi3[i] for i in coarse_a], out)
    print_table("kPhi5", [phi5[i] for i in coarse_a], out)
    out.write("\n}  // namespace stable_fit_tables\n\n#endif\n")


if __name__ == "__main__":
    main()
