// Fitting a stable law: fits of seeded samples of known laws, the mapping
// between S1 and levwalk's arguments, invariances of the estimators, the
// many-points characteristic function against the one-point one, and bad
// samples.

#include "levwalk/stable.h"
#include "levwalk/stable_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// n increments of levwalk(alpha, beta, mu, sigma, n) after stable_seed(seed).
std::vector<double> Sample(LevwalkArgs law, std::int32_t n, std::int64_t seed) {
    stable_seed(seed);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) v = stable_s(law.alpha, law.beta) * law.sigma + law.mu;
    return x;
}

// The S1 characteristic function, written from its definition.
void S1CharacteristicFunction(StableS1 law, double t, double* re, double* im) {
    double const a = law.alpha;
    double const st = std::pow(law.sigma * std::fabs(t), a);
    double const skew = a == 1.0 ? -law.beta * (2.0 / kPi) * std::log(std::fabs(t))
                                 : law.beta * std::tan(kPi * a / 2.0);
    double const modulus = std::exp(-st);
    double const phase = st * skew * (t < 0 ? -1.0 : 1.0) + law.mu * t;
    *re = modulus * std::cos(phase);
    *im = modulus * std::sin(phase);
}

struct KnownLaw {
    LevwalkArgs args;     // what the sample is drawn with
    double betaTolerance;  // beta is barely identifiable as alpha nears 2
};

class StableFitKnownLaw : public testing::TestWithParam<KnownLaw> {};

// The generator's law is the S1 law that stable_s1_from_levwalk names: the
// empirical characteristic function of a large sample matches the S1 one,
// written here from its definition, at several t.
TEST_P(StableFitKnownLaw, GeneratorLawIsTheMappedS1Law) {
    LevwalkArgs const args = GetParam().args;
    std::int32_t const n = 200000;
    std::vector<double> const x = Sample(args, n, 11);
    StableS1 const law = stable_s1_from_levwalk(args);
    for (double const t : {-0.8, 0.2, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "t=" << t);
        Complex const phi = stable_phiemp(t / args.sigma, x.data(), n);
        double re = 0, im = 0;
        S1CharacteristicFunction(law, t / args.sigma, &re, &im);
        // The empirical phi has a standard error under 1/sqrt(n) = 0.0022.
        EXPECT_NEAR(re, phi.re, 0.012);
        EXPECT_NEAR(im, phi.im, 0.012);
    }
}

// Simulate with levwalk's arguments, fit, map back: the arguments return.
TEST_P(StableFitKnownLaw, RegressionFitMapsBackToLevwalkArguments) {
    KnownLaw const known = GetParam();
    LevwalkArgs const args = known.args;
    std::int32_t const n = 10000;
    for (std::int64_t const seed : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "seed=" << seed);
        std::vector<double> const x = Sample(args, n, seed);
        StableS1 fit{};
        ASSERT_EQ(StableFitStatus::ok, stable_fit_regression(x.data(), n, &fit));
        StableS1 const truth = stable_s1_from_levwalk(args);
        // Each about four times the root mean square error at this n.
        EXPECT_NEAR(truth.alpha, fit.alpha, 0.06);
        EXPECT_NEAR(truth.beta, fit.beta, known.betaTolerance);
        EXPECT_NEAR(1.0, fit.sigma / truth.sigma, 0.05);
        // Near alpha = 1 the S1 location of a skewed law moves by
        // beta*sigma*tan(pi*alpha/2), without bound, and levwalk's
        // parameterisation is singular (stable_fit.h): neither the location
        // nor the map back is checked for a fitted alpha near 1.
        if (args.alpha == 1.0) continue;
        EXPECT_NEAR(truth.mu, fit.mu, 0.4 * truth.sigma);

        // levwalk's arguments for the fitted law: a walk like the data.
        LevwalkArgs const back = stable_levwalk_from_s1(fit);
        EXPECT_NEAR(args.alpha, back.alpha, 0.06);
        // levwalk's sigma carries the errors of alpha and beta too, through
        // cos(theta)^(1/alpha): about 0.035 in RMS at alpha = 0.8.
        EXPECT_NEAR(1.0, back.sigma / args.sigma, 0.15);
        if (args.alpha <= 1.5) {
            EXPECT_NEAR(args.beta, back.beta, 2 * known.betaTolerance);
        }
    }
}

