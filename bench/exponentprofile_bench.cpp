// The exponent profile of a 65,536-position transform (37 frequencies: four
// per octave over periods 16 to N/8, one neighbour on each side, 16 halving
// steps over [0, 2]) against the literal form of its searches, side by side
// in one run: prints the times, the ratios and whether the outputs are
// bit-identical. Exits 1 when they are not.
//
//   exponentprofile_bench [repetitions]   (best of `repetitions`, default 3)
#include "bench/side_by_side.h"
#include "frontiere/profile.h"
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
    std::int32_t N, n;
    std::vector<double> cwt, freq;
};

// The modulus of a transform of a signal whose exponent rises from 0.2 to
// 0.8: s^(H + 1/2) times a log-normal factor, so that the searches move both
// ways as on real signals.
Transform Make(std::int32_t N, unsigned seed) {
    Transform t{N, 0, {}, {}};
    for (double period = 16.0; period <= N / 8.0 * (1 + 1e-12); period *= std::exp2(0.25))
        t.freq.push_back(1.0 / period);
    t.n = static_cast<std::int32_t>(t.freq.size());
    t.cwt.resize(static_cast<std::size_t>(t.n) * N);
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (std::int32_t j = 0; j < N; ++j) {
        double const H = 0.2 + 0.6 * j / N;
        for (std::int32_t l = 0; l < t.n; ++l)
            t.cwt[l + static_cast<std::size_t>(j) * t.n] =
                std::pow(1.0 / t.freq[l], H + 0.5) * std::exp(noise(generator));
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int const repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::int32_t const N = 65536, steps = 16;
    double const epsilon = 1.5 / N, low = 0.0, high = 2.0;
    Transform const t = Make(N, 1);
    std::printf("exponent profile: %d positions, %d frequencies, %d steps over [%g, %g], "
                "epsilon %g/N\n",
                N, t.n, steps, low, high, epsilon * N);

    struct Case {
        char const* what;
        ProfileSearch search;
        bool flag;
    };
    Case const cases[] = {{"search 1 (Alpha_1), flag 0", ProfileSearch::fallOff, false},
                          {"search 1 (Alpha_1), flag 1", ProfileSearch::fallOff, true},
                          {"search 2 (Alpha_2), flag 1", ProfileSearch::scaleSlope, true}};
    bool same = true;
    for (Case const& c : cases) {
        SearchBounds const b = ProfileSearchBounds(c.search, low, high);
        auto const literalSearch =
            c.search == ProfileSearch::fallOff ? literal::Alpha_1 : literal::Alpha_2;
        std::vector<double> literal(N), fast(N);
        double const tl = BestSeconds(repetitions, [&] {
            literalSearch(t.cwt.data(), t.freq.data(), literal.data(), N, t.n, b.lower, b.upper,
                          steps, epsilon, c.flag);
        });
        double const tf = BestSeconds(repetitions, [&] {
            if (ExponentProfile(t.cwt.data(), t.freq.data(), fast.data(), N, t.n, epsilon, low,
                                high, steps, c.search, c.flag) != 0)
                std::abort();
        });
        same &= Report(c.what, tl, tf, literal, fast);
    }
    return same ? 0 : 1;
}
