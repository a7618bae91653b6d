// The stable-law estimation library: sample utilities, complex values, and
// the tail-index and spectral estimators, plus one statistical check against
// the plug-in's own generator.

#include "levwalk/stable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal to the bit, so that -0.0 and 0.0 differ and NaN matches NaN.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameOrBothNaN(double expected, double actual) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "got " << actual;
    } else {
        EXPECT_EQ(expected, actual);
    }
}

// --- sample utilities ---------------------------------------------------------

TEST(StableMean, SumsInArrayOrderFromZero) {
    double const x[] = {1, 2, 3, 4};
    EXPECT_EQ(2.5, stable_E(x, 4));
    // In order: 1e16 + 1 rounds back to 1e16, then -1e16 gives 0, then + 1.
    // Any other order (reversed, pairwise, compensated) gives another value.
    double const cancelling[] = {1e16, 1, -1e16, 1};
    EXPECT_EQ(0.25, stable_E(cancelling, 4));
    double const tail_unread[] = {6, kNaN};
    EXPECT_EQ(6, stable_E(tail_unread, 1));
    EXPECT_TRUE(std::isnan(stable_E(x, 0)));
}

TEST(StableBlockMean, MeanOfBlockCountedFromOne) {
    double const x[] = {1, 2, 3, 4, 5, 6};
    struct Case {
        std::int32_t m, j;
        double mean;
    };
    Case const cases[] = {
        {2, 1, 1.5}, {2, 2, 3.5}, {2, 3, 5.5}, {3, 2, 5.0}, {1, 6, 6.0}, {6, 1, 3.5},
        {0, 1, kNaN},  // nothing added, 0/0
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "m=" << c.m << " j=" << c.j);
        ExpectSameOrBothNaN(c.mean, stable_aggre(x, c.m, c.j));
    }
}

TEST(StableSort, InsertionSortCases) {
    struct Case {
        std::int32_t n;
        std::vector<double> in, out;
    };
    Case const cases[] = {
        {4, {3, 1, 2, 1}, {1, 1, 2, 3}},
        {1, {5, 1}, {5, 1}},  // only the first n elements are touched
        {0, {2, 1}, {2, 1}},
        {-3, {2, 1}, {2, 1}},
        {3, {3, 2, 1}, {1, 2, 3}},
        // Equal keys keep their order: 0.0 and -0.0 compare equal.
        {3, {0.0, -0.0, -1}, {-1, 0.0, -0.0}},
        // A NaN key stays put and no key moves past it.
        {3, {3, kNaN, 1}, {3, kNaN, 1}},
        {4, {kNaN, 2, 1, 0}, {kNaN, 0, 1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " first=" << c.in[0]);
        std::vector<double> x = c.in;
        stable_sort(c.n, x.data());
        ASSERT_EQ(c.out.size(), x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(SameBits(c.out[i], x[i])) << "position " << i << ": " << x[i];
        }
    }
}

TEST(StableSort, AgreesWithStandardStableSortOnSignedZerosAndDuplicates) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> pick(-5, 5);
    std::vector<double> x(300);
    for (double& v : x) {
        int const k = pick(gen);
        v = k == 0 ? (gen() % 2 ? 0.0 : -0.0) : k * 0.5;
    }
    std::vector<double> expected = x;
    std::stable_sort(expected.begin(), expected.end());
    stable_sort(static_cast<std::int32_t>(x.size()), x.data());
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(SameBits(expected[i], x[i])) << "position " << i;
    }
}

