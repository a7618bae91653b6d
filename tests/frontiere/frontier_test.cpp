#include "frontiere/frontier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "reference.h"

namespace {

constexpr int kGrid = 100;

std::vector<double> Estimate(reference::Transform const& t, int a, double epsilon,
                        double lower = 0.0, double upper = 2.0, int G = kGrid) {
    std::vector<double> out(G, 12345.0);
    EXPECT_EQ(Frontiere(t.cwt.data(), t.freq.data(), out.data(), t.N, t.n, a, lower, upper, G,
                        epsilon),
              0);
    return out;
}

struct WindowCase {
    std::string name;
    int a;
    double epsilon;
    double lower, upper;
    int G;
};

class FrontiereAgainstReference : public ::testing::TestWithParam<WindowCase> {};

// Random data with zero coefficients, windows inside, cut at either end,
// centred outside the signal, and covering all of it.
TEST_P(FrontiereAgainstReference, MatchesTwoPassFit) {
    WindowCase const& c = GetParam();
    reference::Transform const t = reference::Random(6, 40, 7);
    std::vector<double> const out = Estimate(t, c.a, c.epsilon, c.lower, c.upper, c.G);
    int counted = 0;
    for (int i = 0; i < c.G; ++i) {
        double const h = c.lower + i * (c.upper - c.lower) / c.G;
        double const expected = reference::FallOff(t, c.a, h, c.epsilon);
        EXPECT_NEAR(out[i], expected, 1e-9 * std::max(1.0, std::fabs(expected))) << "i = " << i;
        counted += expected > -1e64;
    }
    EXPECT_EQ(counted, c.G);  // every case has a real fall-off to compare
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FrontiereAgainstReference,
    ::testing::Values(WindowCase{"Inside", 20, 0.1, 0.0, 2.0, kGrid},
                      WindowCase{"CutAtStart", 1, 0.1, 0.0, 2.0, kGrid},
                      WindowCase{"CutAtEnd", 38, 0.1, 0.0, 2.0, kGrid},
                      WindowCase{"CentreBeforeSignal", -2, 0.1, 0.0, 2.0, kGrid},
                      WindowCase{"CentreAfterSignal", 42, 0.1, 0.0, 2.0, kGrid},
                      WindowCase{"WholeSignal", 13, 2.0, 0.0, 2.0, kGrid},
                      WindowCase{"OtherGrid", 20, 0.1, -1.0, 3.0, 7}),
    [](auto const& info) { return info.param.name; });

struct EmptyCase {
    std::string name;
    int n, N, a;
    double epsilon;
};

class FrontiereWithoutFallOff : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(FrontiereWithoutFallOff, GivesSentinelEverywhere) {
    EmptyCase const& c = GetParam();
    reference::Transform const t = reference::Random(c.n, c.N, 3);
    for (double const v : Estimate(t, c.a, c.epsilon)) EXPECT_EQ(v, kNoFallOff);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontiereWithoutFallOff,
    ::testing::Values(EmptyCase{"SingleFrequency", 1, 40, 20, 0.2},
                      EmptyCase{"HalfWidthBelowOne", 6, 40, 20, 0.024},
                      EmptyCase{"NegativeEpsilon", 6, 40, 20, -0.1},
                      EmptyCase{"NaNEpsilon", 6, 40, 20, NAN},
                      EmptyCase{"WindowAfterSignal", 6, 40, 44, 0.1},
                      EmptyCase{"WindowBeforeSignal", 6, 40, -5, 0.1},
                      EmptyCase{"NoPositions", 6, 0, 0, 0.5},
                      EmptyCase{"NoFrequencies", 0, 40, 20, 0.2},
                      EmptyCase{"ExtremeCentreAndWidth", 6, 40,
                                std::numeric_limits<std::int32_t>::min(), 1e300}),
    [](auto const& info) { return info.param.name; });

// Three positions around a = 1: column 0 is all zeros, the centre is
// degenerate (every w is 0) and column 2 has one zero among three, so only
// its two non-zero pairs remain and the fall-off is their two-point slope.
TEST(Frontiere, ZeroCoefficientsDropOut) {
    reference::Transform t;
    t.N = 3;
    t.n = 3;
    t.freq = {0.5, 0.25, 0.125};
    t.cwt = {0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 0.7, 0.0, 1.9};
    std::vector<double> const out = Estimate(t, 1, 1.0 / 3.0);
    for (int i = 0; i < kGrid; ++i) {
        double const h = 0.02 * i;
        auto v = [&](int l) { return std::log(t.cwt[6 + l]) + (h + 0.5) * std::log(3 * t.freq[l]); };
        auto w = [&](int l) { return std::log1p(t.freq[l]); };
        double const expected = -(v(2) - v(0)) / (w(2) - w(0));
        EXPECT_NEAR(out[i], expected, 1e-12 * std::fabs(expected)) << "i = " << i;
    }
}

// Element i uses h grown by i additions of the step, not lower + i*step;
// from i = 18 on the two differ in the last bit.
TEST(Frontiere, ExponentGrowsByRepeatedAddition) {
    reference::Transform const t = reference::Random(6, 40, 11);
    std::vector<double> const out = Estimate(t, 20, 0.1);
    double h = 0.0;
    int differs = 0;
    for (int i = 0; i < kGrid; ++i, h += 0.02) {
        EXPECT_EQ(out[i], Estimate(t, 20, 0.1, h, h + 1.0, 1)[0]) << "i = " << i;
        differs += Estimate(t, 20, 0.1, i * 0.02, 1.0, 1)[0] != out[i];
    }
    EXPECT_GT(differs, 0);
}

// Every working block, when it cannot be taken, ends the call with 1 and
// an untouched output.
TEST(Frontiere, MissingMemoryReturnsOneAndWritesNothing) {
    reference::Transform const t = reference::Random(6, 40, 5);
    std::vector<double> const expected = Estimate(t, 20, 0.1);
    int const failures = CheckEveryAllocationFailure(
        [&t](double* out) {
            return Frontiere(t.cwt.data(), t.freq.data(), out, t.N, t.n, 20, 0.0, 2.0, kGrid,
                             0.1);
        },
        expected);
    EXPECT_GE(failures, 3);
}

}  // namespace
