// The generator, the variates and the levwalk gateway.
#include "interface/matrix_interface.h"
#include "levwalk/stable.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

void LAB_stabletail();
void LAB_stablecov();

namespace {

using standin::Array;
using standin::Call;

constexpr double kPi = 3.141592653589793;

TEST(Rand48, MatchesTheCLibraryStream) {
    for (long seed : {0L, 1L, 42L, -1L, -123456789L, 2147483647L, 1L << 40, -(1L << 40) + 7}) {
        srand48(seed);
        Rand48 ours(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(ours.Next(), drand48()) << seed << " at " << i;
    }
}

TEST(Rand48, JumpEqualsStepping) {
    for (std::uint64_t count : {0ull, 1ull, 2ull, 3ull, 1000ull, 123457ull}) {
        Rand48 stepped(99), jumped(99);
        for (std::uint64_t i = 0; i < count; ++i) stepped.Next();
        jumped.Jump(count);
        EXPECT_EQ(jumped.State(), stepped.State()) << count;
    }
}

// The draws stable_s makes for one variate: U from the 2nd, W from the 4th.
struct Draws {
    double u, w;
};
Draws NextDraws(Rand48& r) {
    r.Next();
    double const d2 = r.Next();
    r.Next();
    double const d4 = r.Next();
    return {(d2 - 0.5) * kPi, -std::log(1.0 - d4)};
}

double General(double alpha, double beta, Draws d) {
    double const p = std::pow(std::cos(d.u), 1 / alpha);
    double const e = (1 - alpha) / alpha;
    double const phi0 = (1 - std::fabs(1 - alpha)) * (beta * -1.5707963267948966) / alpha;
    double const a = (d.u - phi0) * alpha;
    return (std::sin(a) / p) * std::pow(std::cos(d.u - a) / d.w, e);
}

TEST(StableS, EachBranchIsItsFormulaOnTheSecondAndFourthDraws) {
    struct Case {
        double alpha, beta;
        double (*formula)(double alpha, double beta, Draws d);
    };
    Case const cases[] = {
        {2.0, 0.7, [](double, double, Draws d) { return 2 * std::sqrt(d.w) * std::sin(d.u); }},
        {1.0, 0.0, [](double, double, Draws d) { return std::tan(d.u); }},
        {1.0, 0.5,
         [](double, double beta, Draws d) {
             double const t = beta * d.u + kPi / 2;
             return (2 / kPi) * (t * std::tan(d.u) -
                                 beta * std::log(std::cos(d.u) * (kPi / 2 * d.w) / t));
         }},
        {1.5, 0.0, General},
        {0.5, 1.0, General},
        {1.5, -0.3, General},
        {1.0 + 1e-15, 0.2, General},
    };
    for (Case const& c : cases) {
        stable_seed(2024);
        Rand48 mirror(2024);
        for (int i = 0; i < 200; ++i) {
            double const expected = c.formula(c.alpha, c.beta, NextDraws(mirror));
            double const got = stable_s(c.alpha, c.beta);
            ASSERT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected)))
                << "alpha " << c.alpha << " beta " << c.beta << " variate " << i;
        }
        EXPECT_EQ(stable_stream().State(), mirror.State()) << "four draws per variate";
    }
}

TEST(StableS, UniformAndExponentialTakeOneDrawEach) {
    stable_seed(5);
    Rand48 mirror(5);
    EXPECT_EQ(stable_uniform(), (mirror.Next() - 0.5) * kPi);
    EXPECT_EQ(stable_expo(), -std::log(1.0 - mirror.Next()));
}

// The walk drawn on all cores is the sequential stream, value for value.
TEST(StableWalk, EqualsSequentialVariatesAndRunningSums) {
    for (std::int32_t n : {0, 1, 7, 100000}) {
        stable_seed(77);
        std::vector<double> walk(n + 1), inc(n);
        stable_walk(1.5, 0.5, 0.25, 2.0, n, walk.data(), inc.data());
        std::uint64_t const after = stable_stream().State();
        stable_seed(77);
        double sum = 0.0;
        ASSERT_EQ(walk[0], 0.0);
        for (std::int32_t i = 0; i < n; ++i) {
            double const v = stable_s(1.5, 0.5) * 2.0 + 0.25;
            ASSERT_EQ(inc[i], v) << i;
            sum = v + sum;
            ASSERT_EQ(walk[i + 1], sum) << i;
        }
        EXPECT_EQ(stable_stream().State(), after) << n;
    }
}