TEST(StableRoot, NearestElementEarliestOnTies) {
    struct Case {
        std::vector<double> x;
        std::int32_t n;
        double v;
        std::int32_t k;
        double d;
    };
    Case const cases[] = {
        {{5, 2, 8, 2}, 4, 2, 1, 0},
        {{5, 2, 8, 2}, 4, 7.5, 2, 0.5},
        {{5, 2, 8, 2}, 4, 3.5, 0, 1.5},  // 5 and 2 tie: the earlier wins
        {{5, 2, 8, 2}, 4, -10, 1, 12},
        {{5, 2, 8, 2}, 2, 8, 0, 3},      // x[2] lies beyond n
        {{5, 2}, 0, 1, 0, 4},            // n = 0 still reads x[0]
        {{4, kNaN, 1}, 3, 0, 2, 1},      // a NaN distance is never taken
        {{kNaN, 1}, 2, 0, 0, kNaN},      // ... nor replaced, once it is first
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " v=" << c.v);
        double d = -1;
        std::int32_t k = -1;
        stable_root(c.x.data(), c.n, c.v, &d, &k);
        EXPECT_EQ(c.k, k);
        ExpectSameOrBothNaN(c.d, d);
    }
}

// z[i][j] = i + 3j + ij on the grid xs = ys = (0, 1, 2): bilinear in (x, y),
// so interpolation reproduces it, exactly at dyadic points.
struct PlaneGrid {
    double xs[3] = {0, 1, 2};
    double ys[3] = {0, 1, 2};
    double rows[3][3];
    double const* z[3];
    PlaneGrid() {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) rows[i][j] = i + 3.0 * j + i * j;
            z[i] = rows[i];
        }
    }
    static double Value(double x, double y) { return x + 3 * y + x * y; }
};

TEST(StableBilint, ReproducesBilinearSurfaceInsideTheGrid) {
    PlaneGrid const g;
    double const points[][2] = {{0, 0}, {2, 2},  {0.5, 1.25}, {1, 1},    {1, 0.75},
                                {0.25, 1}, {2, 0}, {0, 2},    {1.875, 0.125}};
    for (auto const& p : points) {
        SCOPED_TRACE(testing::Message() << "(" << p[0] << ", " << p[1] << ")");
        double out = kNaN;
        stable_bilint(g.xs, g.ys, g.z, 3, 3, p[0], p[1], &out);
        EXPECT_EQ(PlaneGrid::Value(p[0], p[1]), out);
    }
    double out = kNaN;
    stable_bilint(g.xs, g.ys, g.z, 3, 3, 0.3, 1.7, &out);
    EXPECT_DOUBLE_EQ(PlaneGrid::Value(0.3, 1.7), out);
}

TEST(StableBilint, LeavesOutUnwrittenWhenNoCellHoldsThePoint) {
    PlaneGrid const g;
    struct Case {
        std::int32_t nx, ny;
        double x0, y0;
    };
    Case const cases[] = {
        {3, 3, -0.5, 1}, {3, 3, 1, 2.5}, {3, 3, 2.001, 0}, {3, 3, kNaN, 1},
        {1, 3, 0, 1},  // a single abscissa makes no cell
        {3, 1, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "nx=" << c.nx << " ny=" << c.ny << " (" << c.x0
                                        << ", " << c.y0 << ")");
        double out = -7;
        stable_bilint(g.xs, g.ys, g.z, c.nx, c.ny, c.x0, c.y0, &out);
        EXPECT_EQ(-7, out);
    }
}

TEST(StableBilint, LastMatchingCellWinsOnSharedEdges) {
    // Doubled grid lines with a step in z across them: the cell before the
    // step, the empty cell between (0/0 weights) and the cell after all
    // match, and only the last one gives the upper value.
    double const xs[] = {0, 1, 1, 2};
    double const ys[] = {0, 1, 1, 2};
    double rows[4][4];
    double const* z[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) rows[i][j] = 10.0 * (i >= 2) + (j >= 2);
        z[i] = rows[i];
    }
    struct Case {
        double x0, y0, value;
    };
    Case const cases[] = {{1, 0.5, 10}, {0.5, 1, 1}, {1, 1, 11}, {0.5, 0.5, 0}, {1.5, 1.5, 11}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ")");
        double out = kNaN;
        stable_bilint(xs, ys, z, 4, 4, c.x0, c.y0, &out);
        EXPECT_EQ(c.value, out);
    }
}

struct Fit {
    double b = -1, a = -1, sb = -1, sa = -1;
};

