#!/usr/bin/python3
"""Part of bench/stablefit_bench.sh: scipy's quantile start (McCulloch's
method, levy_stable._fitstart, S1) on the samples that stablefit_bench.m
wrote, optionally scipy's maximum-likelihood fit on the n = 1,000 sample, and
the table of both sides.

Usage: stablefit_bench.py FOLDER N REPS ALPHA,BETA [ALPHA,BETA ...] [--ml]
"""
import csv
import sys
import time

import numpy as np
from scipy.stats import levy_stable


def summary(rows, truth):
    est = np.array([[r[k] for k in ("alpha", "beta", "sigma", "mu")] for r in rows])
    err = est - np.array([truth[0], truth[1], 1.0, 0.0])
    err[:, 2] = est[:, 2] - 1.0  # sigma is 1: its error is relative
    bias = err.mean(axis=0)
    rmse = np.sqrt((err ** 2).mean(axis=0))
    seconds = np.median([r["seconds"] for r in rows])
    return bias, rmse, seconds


def main():
    args = [a for a in sys.argv[1:] if a != "--ml"]
    ml = "--ml" in sys.argv
    folder, n, reps = args[0], int(args[1]), int(args[2])
    laws = [tuple(float(v) for v in a.split(",")) for a in args[3:]]
    samples = np.fromfile(folder + "/samples.bin").reshape(len(laws), reps, n)

    results = {}
    with open(folder + "/ours.csv") as f:
        for r in csv.DictReader(f):
            key = (int(r["law"]), r["method"])
            results.setdefault(key, []).append(
                {k: float(r[k]) for k in ("alpha", "beta", "sigma", "mu", "seconds")})
    for i in range(len(laws)):
        rows = []
        for k in range(reps):
            t = time.perf_counter()
            a, b, loc, scale = levy_stable._fitstart(samples[i, k])
            rows.append({"alpha": a, "beta": b, "sigma": scale, "mu": loc,
                         "seconds": time.perf_counter() - t})
        results[(i + 1, "scipy quantile")] = rows

    print("%d samples of %d values per law, S1(alpha, beta, 1, 0); sigma's error is"
          " relative; time is the median of one fit" % (reps, n))
    head = "%-20s %-10s %17s %17s %17s %17s %10s" % (
        "method", "law", "alpha bias/RMSE", "beta bias/RMSE", "sigma bias/RMSE",
        "mu bias/RMSE", "time")
    print(head)
    print("-" * len(head))
    for i, (alpha, beta) in enumerate(laws, start=1):
        for method in ("regression", "quantile", "scipy quantile"):
            bias, rmse, seconds = summary(results[(i, method)], (alpha, beta))
            name = {"regression": "stablefit", "quantile": "stablefit quantile"}.get(
                method, method)
            cells = " ".join("%+8.4f/%8.4f" % (b, r) for b, r in zip(bias, rmse))
            print("%-20s %-10s %s %8.2f ms" % (name, "%.1f,%.1f" % (alpha, beta), cells,
                                             1e3 * seconds))
        print()

    ml_x = np.fromfile(folder + "/ml_sample.bin")
    print("one sample of %d values of S1(1.5, 0.5, 1, 0): alpha, beta, sigma, mu, time" % ml_x.size)
    for method in ("regression", "quantile"):
        r = results[(0, method)][0]
        print("  %-18s %.4f %+.4f %.4f %+.4f %10.2f ms" % (
            {"regression": "stablefit", "quantile": "stablefit quantile"}[method],
            r["alpha"], r["beta"], r["sigma"], r["mu"], 1e3 * r["seconds"]))
    t = time.perf_counter()
    a, b, loc, scale = levy_stable._fitstart(ml_x)
    print("  %-18s %.4f %+.4f %.4f %+.4f %10.2f ms" % (
        "scipy quantile", a, b, scale, loc, 1e3 * (time.perf_counter() - t)))
    if ml:
        t = time.perf_counter()
        a, b, loc, scale = levy_stable.fit(ml_x)
        print("  %-18s %.4f %+.4f %.4f %+.4f %10.1f s" % (
            "scipy ML (fit)", a, b, scale, loc, time.perf_counter() - t))
    else:
        print("  (scipy's maximum-likelihood fit takes minutes: run with --ml)")

    with open(folder + "/call.txt") as f:
        fit, quantile, calls = f.read().split()
    print("\none stablefit call from Octave on 10,000 values: %.2f ms (quantile start alone"
          " %.2f ms), median of %s calls" % (1e3 * float(fit), 1e3 * float(quantile), calls))


if __name__ == "__main__":
    main()