TEST_P(StableFitKnownLaw, QuantileStartIsCloseToo) {
    KnownLaw const known = GetParam();
    std::int32_t const n = 10000;
    std::vector<double> const x = Sample(known.args, n, 4);
    StableS1 fit{};
    ASSERT_EQ(StableFitStatus::ok, stable_fit_quantile(x.data(), n, &fit));
    StableS1 const truth = stable_s1_from_levwalk(known.args);
    EXPECT_NEAR(truth.alpha, fit.alpha, 0.12);
    EXPECT_NEAR(truth.beta, fit.beta, 2 * known.betaTolerance);
    EXPECT_NEAR(1.0, fit.sigma / truth.sigma, 0.08);
}

INSTANTIATE_TEST_SUITE_P(
    StableFitLaws, StableFitKnownLaw,
    testing::Values(KnownLaw{{0.8, 0.5, 1.0, 2.0}, 0.15}, KnownLaw{{1.0, 0.5, 1.0, 3.0}, 0.15},
                    KnownLaw{{1.2, 0.0, -3.0, 0.5}, 0.15}, KnownLaw{{1.5, 0.5, 1.0, 2.0}, 0.15},
                    KnownLaw{{1.5, -1.0, 0.0, 1.0}, 0.15}, KnownLaw{{1.9, -0.5, 0.0, 1.0}, 0.5},
                    KnownLaw{{2.0, 0.0, 1.0, 1.5}, 1.0}),
    [](testing::TestParamInfo<KnownLaw> const& info) {
        // alpha and beta in tenths, e.g. a15_bm10 for alpha 1.5, beta -1.
        auto tenths = [](double v) {
            long const t = std::lround(v * 10);
            return (t < 0 ? "m" : "") + std::to_string(t < 0 ? -t : t);
        };
        return "a" + tenths(info.param.args.alpha) + "_b" + tenths(info.param.args.beta);
    });

// Near the normal law the tails hardly move the quantiles, while the
// characteristic function still sees them: over 20 samples the regression's
// error in alpha is about a third of the start's (0.012 against 0.035).
TEST(StableFit, NearNormalRegressionBeatsTheStart) {
    std::int32_t const n = 10000;
    double regression = 0, quantile = 0;
    for (std::int64_t seed = 20; seed < 40; ++seed) {
        std::vector<double> const x = Sample({1.9, 0.0, 0.0, 1.0}, n, seed);
        StableS1 a{}, b{};
        ASSERT_EQ(StableFitStatus::ok, stable_fit_regression(x.data(), n, &a));
        ASSERT_EQ(StableFitStatus::ok, stable_fit_quantile(x.data(), n, &b));
        regression += (a.alpha - 1.9) * (a.alpha - 1.9);
        quantile += (b.alpha - 1.9) * (b.alpha - 1.9);
    }
    EXPECT_LT(regression, 0.5 * quantile);
}

