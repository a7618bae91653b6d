// The searches of frontier.h written out literally: every logarithm taken
// inside the loops, one position, one step and one pair at a time, the sums
// in the order of the frequencies. The kernels must give the same bits.
// Shared by the tests and the benchmarks, for which it is the baseline.
#ifndef TESTS_FRONTIERE_LITERAL_SEARCH_H
#define TESTS_FRONTIERE_LITERAL_SEARCH_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace literal {

struct Prepared {
    std::vector<double> scale;
    std::vector<std::vector<double>> row;  // row[l][j] = ln|c(l, j)|
};

inline Prepared Prepare(double const* cwt, double const* freq, std::int32_t N, std::int32_t n) {
    Prepared p{std::vector<double>(n), std::vector<std::vector<double>>(n)};
    for (std::int32_t l = 0; l < n; ++l) {
        p.scale[l] = 1.0 / (N * freq[l]);
        p.row[l].resize(N);
        for (std::int32_t j = 0; j < N; ++j) p.row[l][j] = std::log(std::fabs(cwt[l + j * n]));
    }
    return p;
}

// floor(N*epsilon), for the finite, non-negative epsilon the tests use.
inline std::int32_t HalfWidth(std::int32_t N, double epsilon) {
    return static_cast<std::int32_t>(std::floor(N * epsilon));
}

// The steepest fall-off around position a for exponent h.
inline double FallOff(Prepared const& p, std::int32_t N, std::int32_t n, std::int32_t a,
                      std::int32_t m, double h) {
    double F = -1e64;
    for (std::int32_t j = std::max(a - m, 0); j <= std::min(a + m, N - 1); ++j) {
        double const d = std::fabs(static_cast<double>(j - a));
        double sv = 0, sw = 0, svw = 0, sww = 0;
        int k = 0;
        for (std::int32_t l = 0; l < n; ++l) {
            double const v = p.row[l][j] - (h + 0.5) * std::log(p.scale[l]);
            double const w = std::log(d / (p.scale[l] * N) + 1);
            if (v > -1e64) {
                sv += v;
                sw += w;
                svw += v * w;
                sww += w * w;
                ++k;
            }
        }
        if (k > 0) {
            double const mv = sv / k, mw = sw / k, mvw = svw / k, mww = sww / k;
            double const phi = -(mvw - mv * mw) / (mww - mw * mw);
            if (phi > F) F = phi;
        }
    }
    return F;
}

// The companion value around position i for exponent g.
inline double ScaleSlope(Prepared const& p, std::int32_t N, std::int32_t n, std::int32_t i,
                         std::int32_t m, double g) {
    double F = -1e64;
    for (std::int32_t j = std::max(i - m, 0); j <= std::min(i + m, N - 1); ++j) {
        double const d = std::fabs(static_cast<double>(j - i));
        double sB = 0, sD = 0, sBD = 0, sDD = 0;
        int k = 0;
        for (std::int32_t l = 0; l < n; ++l) {
            double const B = p.row[l][j] + g * std::log(d / (N * p.scale[l]) + 1);
            double const D = std::log(p.scale[l]);
            if (B > -1e64) {
                sB += B;
                sD += D;
                sBD += B * D;
                sDD += D * D;
                ++k;
            }
        }
        if (k > 0) {
            double const mB = sB / k, mD = sD / k, mBD = sBD / k, mDD = sDD / k;
            double const psi = (mBD - mB * mD) / (mDD - mD * mD) - 0.5;
            if (psi > F) F = psi;
        }
    }
    return F;
}

// Frontiere: the fall-off at position a for the G exponents lower + i*step.
inline void Frontiere(double const* cwt, double const* freq, double* out, std::int32_t N,
                      std::int32_t n, std::int32_t a, double lower, double upper, std::int32_t G,
                      double epsilon) {
    std::int32_t const m = HalfWidth(N, epsilon);
    double const step = (upper - lower) / G;
    Prepared const p = Prepare(cwt, freq, N, n);
    double h = lower;
    for (std::int32_t i = 0; i < G; ++i) {
        out[i] = FallOff(p, N, n, a, m, h);
        h += step;
    }
}

inline void Alpha_1(double const* cwt, double const* freq, double* out, std::int32_t N,
                    std::int32_t n, double lower, double upper, std::int32_t steps,
                    double epsilon, std::int32_t flag) {
    std::int32_t const m = HalfWidth(N, epsilon);
    Prepared const p = Prepare(cwt, freq, N, n);
    for (std::int32_t i = 0; i < N; ++i) {
        double g = lower, half = 0.5 * (upper - lower);
        for (std::int32_t s = 0; s < steps; ++s) {
            double F = FallOff(p, N, n, i, m, g);
            if (flag) F = F + g;
            if (F < 0) g = g - half;
            half = 0.5 * half;
            g = g + half;
        }
        out[i] = g;
    }
}

inline void Alpha_2(double const* cwt, double const* freq, double* out, std::int32_t N,
                    std::int32_t n, double lower, double upper, std::int32_t steps,
                    double epsilon, std::int32_t flag) {
    std::int32_t const m = HalfWidth(N, epsilon);
    Prepared const p = Prepare(cwt, freq, N, n);
    for (std::int32_t i = 0; i < N; ++i) {
        double g = lower, half = 0.5 * (upper - lower);
        for (std::int32_t s = 0; s < steps; ++s) {
            double F = ScaleSlope(p, N, n, i, m, g);
            if (flag) F = F + g;
            if (F > 0) g = g - half;
            half = 0.5 * half;
            g = g + half;
        }
        out[i] = -g;
    }
}

}  // namespace literal

#endif
