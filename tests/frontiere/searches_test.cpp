/*
 * Checks the two exponent searches, Alpha_1 and Alpha_2, and the row setup init_AC against plain
 * references. SearchAll runs one search over every position of a transform. Halving then replays
 * the same halving steps over a criterion computed by reference::FallOff or reference::ScaleSlope,
 * so the outputs can be compared exactly. Further cases fix the criterion, either with no counted
 * fit or with an exact power law, to pin down which way each step goes. Allocation-failure cases
 * check that a failed allocation returns 1.
 */
#include "frontiere/frontier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "reference.h"

namespace {

using Search = int (*)(double const*, double const*, double*, std::int32_t, std::int32_t, double,
                       double, std::int32_t, double, std::int32_t);

// The output starts filled with 12345.0, so a position the search never writes cannot match the
// value the tests expect for it; a nonzero return code is reported as a failure.
std::vector<double> SearchAll(Search search, reference::Transform const& t, double lower, double upper,
                        int steps, double epsilon, int flag) {
    std::vector<double> out(t.N, 12345.0);
    EXPECT_EQ(search(t.cwt.data(), t.freq.data(), out.data(), t.N, t.n, lower, upper, steps,
                     epsilon, flag),
              0);
    return out;
}

// The halving search written out, over a criterion computed by the plain
// references: g starts at lower and moves by (upper-lower)/4, /8, ...
double Halving(std::function<double(double)> const& criterion, double lower, double upper,
               int steps, bool flag, bool downWhenPositive) {
    // The probe starts at lower and half at half the range; for a step down, g loses the old half
    // before the new half is added back. With lower 0.25, upper 2.25 and three steps down: g =
    // -0.75 then -0.25, -0.75 then -0.5, -0.75 then -0.625, which is lower - 0.875.
    double g = lower, half = 0.5 * (upper - lower);
    for (int k = 0; k < steps; ++k) {
        // With the flag, the probe itself is added to the criterion, so the search homes in where
        // criterion(g) = -g rather than where criterion(g) = 0.
        double const F = criterion(g) + (flag ? g : 0.0);
        // Alpha_1 steps down on a negative criterion and Alpha_2 on a positive one;
        // downWhenPositive picks between the two rules.
        if (downWhenPositive ? F > 0.0 : F < 0.0) g -= half;
        half *= 0.5;
        g += half;
    }
    return g;
}

// One parameter set: the search window [lower, upper], the number of halving steps, epsilon for
// the criterion, and the flag.
struct SearchCase {
    std::string name;
    double lower, upper;
    int steps;
    double epsilon;
    int flag;
};

class SearchAgainstReference : public ::testing::TestWithParam<SearchCase> {};

// Every position, including those whose neighbourhood is cut at either end;
// the searched exponents are dyadic steps, so the outputs match exactly.
TEST_P(SearchAgainstReference, Alpha1FollowsFallOffSign) {
    SearchCase const& c = GetParam();
    reference::Transform const t = reference::Random(6, 40, 21);
    std::vector<double> const out = SearchAll(Alpha_1, t, c.lower, c.upper, c.steps, c.epsilon, c.flag);
    // Counts positions whose expected result differs from the walk that steps down every time, so
    // the test fails if no criterion ever turned the search upward.
    int up = 0;
    for (int i = 0; i < t.N; ++i) {
        auto criterion = [&](double g) { return reference::FallOff(t, i, g, c.epsilon); };
        double const expected = Halving(criterion, c.lower, c.upper, c.steps, c.flag, false);
        EXPECT_EQ(out[i], expected) << "position " << i;
        // A constant -1 criterion with no flag steps down at every step, giving the all-downward
        // walk for this window and step count.
        up += expected != Halving([](double) { return -1.0; }, c.lower, c.upper, c.steps, false,
                                  false);
    }
    EXPECT_GT(up, 0);  // not every search ran straight down
}

TEST_P(SearchAgainstReference, Alpha2FollowsScaleSlopeSign) {
    SearchCase const& c = GetParam();
    reference::Transform const t = reference::Random(6, 40, 22);
    std::vector<double> const out = SearchAll(Alpha_2, t, c.lower, c.upper, c.steps, c.epsilon, c.flag);
    int down = 0;
    for (int i = 0; i < t.N; ++i) {
        auto criterion = [&](double g) { return reference::ScaleSlope(t, i, g, c.epsilon); };
        // Alpha_2 reports the negated probe, so the expected value is the negated halving result.
        double const expected = -Halving(criterion, c.lower, c.upper, c.steps, c.flag, true);
        EXPECT_EQ(out[i], expected) << "position " << i;
        // A constant -1 criterion never triggers the step down under downWhenPositive, so this is
        // the all-upward walk.
        down += -expected != Halving([](double) { return -1.0; }, c.lower, c.upper, c.steps,
                                     false, true);
    }
    EXPECT_GT(down, 0);  // not every search ran straight up
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchAgainstReference,
                         ::testing::Values(SearchCase{"Plain", 0.0, 2.0, 8, 0.1, 0},
                                           SearchCase{"WithFlag", -1.0, 3.0, 10, 0.1, 1},
                                           SearchCase{"WideWindow", 0.0, 2.0, 6, 0.4, 1}),
                         [](auto const& info) { return info.param.name; });

struct FixedCase {
    std::string name;
    int n;
    double epsilon;
    int flag;
};

class SearchWithoutCriterion : public ::testing::TestWithParam<FixedCase> {};

// With no counted fit the criterion is -1e64 (flag or not): Alpha_1 steps
// down every time and Alpha_2 up; steps <= 0 leaves lower as it is.
TEST_P(SearchWithoutCriterion, MovesOneWayEveryStep) {
    FixedCase const& c = GetParam();
    reference::Transform const t = reference::Random(c.n, 12, 4);
    double const lower = 0.25, upper = 2.25;  // range 2
    struct Expect {
        int steps;
        double drift;  // lower - drift for Alpha_1, -(lower + drift) for Alpha_2
    };
    // Steps of -1 and 0 leave lower unchanged. One step down moves by half the range of 2 and back
    // by a quarter, a drift of 0.5. Three steps add 0.25 and 0.125, a drift of 0.875.
    for (Expect const e : {Expect{-1, 0.0}, Expect{0, 0.0}, Expect{1, 0.5}, Expect{3, 0.875}}) {
        for (double const v : SearchAll(Alpha_1, t, lower, upper, e.steps, c.epsilon, c.flag))
            EXPECT_EQ(v, lower - e.drift) << "steps " << e.steps;
        for (double const v : SearchAll(Alpha_2, t, lower, upper, e.steps, c.epsilon, c.flag))
            EXPECT_EQ(v, -(lower + e.drift)) << "steps " << e.steps;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchWithoutCriterion,
                         ::testing::Values(FixedCase{"SingleFrequency", 1, 0.3, 1},
                                           FixedCase{"NegativeEpsilon", 5, -0.3, 1},
                                           FixedCase{"NaNEpsilon", 5, NAN, 0}),
                         [](auto const& info) { return info.param.name; });

// Coefficients s_l^alpha * e^(beta_j) with the position alone (m = 0):
// Alpha_1's fits are all degenerate, while Alpha_2 still fits ln|c| against
// ln s_l and, with the flag, homes in on g = -(alpha - 1/2).
TEST(Searches, PositionAloneWithExactPowerLaw) {
    double const alpha = 0.8;
    reference::Transform t;
    t.N = 16;
    t.n = 5;
    // The frequencies halve from 0.5 down to 1/32.
    for (int l = 0; l < t.n; ++l) t.freq.push_back(std::ldexp(0.5, -l));
    for (int j = 0; j < t.N; ++j)
        for (int l = 0; l < t.n; ++l)
            t.cwt.push_back(std::pow(1.0 / (t.N * t.freq[l]), alpha) * std::exp(0.1 * j));
    double const epsilon = 0.9 / t.N;
    // Four steps down from 0 over a range of 2 give 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375 below
    // lower.
    for (double const v : SearchAll(Alpha_1, t, 0.0, 2.0, 4, epsilon, 1)) EXPECT_EQ(v, -0.9375);
    // After 40 halvings the step is about 2^-40, well inside 1e-9; the negated probe -(alpha -
    // 1/2) reads as 0.3.
    for (double const v : SearchAll(Alpha_2, t, 0.0, 2.0, 40, epsilon, 1))
        EXPECT_NEAR(v, alpha - 0.5, 1e-9);
    // Without the flag the criterion stays at alpha - 1/2 > 0: straight down.
    for (double const v : SearchAll(Alpha_2, t, 0.0, 2.0, 3, epsilon, 0)) EXPECT_EQ(v, 0.875);
}

TEST(InitAC, FillsScalesAndLogModuli) {
    reference::Transform const t = reference::Random(4, 9, 8);
    std::vector<std::unique_ptr<double[]>> rows(t.n);
    std::vector<double> scales(t.n);
    // The rows are handed back as unique_ptr<double[]>, so the caller owns every row init_AC
    // fills.
    ASSERT_EQ(init_AC(t.cwt.data(), t.freq.data(), rows.data(), scales.data(), t.N, t.n), 0);
    for (int l = 0; l < t.n; ++l) {
        EXPECT_DOUBLE_EQ(scales[l], 1.0 / (9 * t.freq[l]));
        ASSERT_NE(rows[l], nullptr);
        for (int j = 0; j < t.N; ++j) {
            double const c = t.cwt[l + j * t.n];
            if (c == 0.0)
                EXPECT_EQ(rows[l][j], -INFINITY);
            else
                EXPECT_DOUBLE_EQ(std::exp(rows[l][j]), std::fabs(c));
        }
    }
}

// A zero or negative count of frequencies returns 0 and leaves both the scale and the row pointer
// untouched.
TEST(InitAC, NoFrequenciesWritesNothing) {
    double const cwt[1] = {1.0}, freq[1] = {1.0};
    double scale = 3.0;
    std::unique_ptr<double[]> row;
    EXPECT_EQ(init_AC(cwt, freq, &row, &scale, 1, 0), 0);
    EXPECT_EQ(init_AC(cwt, freq, &row, &scale, 1, -2), 0);
    EXPECT_EQ(scale, 3.0);
    EXPECT_EQ(row, nullptr);
}

// The row that cannot be taken is left null, the ones before stay filled.
TEST(InitAC, MissingRowReturnsOneAtOnce) {
    reference::Transform const t = reference::Random(4, 9, 8);
    std::vector<std::unique_ptr<double[]>> rows(t.n);
    std::vector<double> scales(t.n, -1.0);
    int result;
    {
        // Per the assertions below, one allocation succeeds and the next fails; the scope ends the
        // failing before the checks run.
        FailAllocation fail(1);
        result = init_AC(t.cwt.data(), t.freq.data(), rows.data(), scales.data(), t.N, t.n);
    }
    EXPECT_EQ(result, 1);
    ASSERT_NE(rows[0], nullptr);
    EXPECT_EQ(rows[0][3], t.LogModulus(0, 3));
    // Rows after the failed one are never attempted, and the last scale keeps its -1, so the
    // return comes before later rows and scales are written.
    EXPECT_EQ(rows[1], nullptr);
    EXPECT_EQ(rows[2], nullptr);
    EXPECT_EQ(scales[3], -1.0);
}

TEST(Searches, MissingMemoryReturnsOneAndWritesNothing) {
    reference::Transform const t = reference::Random(5, 20, 9);
    for (Search const search : {Alpha_1, Alpha_2}) {
        std::vector<double> const expected = SearchAll(search, t, 0.0, 2.0, 5, 0.1, 1);
        // The expected output comes from a run in which nothing failed; at least three forced
        // failures must occur for each search.
        int const failures = CheckEveryAllocationFailure(
            [&t, search](double* out) {
                return search(t.cwt.data(), t.freq.data(), out, t.N, t.n, 0.0, 2.0, 5, 0.1, 1);
            },
            expected);
        EXPECT_GE(failures, 3);
    }
}

}  // namespace