TEST(StableFitMapping, RoundTrips) {
    StableS1 const laws[] = {
        {0.5, 0.3, 2.0, -1.0}, {0.8, -1.0, 1.0, 0.0}, {1.0, 0.7, 3.0, 1.0}, {1.0, -0.2, 0.5, 2.0},
        {1.3, 1.0, 0.2, 5.0},  {1.7, -0.4, 1.0, 0.0}, {0.999, 0.5, 1.0, 0.0}, {1.98, 0.9, 2.0, -3.0},
    };
    for (StableS1 const& law : laws) {
        SCOPED_TRACE(testing::Message() << "alpha=" << law.alpha << " beta=" << law.beta);
        LevwalkArgs const args = stable_levwalk_from_s1(law);
        EXPECT_LE(std::fabs(args.beta), 1.0 + 1e-15);
        EXPECT_GT(args.sigma, 0.0);
        StableS1 const back = stable_s1_from_levwalk(args);
        EXPECT_EQ(law.alpha, back.alpha);
        EXPECT_NEAR(law.beta, back.beta, 1e-12);
        EXPECT_NEAR(law.sigma, back.sigma, 1e-12 * law.sigma);
        EXPECT_NEAR(law.mu, back.mu, 1e-12 * (1 + std::fabs(law.mu)));
    }
    // alpha = 2: any beta is the same normal law; S1 reports 0.
    StableS1 const normal = stable_s1_from_levwalk({2.0, 0.7, 1.0, 3.0});
    EXPECT_EQ(0.0, normal.beta);
    EXPECT_EQ(3.0, normal.sigma);
    EXPECT_EQ(1.0, normal.mu);
    // levwalk's beta = 1 with alpha > 1 is skewed to the left: S1 beta = -1.
    EXPECT_NEAR(-1.0, stable_s1_from_levwalk({1.5, 1.0, 0.0, 1.0}).beta, 1e-12);
}

// a*x + b is S1(alpha, beta, a*sigma, a*mu + b) for alpha != 1, and -x has
// -beta and -mu: both estimators see the same standardised sample, so they
// follow to rounding.
TEST(StableFit, FollowsScaleShiftAndReflection) {
    std::int32_t const n = 5000;
    std::vector<double> const x = Sample({1.4, 0.6, 0.3, 1.0}, n, 9);
    using Fit = StableFitStatus (*)(double const*, std::int32_t, StableS1*);
    for (Fit const fit : {Fit{stable_fit_regression}, Fit{stable_fit_quantile}}) {
        StableS1 plain{}, scaled{}, reflected{};
        ASSERT_EQ(StableFitStatus::ok, fit(x.data(), n, &plain));
        std::vector<double> y(x.size()), z(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = 8.0 * x[i] - 5.0;  // exact in binary: the same values, scaled
            z[i] = -x[i];
        }
        ASSERT_EQ(StableFitStatus::ok, fit(y.data(), n, &scaled));
        ASSERT_EQ(StableFitStatus::ok, fit(z.data(), n, &reflected));
        EXPECT_NEAR(plain.alpha, scaled.alpha, 1e-9);
        EXPECT_NEAR(plain.beta, scaled.beta, 1e-9);
        EXPECT_NEAR(8.0 * plain.sigma, scaled.sigma, 1e-9);
        EXPECT_NEAR(8.0 * plain.mu - 5.0, scaled.mu, 1e-8);
        EXPECT_NEAR(plain.alpha, reflected.alpha, 1e-9);
        EXPECT_NEAR(-plain.beta, reflected.beta, 1e-9);
        EXPECT_NEAR(plain.sigma, reflected.sigma, 1e-9);
        EXPECT_NEAR(-plain.mu, reflected.mu, 1e-9);
    }
}

TEST(StablePhiempGrid, AgreesWithOnePointFunction) {
    struct Case {
        LevwalkArgs law;
        std::int32_t n, count;
        double step;
    };
    // Sizes around the block and lane widths; heavy tails with large values,
    // whose products t*x are rounded differently by the two routes.
    Case const cases[] = {
        {{1.5, 0.5, 0.0, 1.0}, 1, 50, kPi / 50},   {{1.5, 0.5, 0.0, 1.0}, 7, 50, kPi / 50},
        {{2.0, 0.0, 3.0, 1.0}, 513, 100, 0.1},     {{0.8, 0.5, 0.0, 1000.0}, 10000, 200, 0.001},
        {{0.6, 0.0, 0.0, 1.0}, 4099, 268, kPi / 50}, {{1.0, 0.9, -2.0, 1.0}, 1024, 80, 0.05},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha=" << c.law.alpha << " n=" << c.n);
        std::vector<double> const x = Sample(c.law, c.n, 5);
        std::vector<Complex> phi(static_cast<std::size_t>(c.count));
        stable_phiemp_grid(c.step, c.count, x.data(), c.n, phi.data());
        for (std::int32_t k = 1; k <= c.count; ++k) {
            double const t = c.step * k;
            Complex const one = stable_phiemp(t, x.data(), c.n);
            double meanProduct = 0;
            for (double v : x) meanProduct += std::fabs(t * v);
            meanProduct /= c.n;
            double const tolerance = 1e-14 * k * (1 + meanProduct);
            ASSERT_NEAR(one.re, phi[k - 1].re, tolerance) << "k=" << k;
            ASSERT_NEAR(one.im, phi[k - 1].im, tolerance) << "k=" << k;
        }
    }
}