Fit Regress(std::vector<double> const& x, std::vector<double> const& y, std::int32_t end,
            std::int32_t start) {
    Fit f;
    stable_reg(x.data(), y.data(), end, start, &f.b, &f.a, &f.sb, &f.sa);
    return f;
}

TEST(StableReg, LineAndErrorFactors) {
    Fit const f = Regress({0, 1, 2}, {1, 3, 5}, 3, 0);
    EXPECT_DOUBLE_EQ(2, f.a);
    EXPECT_DOUBLE_EQ(1, f.b);
    EXPECT_DOUBLE_EQ(std::sqrt(0.5), f.sa);
    EXPECT_DOUBLE_EQ(std::sqrt(1.0 / 3 + 0.5), f.sb);

    // End before start, and only positions start ... end-1 are read.
    Fit const g = Regress({kNaN, 1, 2, 4, 8, kNaN}, {kNaN, 3.5, 3, 2, 0, kNaN}, 5, 1);
    EXPECT_DOUBLE_EQ(-0.5, g.a);
    EXPECT_DOUBLE_EQ(4, g.b);
    double const sxx = 2.75 * 2.75 + 1.75 * 1.75 + 0.25 * 0.25 + 4.25 * 4.25;
    EXPECT_DOUBLE_EQ(std::sqrt(1 / sxx), g.sa);
    EXPECT_DOUBLE_EQ(std::sqrt(0.25 + 3.75 * 3.75 / sxx), g.sb);

    // Residuals leave the fit unbiased: y = 1 + 2x + (+1, -2, +1) over x = 0, 1, 2.
    Fit const h = Regress({0, 1, 2}, {2, 1, 6}, 3, 0);
    EXPECT_DOUBLE_EQ(2, h.a);
    EXPECT_DOUBLE_EQ(1, h.b);
}

TEST(StableReg, ZeroSpreadDividesByZero) {
    for (std::int32_t start : {3, 4}) {  // start = end, start > end
        SCOPED_TRACE(testing::Message() << "start=" << start);
        Fit const f = Regress({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 3, start);
        EXPECT_TRUE(std::isnan(f.a));
        EXPECT_TRUE(std::isnan(f.b));
        EXPECT_TRUE(std::isnan(f.sb));
        EXPECT_EQ(kInf, f.sa);
    }
    // Equal x with an exact mean: Sxx is exactly 0.
    Fit const f = Regress({2, 2, 2}, {1, 5, 9}, 3, 0);
    EXPECT_TRUE(std::isnan(f.a));
    EXPECT_EQ(kInf, f.sa);
    EXPECT_EQ(kInf, f.sb);
    // Equal x whose mean rounds: a tiny Sxx, finite but meaningless factors.
    Fit const g = Regress({0.1, 0.1, 0.1}, {1, 5, 9}, 3, 0);
    EXPECT_TRUE(std::isfinite(g.sa));
    EXPECT_GT(g.sa, 1e15);
}

// --- complex values -------------------------------------------------------------

TEST(StableComplex, RecordAndArithmetic) {
    Complex const z = stable_Complex(1.5, -2);
    EXPECT_EQ(1.5, z.re);
    EXPECT_EQ(-2, z.im);
    Complex const s = stable_Cadd(z, stable_Complex(0.25, 4));
    EXPECT_EQ(1.75, s.re);
    EXPECT_EQ(2, s.im);
    Complex const q = stable_Cquo(z, -4);
    EXPECT_EQ(-0.375, q.re);
    EXPECT_EQ(0.5, q.im);
    Complex const by_zero = stable_Cquo(stable_Complex(1, 0), 0);
    EXPECT_EQ(kInf, by_zero.re);
    EXPECT_TRUE(std::isnan(by_zero.im));
}

TEST(StableCabs, ModulusWithoutOverflowOrUnderflow) {
    struct Case {
        double re, im, modulus;
    };
    Case const cases[] = {
        {3, 4, 5},
        {-4, 3, 5},
        {0, -2, 2},
        {-2, 0, 2},
        {0, 0, 0},
        {1e200, 1e200, 1e200 * std::sqrt(2.0)},    // the squares would overflow
        {1e-200, -1e-200, 1e-200 * std::sqrt(2.0)},  // ... or underflow to 0
        {3e300, 4e300, 5e300},
        {4e300, -3e300, 5e300},  // the larger part first: the other branch
        {-4e-300, 3e-300, 5e-300},
        {kNaN, 0, kNaN},
        {0, kNaN, kNaN},
        {kNaN, 1, kNaN},
        {1, kNaN, kNaN},
        {kInf, 1, kInf},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.re << ", " << c.im << ")");
        double const m = stable_Cabs(stable_Complex(c.re, c.im));
        if (std::isnan(c.modulus) || std::isinf(c.modulus)) {
            ExpectSameOrBothNaN(c.modulus, m);
        } else {
            EXPECT_DOUBLE_EQ(c.modulus, m);
        }
    }
}