TEST(Levwalk, ShapesAndCountTruncation) {
    struct Case {
        double count;
        std::size_t n;
    };
    for (Case c : {Case{0, 0}, Case{3.9, 3}, Case{-0.5, 0}, Case{10, 10}}) {
        Array a = standin::Scalar(1.5), b = standin::Scalar(0), m = standin::Scalar(0),
              s = standin::Scalar(1), n = standin::Scalar(c.count);
        auto r = Call(2, {a.get(), b.get(), m.get(), s.get(), n.get()});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(standin::Rows(r[0].get()), c.n + 1);
        EXPECT_EQ(standin::Cols(r[0].get()), 1u);
        EXPECT_EQ(standin::Rows(r[1].get()), c.n);
        EXPECT_EQ(standin::Values(r[0].get())[0], 0.0);
        // the stand-in starts results as NaN: every element must be written
        for (auto const& result : r)
            for (double v : standin::Values(result.get())) EXPECT_FALSE(std::isnan(v));
    }
}

TEST(Levwalk, ConsecutiveCallsContinueTheStream) {
    Array a = standin::Scalar(1.2), b = standin::Scalar(0.3), m = standin::Scalar(0),
          s = standin::Scalar(1), n = standin::Scalar(50);
    auto first = Call(1, {a.get(), b.get(), m.get(), s.get(), n.get()});
    auto second = Call(1, {a.get(), b.get(), m.get(), s.get(), n.get()});
    EXPECT_NE(standin::Values(first[0].get()), standin::Values(second[0].get()));
}

TEST(Levwalk, ResultsByRoom) {
    Array a = standin::Scalar(2), b = standin::Scalar(0), m = standin::Scalar(0),
          s = standin::Scalar(1), n = standin::Scalar(5);
    EXPECT_EQ(Call(0, {a.get(), b.get(), m.get(), s.get(), n.get()}).size(), 1u);  // ans
    auto one = Call(1, {a.get(), b.get(), m.get(), s.get(), n.get()});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(standin::Rows(one[0].get()), 6u);
}

TEST(Levwalk, IntegerAndSingleArgumentsAreReadAsNumbers) {
    Array a = standin::Numeric(mxSINGLE_CLASS, 1, 1, {2}), b = standin::Numeric(mxINT8_CLASS, 1, 1, {0}),
          m = standin::Numeric(mxUINT8_CLASS, 1, 1, {3}), s = standin::Numeric(mxINT32_CLASS, 1, 1, {0}),
          n = standin::Numeric(mxINT16_CLASS, 1, 1, {4});
    auto r = Call(2, {a.get(), b.get(), m.get(), s.get(), n.get()});
    EXPECT_EQ(standin::Values(r[1].get()), (std::vector<double>{3, 3, 3, 3}));  // sigma 0, mu 3
}