TEST(StablePhiempGrid, EmptyAndNotFinite) {
    Complex phi[3];
    stable_phiemp_grid(0.1, 3, nullptr, 0, phi);
    for (Complex const& p : phi) EXPECT_TRUE(std::isnan(p.re) && std::isnan(p.im));
    double const x[] = {1.0, kInf, 2.0};
    stable_phiemp_grid(0.1, 3, x, 3, phi);
    for (Complex const& p : phi) EXPECT_TRUE(std::isnan(p.re) && std::isnan(p.im));
}

TEST(StableFit, BadSamplesAreNamedAndNothingIsWritten) {
    std::vector<double> const good = Sample({1.5, 0.0, 0.0, 1.0}, 40, 3);
    std::vector<double> withNaN = good, withInf = good, withMinusInf = good;
    withNaN[17] = kNaN;
    withInf[39] = kInf;
    withMinusInf[0] = -kInf;
    std::vector<double> const constant(100, 4.5);
    // More than half of the values equal: the quartiles coincide.
    std::vector<double> mostlyEqual(100, 1.0);
    for (int i = 0; i < 20; ++i) mostlyEqual[i] = i - 50.0;
    struct Case {
        char const* what;
        double const* x;
        std::int32_t n;
        StableFitStatus status;
    };
    Case const cases[] = {
        {"empty", good.data(), 0, StableFitStatus::empty},
        {"negative count", good.data(), -3, StableFitStatus::empty},
        {"19 values", good.data(), 19, StableFitStatus::tooFew},
        {"NaN", withNaN.data(), 40, StableFitStatus::notFinite},
        {"Inf", withInf.data(), 40, StableFitStatus::notFinite},
        {"-Inf", withMinusInf.data(), 40, StableFitStatus::notFinite},
        {"constant", constant.data(), 100, StableFitStatus::noSpread},
        {"equal quartiles", mostlyEqual.data(), 100, StableFitStatus::noSpread},
    };
    using Fit = StableFitStatus (*)(double const*, std::int32_t, StableS1*);
    for (Fit const fit : {Fit{stable_fit_regression}, Fit{stable_fit_quantile}}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            StableS1 result{-1, -1, -1, -1};
            EXPECT_EQ(c.status, fit(c.x, c.n, &result));
            EXPECT_EQ(-1, result.alpha);
            EXPECT_EQ(-1, result.mu);
        }
        StableS1 result{};
        EXPECT_EQ(StableFitStatus::ok, fit(good.data(), 20, &result));
        EXPECT_GT(result.sigma, 0.0);
    }
}

// Values on a lattice: |phi| is 1 at some grid points and the modulus
// regression loses them; the fit still answers with a law.
TEST(StableFit, LatticeSampleStillGivesALaw) {
    std::vector<double> x(1000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i % 7) - 3.0;
    StableS1 fit{};
    ASSERT_EQ(StableFitStatus::ok, stable_fit_regression(x.data(), 1000, &fit));
    EXPECT_TRUE(fit.alpha > 0 && fit.alpha <= 2);
    EXPECT_TRUE(fit.beta >= -1 && fit.beta <= 1);
    EXPECT_TRUE(std::isfinite(fit.sigma) && fit.sigma > 0);
    EXPECT_TRUE(std::isfinite(fit.mu));
}

}  // namespace