TEST(StablePhiemp, EmpiricalCharacteristicFunction) {
    double const sample[] = {0.3, -2, 7.5, kNaN};
    for (std::int32_t n : {1, 3}) {
        Complex const at_zero = stable_phiemp(0, sample, n);
        EXPECT_EQ(1, at_zero.re);
        EXPECT_EQ(0, at_zero.im);
    }
    // The sine terms of a symmetric pair cancel exactly.
    double const pair[] = {1, -1};
    Complex const c = stable_phiemp(kPi / 2, pair, 2);
    EXPECT_EQ(std::cos(kPi / 2), c.re);
    EXPECT_EQ(0, c.im);
    // A single point at t: the real part is the cosine, the imaginary the sine.
    Complex const one = stable_phiemp(0.5, sample + 2, 1);
    EXPECT_EQ(std::cos(3.75), one.re);
    EXPECT_EQ(std::sin(3.75), one.im);

    Complex const empty = stable_phiemp(1, sample, 0);
    EXPECT_TRUE(std::isnan(empty.re));
    EXPECT_TRUE(std::isnan(empty.im));
}

// --- tail index and spectral measure ---------------------------------------

TEST(StableAlpha, LogTwoOverLogRatioOfOrderStatistics) {
    struct Case {
        std::vector<double> x;
        std::int32_t k, n;
        double alpha;
    };
    Case const cases[] = {
        {{0, 1, 2, 4}, 1, 3, 1.0},
        // Only x[n-k+1] and x[n-2k+1] are read.
        {{kNaN, kNaN, 2, kNaN, 8, kNaN}, 2, 5, 0.5},
        {{kNaN, kNaN, 3, 3 * std::pow(2.0, 1 / 1.5)}, 1, 3, 1.5},
        {{kNaN, kNaN, 5, 5}, 1, 3, kInf},  // equal statistics: ln 2 / 0
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "k=" << c.k << " n=" << c.n);
        double const a = stable_alpha(c.x.data(), c.k, c.n);
        if (std::isinf(c.alpha)) {
            EXPECT_EQ(c.alpha, a);
        } else {
            EXPECT_DOUBLE_EQ(c.alpha, a);
        }
    }
}

TEST(StableArg, AnglesInZeroToTwoPi) {
    struct Case {
        double re, im, angle;
    };
    Case const cases[] = {
        {1, 0, 0},
        {0, 1, kPi / 2},
        {-1, 0, kPi},
        {0, -1, 3 * kPi / 2},
        {2, 2, kPi / 4},
        {-3, -3, 5 * kPi / 4},
        {1, -0.0, 0},       // negative zero counts as the upper half-plane
        {1, -1e-300, kTwoPi},  // the lower half-plane just below the axis
        {0, 0, kNaN},
        {1, kNaN, kNaN},
        {kNaN, 1, kNaN},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.re << ", " << c.im << ")");
        double const a = stable_arg(&c.re, &c.im, 0);
        if (std::isnan(c.angle)) {
            EXPECT_TRUE(std::isnan(a)) << a;
        } else {
            EXPECT_DOUBLE_EQ(c.angle, a);
        }
    }
}

