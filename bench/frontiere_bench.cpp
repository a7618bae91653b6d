// Frontiere, Alpha_1 and Alpha_2 against their literal form (every logarithm taken
// inside the loops), side by side in one run: prints the times, the ratios,
// and whether the outputs are bit-identical. Exits 1 when they are not.
//
//   frontiere_bench [repetitions]   (best of `repetitions`, default 3)
#include "bench/side_by_side.h"
#include "frontiere/frontier.h"
#include "tests/frontiere/literal_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    int const repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bool same = true;

    {
        Transform const t = Make(64, 8192, 1);
        std::int32_t const a = 8192 / 2;
        std::vector<double> literal(100), fast(100);
        double const tl = BestSeconds(repetitions, [&] {
            literal::Frontiere(t.cwt.data(), t.freq.data(), literal.data(), t.N, t.n, a, 0.0, 2.0,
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
            literal::Alpha_1(t.cwt.data(), t.freq.data(), literal.data(), t.N, t.n, 0.0, 2.0, 20,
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
            literal::Alpha_2(t.cwt.data(), t.freq.data(), literal.data(), t.N, t.n, -1.0, 1.0, 12,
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