TEST(Levwalk, BadArgumentsRaiseTheirMessages) {
    Array one = standin::Scalar(1), text = standin::String("x"), empty = standin::Doubles(0, 0, {}),
          negative = standin::Scalar(-1), nan = standin::Scalar(NAN),
          huge = standin::Scalar(2147483647.0), cell = standin::Cell(1, 1);
    struct Case {
        std::vector<mxArray const*> args;
        char const* message;
    };
    auto o = one.get();
    std::vector<Case> const cases = {
        {{o, o, o, o}, "levwalk : you must give 5 input parameters\n"},
        {{o, o, o, o, o, o, o}, "levwalk : you must give 5 input parameters\n"},
        {{o, text.get(), o, o, o}, "MatrixGetScalar : matrix must be numeric\n"},
        {{o, o, o, o, cell.get()}, "MatrixGetScalar : matrix must be numeric\n"},
        {{o, o, empty.get(), o, o}, "MatrixGetScalar : matrix must not be empty\n"},
        {{o, o, o, o, negative.get()}, "levwalk : the number of steps n must be a number, 0 or more\n"},
        {{o, o, o, o, nan.get()}, "levwalk : the number of steps n must be a number, 0 or more\n"},
        {{o, o, o, o, huge.get()}, "levwalk : the number of steps n is too large\n"},
    };
    for (Case const& c : cases) {
        std::size_t const live = standin::LiveArrays();
        try {
            Call(2, c.args);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (standin::HostError const& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(standin::LiveArrays(), live) << "a matrix was left behind";
    }
}

TEST(Levwalk, ResultThatCannotBeMadeEndsTheCallCleanly) {
    Array o = standin::Scalar(1), n = standin::Scalar(3);
    std::size_t const live = standin::LiveArrays();
    standin::FailNextCreate();
    try {
        Call(2, {o.get(), o.get(), o.get(), o.get(), n.get()});
        ADD_FAILURE() << "no error";
    } catch (standin::HostError const& e) {
        EXPECT_STREQ(e.what(), "levwalk : Not enough memory\n");
    }
    EXPECT_EQ(standin::LiveArrays(), live);
}

// What a call seeded with seed returns: the increments and running sums of
// n sequential stable_s draws after stable_seed(seed).
struct Walk {
    std::vector<double> walk, increments;
};
Walk SequentialWalk(std::int64_t seed, double alpha, double beta, double mu, double sigma,
                    std::int32_t n) {
    stable_seed(seed);
    Walk w{{0.0}, {}};
    for (std::int32_t i = 0; i < n; ++i) {
        double const v = stable_s(alpha, beta) * sigma + mu;
        w.increments.push_back(v);
        w.walk.push_back(v + w.walk.back());
    }
    return w;
}

std::vector<Array> LevwalkCall(double alpha, double beta, double mu, double sigma, double n,
                               mxArray const* seed = nullptr) {
    Array a = standin::Scalar(alpha), b = standin::Scalar(beta), m = standin::Scalar(mu),
          s = standin::Scalar(sigma), count = standin::Scalar(n);
    std::vector<mxArray const*> args{a.get(), b.get(), m.get(), s.get(), count.get()};
    if (seed) args.push_back(seed);
    return Call(2, args);
}

// Seeds of every kind the host may hand over, down to the ends of the int64
// range; the large count is drawn on several threads.
TEST(Levwalk, SeededCallEqualsTheSequentialStreamOfThatSeed) {
    struct Case {
        Array seed;
        std::int64_t value;
        std::int32_t n;
    };
    Case cases[] = {
        {standin::Scalar(0), 0, 5},
        {standin::Scalar(42), 42, 1000},
        {standin::Scalar(-1), -1, 10},
        {standin::Scalar(0x1p40 + 5), (std::int64_t{1} << 40) + 5, 10},
        {standin::Scalar(-0x1p63), std::numeric_limits<std::int64_t>::min(), 10},
        {standin::Scalar(0x1p63 - 1024), std::numeric_limits<std::int64_t>::max() - 1023, 10},
        {standin::Numeric(mxINT64_CLASS, 1, 1, {-123456789}), -123456789, 10},
        {standin::Numeric(mxSINGLE_CLASS, 1, 1, {7}), 7, 10},
        {standin::Sparse(1, 1, {3}), 3, 10},
        {standin::Scalar(2024), 2024, 1 << 17},
    };
    for (Case const& c : cases) {
        auto const r = LevwalkCall(1.5, 0.5, 0.25, 2.0, c.n, c.seed.get());
        std::uint64_t const after = stable_stream().State();
        Walk const expected = SequentialWalk(c.value, 1.5, 0.5, 0.25, 2.0, c.n);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(standin::Values(r[1].get()), expected.increments) << c.value;
        EXPECT_EQ(standin::Values(r[0].get()), expected.walk) << c.value;
        EXPECT_EQ(after, stable_stream().State()) << c.value;
    }
}

// Tied to the C library, not to our Rand48: with alpha = 2 the first
// increment is 2*sqrt(W)*sin(U) from the 2nd and 4th drand48 values.
TEST(Levwalk, SeedActsAsSrand48) {
    for (long seed : {0L, 31415L, -2L, (1L << 35) + 11, -(1L << 50) - 3}) {
        Array s = standin::Scalar(static_cast<double>(seed));
        auto const r = LevwalkCall(2, 0, 0, 1, 3, s.get());
        srand48(seed);
        for (double got : standin::Values(r[1].get())) {
            drand48();
            double const u = (drand48() - 0.5) * kPi;
            drand48();
            double const w = -std::log(1.0 - drand48());
            EXPECT_EQ(got, (std::sqrt(w) + std::sqrt(w)) * std::sin(u)) << seed;
        }
    }
}

TEST(Levwalk, SeededCallsRepeatAndLaterCallsContinueTheStream) {
    Array seed = standin::Scalar(9), other = standin::Scalar(10);
    auto const first = LevwalkCall(1.2, -0.3, 0, 1, 10, seed.get());
    auto const next = LevwalkCall(1.2, -0.3, 0, 1, 7);
    auto const again = LevwalkCall(1.2, -0.3, 0, 1, 10, seed.get());
    auto const different = LevwalkCall(1.2, -0.3, 0, 1, 10, other.get());
    EXPECT_EQ(standin::Values(again[1].get()), standin::Values(first[1].get()));
    EXPECT_NE(standin::Values(different[1].get()), standin::Values(first[1].get()));

    Walk const whole = SequentialWalk(9, 1.2, -0.3, 0, 1, 17);
    EXPECT_EQ(standin::Values(first[1].get()),
              std::vector<double>(whole.increments.begin(), whole.increments.begin() + 10));
    EXPECT_EQ(standin::Values(next[1].get()),
              std::vector<double>(whole.increments.begin() + 10, whole.increments.end()));
}

// A bad seed is refused before anything is made or drawn.
TEST(Levwalk, BadSeedsRaiseTheirMessagesAndLeaveTheStream) {
    struct Case {
        Array seed;
        char const* message;
    };
    char const* const notScalar = "levwalk : the seed must be a real numeric scalar\n";
    char const* const notWhole = "levwalk : the seed must be a whole number\n";
    char const* const outOfRange = "levwalk : the seed must lie within the signed 64-bit range\n";
    Case const cases[] = {
        {standin::Complex(1, 1, {1}, {1}), notScalar},
        {standin::Doubles(1, 2, {1, 2}), notScalar},
        {standin::Doubles(0, 0, {}), notScalar},
        {standin::String("7"), notScalar},
        {standin::Logical(1, 1, {1}), notScalar},
        {standin::Cell(1, 1), notScalar},
        {standin::Scalar(NAN), notWhole},
        {standin::Scalar(INFINITY), notWhole},
        {standin::Scalar(-INFINITY), notWhole},
        {standin::Scalar(2.5), notWhole},
        {standin::Scalar(-1e-300), notWhole},
        {standin::Scalar(0x1p63), outOfRange},
        {standin::Scalar(std::nextafter(-0x1p63, -INFINITY)), outOfRange},
        {standin::Scalar(1e300), outOfRange},
    };
    stable_seed(5);
    std::uint64_t const state = stable_stream().State();
    for (Case const& c : cases) {
        std::size_t const live = standin::LiveArrays();
        try {
            LevwalkCall(1.5, 0, 0, 1, 10, c.seed.get());
            ADD_FAILURE() << "no error for " << c.message;
        } catch (standin::HostError const& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(standin::LiveArrays(), live) << "a matrix was left behind";
        EXPECT_EQ(stable_stream().State(), state) << c.message;
    }
}

// The folder's host entry point is levwalk's; the other gateways built from
// this folder are run through the same boundary directly, so that their
// reads at the ends of the sorted copies run under the sanitizers too.
double RunEstimator(void (*gateway)(), char const* name, std::vector<mxArray const*> const& args) {
    mxArray* slot = nullptr;
    InterfRun(1, reinterpret_cast<Matrix*>(&slot), static_cast<int>(args.size()),
              reinterpret_cast<ConstMatrix const*>(args.data()), gateway, name);
    Array const result(slot);
    EXPECT_EQ(standin::Rows(result.get()), 1u);
    EXPECT_EQ(standin::Cols(result.get()), 1u);
    return standin::Values(result.get())[0];
}

TEST(Estimators, ReadTheEndsOfTheirSortedCopies) {
    // 2k = n: the 2k-th largest is the smallest value.
    Array x = standin::Doubles(1, 4, {8, 1, 2, 4}), two = standin::Scalar(2),
          one = standin::Scalar(1);
    EXPECT_DOUBLE_EQ(RunEstimator(&LAB_stabletail, "stabletail", {x.get(), two.get()}), 0.5);
    Array pair = standin::Doubles(2, 1, {3, 6});
    EXPECT_DOUBLE_EQ(RunEstimator(&LAB_stabletail, "stabletail", {pair.get(), one.get()}), 1.0);

    // k = n - 1: the scale is the smallest modulus. The largest point lies
    // at angle pi/4; the other one counted lies at angle 0 and adds nothing.
    Array re = standin::Doubles(3, 1, {0.5, 3, 1}), im = standin::Doubles(1, 3, {0, 3, 0}),
          k = standin::Scalar(2), p = standin::Scalar(2);
    double const t = 24 * kPi / 101;
    EXPECT_NEAR(RunEstimator(&LAB_stablecov, "stablecov", {re.get(), im.get(), k.get(), p.get()}),
                std::sin(t) * std::cos(t) * 0.25 / 3, 1e-15);
    EXPECT_EQ(standin::Values(re.get()), (std::vector<double>{0.5, 3, 1}));
}

}  // namespace