TEST(StableModu, PlainSumOfSquaresOfPointI) {
    double const re[] = {kNaN, 3, 1e200};
    double const im[] = {kNaN, -4, 1e200};
    EXPECT_EQ(5, stable_modu(re, im, 1));
    // Unlike stable_Cabs, the plain squares overflow.
    EXPECT_EQ(kInf, stable_modu(re, im, 2));
    EXPECT_DOUBLE_EQ(1e200 * std::sqrt(2.0), stable_Cabs(stable_Complex(re[2], im[2])));
}

// Points with known angle and modulus. With n = 8 and k = 3 the threshold is
// r[6] = 2 and the scale r[5] = 1.5; every other position of r is NaN, so a
// routine that reads elsewhere fails.
struct SpectralSample {
    static constexpr std::int32_t n = 8;
    static constexpr std::int32_t k = 3;
    double re[n] = {1, 0, -3, 0, 0.5, kNaN, 0, 5};
    double im[n] = {0, 2, 0, -4, 0.5, 1, 0, -1e-300};
    //     angle:  0, pi/2, pi, 3pi/2, pi/4, NaN, NaN, 2pi
    //   modulus:  1, 2,    3,  4,     0.7,  NaN, 0,   5
    double r[n + 1];
    SpectralSample() {
        std::fill(r, r + n + 1, kNaN);
        r[6] = 2;
        r[5] = 1.5;
    }
};

TEST(StableSpectral, CountsLargestPointsUpToAngle) {
    SpectralSample const s;
    struct Case {
        double theta;
        double count;
    };
    Case const cases[] = {
        {-1, 0},
        {0, 0},               // (1, 0) lies below the threshold
        {kPi / 2, 1},         // the angle test includes its bound
        {kPi / 2 - 1e-15, 0},
        {kPi, 2},
        {3 * kPi / 2, 3},
        {kTwoPi - 1e-15, 3},
        {kTwoPi, 4},          // the point just below the positive axis
        {kNaN, 0},
    };
    for (double p : {1.0, 2.5}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << "theta=" << c.theta << " p=" << p);
            EXPECT_EQ(c.count / 3, stable_mspect(s.re, s.im, s.n, c.theta, s.r, s.k));
            EXPECT_DOUBLE_EQ(std::pow(1.5, p) * c.count / 8,
                             stable_dspect(s.re, s.im, s.n, c.theta, s.r, s.k, p));
        }
    }
}

TEST(StableSpectral, EmptySample) {
    // n = 0, k = 1 reads r[-1] as the scale and nothing as the threshold.
    double const r[] = {2, kNaN};
    double const* scale_at = r + 1;
    double const none[] = {kNaN};
    EXPECT_EQ(0, stable_mspect(none, none, 0, kTwoPi, scale_at, 1));
    EXPECT_TRUE(std::isnan(stable_dspect(none, none, 0, kTwoPi, scale_at, 1, 2)));
    EXPECT_TRUE(std::isnan(stable_cov(none, none, 0, scale_at, 1, 2)));
}

// One point at angle phi, counted (modulus 2 against threshold 1), scale 3,
// n = 1 and k = 1: r[0] is the scale and r[1] the threshold.
double CovOfOnePoint(double phi, double p) {
    double const re[] = {2 * std::cos(phi)};
    double const im[] = {2 * std::sin(phi)};
    double const r[] = {3, 1};
    return stable_cov(re, im, 1, r, 1, p);
}

