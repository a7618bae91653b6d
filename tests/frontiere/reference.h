// Plain references for the frontier tests: centred two-pass least squares,
// ln(1 + d*f) in place of ln(d/(s*N) + 1), and neighbourhoods found by
// scanning every position. They agree with the kernels to rounding only.
#ifndef TESTS_FRONTIERE_REFERENCE_H
#define TESTS_FRONTIERE_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace reference {

// A transform of n rows by N columns, column-major, with its frequencies.
struct Transform {
    int N = 0;
    int n = 0;
    std::vector<double> cwt;
    std::vector<double> freq;

    double LogModulus(int l, int j) const { return std::log(std::fabs(cwt[l + j * n])); }
};

// Random coefficients of both signs, about one in ten exactly zero, and the
// dyadic frequencies 0.5, 0.25, ...; fixed seed.
inline Transform Random(int n, int N, unsigned seed) {
    Transform t;
    t.N = N;
    t.n = n;
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> coefficient(-2.0, 2.0);
    std::uniform_int_distribution<int> zero(0, 9);
    for (int at = 0; at < n * N; ++at)
        t.cwt.push_back(zero(generator) == 0 ? 0.0 : coefficient(generator));
    for (int l = 0; l < n; ++l) t.freq.push_back(std::ldexp(0.5, -l));
    return t;
}

// Slope of y against x; NaN when x has no spread (or there is no pair).
inline double Slope(std::vector<double> const& x, std::vector<double> const& y) {
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= static_cast<double>(x.size());
    my /= static_cast<double>(x.size());
    double sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    return sxx > 0.0 ? sxy / sxx : NAN;
}

inline bool InNeighbourhood(Transform const& t, int j, double a, double epsilon) {
    return std::fabs(j - a) <= std::floor(t.N * epsilon);  // false for NaN
}

// Steepest fall-off at a for exponent h: the largest negated slope of
// ln|c| + (h + 1/2) ln(N f) against ln(1 + d f); -1e64 when there is none.
inline double FallOff(Transform const& t, double a, double h, double epsilon) {
    double best = -1e64;
    for (int j = 0; j < t.N; ++j) {
        if (!InNeighbourhood(t, j, a, epsilon)) continue;
        std::vector<double> w, v;
        for (int l = 0; l < t.n; ++l) {
            double const value = t.LogModulus(l, j) + (h + 0.5) * std::log(t.N * t.freq[l]);
            if (!(value > -1e64)) continue;
            v.push_back(value);
            w.push_back(std::log1p(std::fabs(j - a) * t.freq[l]));
        }
        double const phi = -Slope(w, v);
        if (phi > best) best = phi;
    }
    return best;
}

// The companion value at a for exponent g: the largest slope, less 1/2, of
// ln|c| + g ln(1 + d f) against -ln(N f); -1e64 when there is none.
inline double ScaleSlope(Transform const& t, double a, double g, double epsilon) {
    double best = -1e64;
    for (int j = 0; j < t.N; ++j) {
        if (!InNeighbourhood(t, j, a, epsilon)) continue;
        std::vector<double> D, B;
        for (int l = 0; l < t.n; ++l) {
            double const value = t.LogModulus(l, j) + g * std::log1p(std::fabs(j - a) * t.freq[l]);
            if (!(value > -1e64)) continue;
            B.push_back(value);
            D.push_back(-std::log(t.N * t.freq[l]));
        }
        double const psi = Slope(D, B) - 0.5;
        if (psi > best) best = psi;
    }
    return best;
}

}  // namespace reference

#endif
