// Frontiere, Alpha_1 and Alpha_2 against their literal form (every logarithm taken
// inside the loops), side by side in one run: prints the times, the ratios,
// and whether the outputs are bit-identical. Exits 1 when they are not.
//
//   frontiere_bench [repetitions]   (best of `repetitions`, default 3)
#include "frontiere/frontier.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// --- the literal form: the baseline, kept here only -------------------------

struct Prepared {
    std::vector<double> scale;
    std::vector<std::vector<double>> row;  // row[l][j] = ln|c(l, j)|
};

Prepared Prepare(double const* cwt, double const* freq, std::int32_t N, std::int32_t n) {
    Prepared p{std::vector<double>(n), std::vector<std::vector<double>>(n)};
    for (std::int32_t l = 0; l < n; ++l) {
        p.scale[l] = 1.0 / (N * freq[l]);
        p.row[l].resize(N);
        for (std::int32_t j = 0; j < N; ++j) p.row[l][j] = std::log(std::fabs(cwt[l + j * n]));
    }
    return p;
}

double LiteralFallOff(Prepared const& p, std::int32_t N, std::int32_t n, std::int32_t a,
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

void LiteralFrontiere(double const* cwt, double const* freq, double* out, std::int32_t N,
                      std::int32_t n, std::int32_t a, double lower, double upper, std::int32_t G,
                      double epsilon) {
    std::int32_t const m = static_cast<std::int32_t>(std::floor(N * epsilon));
    double const step = (upper - lower) / G;
    Prepared const p = Prepare(cwt, freq, N, n);
    double h = lower;
    for (std::int32_t i = 0; i < G; ++i) {
        out[i] = LiteralFallOff(p, N, n, a, m, h);
        h += step;
    }
}

void LiteralAlpha_1(double const* cwt, double const* freq, double* out, std::int32_t N,
                    std::int32_t n, double lower, double upper, std::int32_t steps,
                    double epsilon, std::int32_t flag) {
    std::int32_t const m = static_cast<std::int32_t>(std::floor(N * epsilon));
    Prepared const p = Prepare(cwt, freq, N, n);
    for (std::int32_t i = 0; i < N; ++i) {
        double g = lower, half = 0.5 * (upper - lower);
        for (std::int32_t s = 0; s < steps; ++s) {
            double F = LiteralFallOff(p, N, n, i, m, g);
            if (flag) F = F + g;
            if (F < 0) g = g - half;
            half = 0.5 * half;
            g = g + half;
        }
        out[i] = g;
    }
}

double LiteralScaleSlope(Prepared const& p, std::int32_t N, std::int32_t n, std::int32_t i,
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

void LiteralAlpha_2(double const* cwt, double const* freq, double* out, std::int32_t N,
                    std::int32_t n, double lower, double upper, std::int32_t steps,
                    double epsilon, std::int32_t flag) {
    std::int32_t const m = static_cast<std::int32_t>(std::floor(N * epsilon));
    Prepared const p = Prepare(cwt, freq, N, n);
    for (std::int32_t i = 0; i < N; ++i) {
        double g = lower, half = 0.5 * (upper - lower);
        for (std::int32_t s = 0; s < steps; ++s) {
            double F = LiteralScaleSlope(p, N, n, i, m, g);
            if (flag) F = F + g;
            if (F > 0) g = g - half;
            half = 0.5 * half;
            g = g + half;
        }
        out[i] = -g;
    }
}

// --- timing -----------------------------------------------------------------

double BestSeconds(int repetitions, std::function<void()> const& run) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        auto const start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

struct Transform {
    std::int32_t n, N;
    std::vector<double> cwt, freq;
};

// Random coefficients (a few exactly zero) and geometrically spaced
// frequencies, eight per octave from 0.5 down.
Transform Make(std::int32_t n, std::int32_t N, unsigned seed) {
    Transform t{n, N, std::vector<double>(static_cast<std::size_t>(n) * N), {}};
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal;
    for (double& c : t.cwt) c = generator() % 50 == 0 ? 0.0 : normal(generator);
    for (std::int32_t l = 0; l < n; ++l) t.freq.push_back(0.5 * std::exp2(-l / 8.0));
    return t;
}

bool Report(char const* what, double literal, double fast, std::vector<double> const& a,
            std::vector<double> const& b) {
    bool const same = a.size() == b.size() &&
                      std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    std::printf("%-44s literal %9.3f ms   kernel %8.3f ms   ratio %6.1fx   %s\n", what,
                literal * 1e3, fast * 1e3, literal / fast,
                same ? "identical" : "OUTPUT DIFFERS");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    int const repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bool same = true;

    {
        Transform const t = Make(64, 8192, 1);
        std::int32_t const a = 8192 / 2;
        std::vector<double> literal(100), fast(100);
        double const tl = BestSeconds(repetitions, [&] {
            LiteralFrontiere(t.cwt.data(), t.freq.data(), literal.data(), t.N, t.n, a, 0.0, 2.0,
                             100, 0.02);
        });
        double const tf = BestSeconds(repetitions, [&] {
            if (Frontiere(t.cwt.data(), t.freq.data(), fast.data(), t.N, t.n, a, 0.0, 2.0, 100,
                          0.02) != 0)
                std::abort();
        });
        same &= Report("Frontiere 64x8192, epsilon 0.02, 100 values", tl, tf, literal, fast);
    }
    {
        Transform const t = Make(32, 4096, 2);
        std::vector<double> literal(t.N), fast(t.N);
        double const tl = BestSeconds(repetitions, [&] {
            LiteralAlpha_1(t.cwt.data(), t.freq.data(), literal.data(), t.N, t.n, 0.0, 2.0, 20,
                           0.01, 1);
        });
        double const tf = BestSeconds(repetitions, [&] {
            if (Alpha_1(t.cwt.data(), t.freq.data(), fast.data(), t.N, t.n, 0.0, 2.0, 20, 0.01,
                        1) != 0)
                std::abort();
        });
        same &= Report("Alpha_1 32x4096, epsilon 0.01, 20 steps", tl, tf, literal, fast);
    }
    {
        Transform const t = Make(16, 1024, 3);
        std::vector<double> literal(t.N), fast(t.N);
        double const tl = BestSeconds(repetitions, [&] {
            LiteralAlpha_2(t.cwt.data(), t.freq.data(), literal.data(), t.N, t.n, -1.0, 1.0, 12,
                           0.02, 1);
        });
        double const tf = BestSeconds(repetitions, [&] {
            if (Alpha_2(t.cwt.data(), t.freq.data(), fast.data(), t.N, t.n, -1.0, 1.0, 12, 0.02,
                        1) != 0)
                std::abort();
        });
        same &= Report("Alpha_2 16x1024, epsilon 0.02, 12 steps", tl, tf, literal, fast);
    }
    return same ? 0 : 1;
}