TEST(StableCov, SinglePointFallsInOneArc) {
    // pi/4 lies in arc 12: 2*pi*12/101 < pi/4 <= 2*pi*13/101.
    double const start = (24.0 * kPi) / 101;
    EXPECT_DOUBLE_EQ(std::sin(start) * std::cos(start) * 9, CovOfOnePoint(kPi / 4, 2));
    // p = 1: the weight is sign(sin) * cos.
    EXPECT_DOUBLE_EQ(std::cos(start) * 3, CovOfOnePoint(kPi / 4, 1));
    // Lower half-plane: angle 5pi/4 lies in arc 63, where sin < 0.
    double const lower = (126.0 * kPi) / 101;
    EXPECT_DOUBLE_EQ(-std::pow(-std::sin(lower), 0.5) * std::cos(lower) * std::pow(3, 1.5),
                     CovOfOnePoint(5 * kPi / 4, 1.5));
    // A point exactly on the positive axis is in G from the start.
    EXPECT_EQ(0, CovOfOnePoint(0, 2));
    // Just below the axis, the angle is 2*pi: counted in the last arc only.
    double const re[] = {2};
    double const im[] = {-1e-300};
    double const r[] = {3, 1};
    double const last = (200.0 * kPi) / 101;
    EXPECT_DOUBLE_EQ(std::sin(last) * std::cos(last) * 9, stable_cov(re, im, 1, r, 1, 2));
}

TEST(StableCov, ExponentBelowOneMakesTheFirstWeightInfinite) {
    // A point in the first arc meets the infinite weight at angle 0.
    EXPECT_EQ(kInf, CovOfOnePoint(0.01, 0.5));
    // Elsewhere the first step is infinity times a zero increment.
    EXPECT_TRUE(std::isnan(CovOfOnePoint(kPi / 4, 0.5)));
}

TEST(StableCov, EqualsStieltjesSumOverSpectralMeasure) {
    std::mt19937 gen(11);
    std::normal_distribution<double> normal;
    constexpr std::int32_t n = 60;
    constexpr std::int32_t k = 20;
    std::vector<double> re(n), im(n), r(n + 1);
    for (std::int32_t i = 0; i < n; ++i) {
        re[i] = normal(gen);
        im[i] = normal(gen);
    }
    for (std::int32_t i = 0; i < n; ++i) r[i + 1] = stable_modu(re.data(), im.data(), i);
    r[0] = 0;
    stable_sort(n, r.data() + 1);
    for (double p : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "p=" << p);
        double sum = 0.0;
        for (int m = 0; m <= 100; ++m) {
            double const a = (2.0 * m * kPi) / 101;
            double const b = (2.0 * (m + 1) * kPi) / 101;
            double const s = std::sin(a);
            double const w = (s < 0 ? -1.0 : 1.0) * (std::pow(std::fabs(s), p - 1) * std::cos(a));
            sum += w * (stable_dspect(re.data(), im.data(), n, b, r.data(), k, p) -
                        stable_dspect(re.data(), im.data(), n, a, r.data(), k, p));
        }
        EXPECT_TRUE(SameBits(sum, stable_cov(re.data(), im.data(), n, r.data(), k, p)));
    }
}

// --- the library against the generator -------------------------------------

TEST(StableAlpha, RecoversStabilityIndexOfSymmetricGeneratorSample) {
    // On a Pareto-like tail the estimate has a relative standard deviation of
    // about sqrt(1/(2k))/ln 2, 2.6% for k = 1500; over 40 seeds the worst
    // error was under 5%, hence 8%. Nearer alpha = 2 the stable tail reaches
    // its power law too late for the top 0.75% (1.6 reads about 1.70), so the
    // check stays at alpha <= 1.3. alpha = 1 takes the generator's Cauchy branch.
    constexpr std::int32_t n = 200000;
    constexpr std::int32_t k = 1500;
    for (double alpha : {0.5, 1.0, 1.3}) {
        SCOPED_TRACE(testing::Message() << "alpha=" << alpha);
        stable_seed(20240611);
        std::vector<double> x(n + 1);
        x[0] = 0;
        for (std::int32_t i = 1; i <= n; ++i) x[i] = std::fabs(stable_s(alpha, 0.0));
        std::sort(x.begin() + 1, x.end());
        EXPECT_NEAR(alpha, stable_alpha(x.data(), k, n), 0.08 * alpha);
    }
}

}  // namespace
