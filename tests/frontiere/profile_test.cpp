/*
 * Checks the exponent-profile kernel ExponentProfile bit for bit against the literal searches,
 * then its search bounds, the ends a one-signed criterion reads, its behaviour under failed
 * allocations, and the host gateway LAB_exponentprofile. Transforms come from Rough, a seeded
 * synthetic power law. Profile runs the kernel. LiteralProfile turns [low, high] into the start
 * and end that Alpha_1 or Alpha_2 take. The gateway tests go through RunGateway and Call, which
 * snapshot the numeric arguments and the count of live host arrays so that changed inputs or
 * leaked matrices show up. Small builds one transform, once, which the gateway tests share.
 */
#include "frontiere/frontier.h"
#include "frontiere/profile.h"
#include "interface/matrix_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "literal_search.h"
#include "standin.h"

// The gateway under test; RunGateway hands its address to InterfRun.
void LAB_exponentprofile();

namespace {

using standin::Array;

// The modulus of a transform near points of exponent H(j) rising from 0.2
// to 1.2 along the signal: |c(l, j)| = s_l^(H(j) + 1/2) times a random factor,
// over four frequencies per octave from 1/16 cycles per sample down; fixed
// seed. `zeros` is the share of coefficients set to exactly 0.
struct Transform {
    // N positions (columns) and n frequencies (rows); coefficient (l, j) sits at l + j*n,
    // column-major, as Rough and the literal searches index it.
    std::int32_t N, n;
    std::vector<double> cwt, freq;
};

// A uniform is drawn for every coefficient, after its normal, so for a given seed the nonzero
// values do not depend on zeros; only which ones are zeroed changes.
Transform Rough(std::int32_t N, std::int32_t n, double zeros, unsigned seed) {
    Transform t{N, n, std::vector<double>(static_cast<std::size_t>(N) * n), {}};
    // f_l = 2^(-4 - l/4): l = 0 gives 1/16 and l = 4 gives 1/32, so four rows span each octave.
    for (std::int32_t l = 0; l < n; ++l) t.freq.push_back(std::exp2(-4.0 - l / 4.0));
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (std::int32_t j = 0; j < N; ++j) {
        // H climbs linearly from 0.2 at j = 0 to just under 1.2 at j = N - 1; for example, j = N/2
        // gives 0.7.
        double const H = 0.2 + j / static_cast<double>(N);
        for (std::int32_t l = 0; l < n; ++l) {
            double const s = 1.0 / t.freq[l];
            // The scale s = 1/f is in samples, so row 0 has s = 16 and a modulus near 16^(H + 1/2)
            // times a log-normal factor with spread 0.3.
            double const c = std::pow(s, H + 0.5) * std::exp(noise(generator));
            t.cwt[l + static_cast<std::size_t>(j) * n] = uniform(generator) < zeros ? 0.0 : c;
        }
    }
    return t;
}

std::vector<double> Profile(Transform const& t, double epsilon, double low, double high,
                            int steps, ProfileSearch search, bool flag) {
    // The output is prefilled with 12345, so any position the kernel fails to write breaks the
    // bitwise comparison.
    std::vector<double> out(t.N, 12345.0);
    EXPECT_EQ(ExponentProfile(t.cwt.data(), t.freq.data(), out.data(), t.N, t.n, epsilon, low,
                              high, steps, search, flag),
              0);
    return out;
}

// The literal searches over [low, high]: Alpha_1 from its centre, Alpha_2
// from minus its centre, the first half-step a quarter of the width.
std::vector<double> LiteralProfile(Transform const& t, double epsilon, double low, double high,
                                   int steps, ProfileSearch search, bool flag) {
    std::vector<double> out(t.N);
    // Alpha_1 searches g over [centre, centre + width], and Alpha_2 searches over [-centre,
    // -centre + width] and negates its result. These are the bounds BoundsCoverTheInterval
    // expects. Traced for [0, 2]: g starts at 1 with half 1. The first step lands on 0.5 or 1.5, a
    // quarter of the width from either end, and zero steps read the centre.
    double const centre = 0.5 * low + 0.5 * high;
    if (search == ProfileSearch::fallOff)
        literal::Alpha_1(t.cwt.data(), t.freq.data(), out.data(), t.N, t.n, centre,
                         centre + (high - low), steps, epsilon, flag);
    else
        literal::Alpha_2(t.cwt.data(), t.freq.data(), out.data(), t.N, t.n, -centre,
                         -centre + (high - low), steps, epsilon, flag);
    return out;
}

bool SameBits(std::vector<double> const& a, std::vector<double> const& b) {
    // memcmp compares bit patterns rather than values. NaNs with the same payload count as equal,
    // while +0 and -0 differ.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct ProfileCase {
    std::string name;
    std::int32_t N, n;
    double zeros;
    // The half in 1.5 or 3.5 keeps floor(N*epsilon) clear of a whole number, so rounding in
    // neighbours/N cannot change m. 1.5 gives one neighbour per side, 3.5 gives three and 0.5
    // gives none.
    double neighbours;  // epsilon * N
    double low, high;
    int steps;
    ProfileSearch search;
    bool flag;
    // Guards against the two sides agreeing only because both read one constant end everywhere.
    int distinct;  // at least this many different exponents read
};

class ProfileAgainstLiteral : public ::testing::TestWithParam<ProfileCase> {};

// Bit for bit, at every position: those searched in blocks, those near the
// ends and those left over after the last whole block.
TEST_P(ProfileAgainstLiteral, SameBits) {
    ProfileCase const& c = GetParam();
    // Seed 7 fixes the transform, so fast and slow see the same coefficients.
    Transform const t = Rough(c.N, c.n, c.zeros, 7);
    double const epsilon = c.neighbours / c.N;
    std::vector<double> const fast = Profile(t, epsilon, c.low, c.high, c.steps, c.search, c.flag);
    std::vector<double> const slow =
        LiteralProfile(t, epsilon, c.low, c.high, c.steps, c.search, c.flag);
    EXPECT_TRUE(SameBits(fast, slow));
    // Names the first position that differs, which the single SameBits check cannot.
    for (std::int32_t i = 0; i < c.N; ++i) ASSERT_EQ(fast[i], slow[i]) << "position " << i;
    EXPECT_GE(static_cast<int>(std::set<double>(fast.begin(), fast.end()).size()), c.distinct);
}

constexpr ProfileSearch kFallOff = ProfileSearch::fallOff;
constexpr ProfileSearch kScaleSlope = ProfileSearch::scaleSlope;

// NoSteps reads the centre 0.55 at every position. WindowWiderThanSignal has 40 neighbours on 30
// positions, so every window clips to the whole signal. PositionAlone has m = 0 and so d = 0,
// which makes every fall-off w zero with no spread; it therefore uses the scale slope, whose D
// still varies. HugeInterval's ±1e66 is near the -1e64 sentinel, and low-distinct cases expect a
// single end value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileAgainstLiteral,
    ::testing::Values(
        ProfileCase{"Plain", 203, 13, 0.0, 1.5, 0.0, 2.0, 16, kFallOff, false, 50},
        ProfileCase{"Flag", 203, 13, 0.0, 1.5, 0.0, 2.0, 16, kFallOff, true, 50},
        ProfileCase{"ScaleSlopeFlag", 203, 13, 0.0, 1.5, 0.0, 2.0, 16, kScaleSlope, true, 50},
        // Without its flag Alpha_2 runs to one end everywhere.
        ProfileCase{"ScaleSlopeNoFlag", 203, 13, 0.0, 1.5, 0.0, 2.0, 16, kScaleSlope, false, 1},
        ProfileCase{"ThreeNeighbours", 150, 9, 0.0, 3.5, -0.5, 2.5, 12, kFallOff, true, 30},
        ProfileCase{"ThreeNeighboursScaleSlope", 150, 9, 0.0, 3.5, -1.0, 3.0, 12, kScaleSlope,
                    true, 30},
        // Zero coefficients drop out of their fits: blocks with and without.
        ProfileCase{"Zeros", 203, 13, 0.01, 1.5, 0.0, 2.0, 16, kFallOff, false, 50},
        ProfileCase{"ZerosScaleSlope", 203, 13, 0.01, 2.5, 0.0, 2.0, 16, kScaleSlope, true, 50},
        ProfileCase{"ManyZeros", 120, 6, 0.3, 2.5, 0.0, 2.0, 10, kFallOff, true, 10},
        // So wide that g (+ 1/2) times a logarithm could reach the sentinel.
        ProfileCase{"HugeInterval", 64, 9, 0.0, 1.5, -1e66, 1e66, 20, kFallOff, false, 1},
        ProfileCase{"HugeIntervalScaleSlope", 64, 9, 0.0, 1.5, -1e66, 1e66, 20, kScaleSlope,
                    true, 1},
        ProfileCase{"PositionAlone", 100, 9, 0.0, 0.5, 0.0, 2.0, 10, kScaleSlope, true, 30},
        ProfileCase{"ShorterThanABlock", 7, 9, 0.0, 1.5, 0.0, 2.0, 10, kFallOff, false, 3},
        ProfileCase{"WindowWiderThanSignal", 30, 9, 0.0, 40.0, 0.0, 2.0, 10, kFallOff, true, 1},
        ProfileCase{"NoSteps", 50, 9, 0.0, 1.5, 0.2, 0.9, 0, kScaleSlope, true, 1}),
    [](auto const& info) { return info.param.name; });

// Coefficients that are NaN or infinite, and a zero frequency (infinite
// scale), make every path of the searches meet values that are not finite.
TEST(ExponentProfile, ValuesThatAreNotFiniteAsTheLiteralForm) {
    Transform t = Rough(97, 9, 0.0, 3);
    // Row 5 of column 40; the infinite coefficients sit in columns 41 and 70, so the windows
    // around them all meet a value that is not finite.
    t.cwt[5 + 40 * 9] = NAN;
    t.cwt[2 + 41 * 9] = INFINITY;
    t.cwt[0 + 70 * 9] = -INFINITY;
    for (ProfileSearch const search : {kFallOff, kScaleSlope})
        for (bool const flag : {false, true})
            EXPECT_TRUE(SameBits(Profile(t, 1.5 / 97, 0.0, 2.0, 12, search, flag),
                                 LiteralProfile(t, 1.5 / 97, 0.0, 2.0, 12, search, flag)));
    // A zero frequency makes that row's scale 1/(N*0) infinite, and its logarithm infinite too.
    t.freq[4] = 0.0;
    for (ProfileSearch const search : {kFallOff, kScaleSlope})
        EXPECT_TRUE(SameBits(Profile(t, 2.5 / 97, 0.0, 2.0, 12, search, true),
                             LiteralProfile(t, 2.5 / 97, 0.0, 2.0, 12, search, true)));
}

TEST(ExponentProfile, BoundsCoverTheInterval) {
    struct Case {
        double low, high;
        ProfileSearch search;
        SearchBounds expected;
    };
    // Fall-off bounds are [centre, centre + width] and scale-slope bounds are [-centre, -centre +
    // width]; for example [0.25, 0.75] gives {0.5, 1.0} and {-0.5, 0.0}. In the last case the
    // halves cancel to a centre of 0 while the width 2e308 overflows to infinity.
    Case const cases[] = {
        {0.0, 2.0, kFallOff, {1.0, 3.0}},      {0.0, 2.0, kScaleSlope, {-1.0, 1.0}},
        {-0.5, 1.5, kFallOff, {0.5, 2.5}},     {-0.5, 1.5, kScaleSlope, {-0.5, 1.5}},
        {0.25, 0.75, kFallOff, {0.5, 1.0}},    {0.25, 0.75, kScaleSlope, {-0.5, 0.0}},
        {-1e308, 1e308, kFallOff, {0.0, INFINITY}},
    };
    for (Case const& c : cases) {
        SearchBounds const b = ProfileSearchBounds(c.search, c.low, c.high);
        EXPECT_EQ(b.lower, c.expected.lower) << c.low << " " << c.high;
        EXPECT_EQ(b.upper, c.expected.upper) << c.low << " " << c.high;
    }
}

// A criterion of one sign throughout reads an end of [low, high], half the
// last bracket inside it. One frequency: every fit is degenerate, both
// searches read the bottom. An exact power law s^0.8 with the position
// alone: Alpha_2's criterion is 0.3 > 0 without the flag (the top), and with
// it the search homes in on 0.3.
TEST(ExponentProfile, OneSignedCriterionReadsAnEnd) {
    // With n = 1 every fit has no spread and gives NaN, so each criterion stays -1e64. With the
    // flag, F + g stays negative: Alpha_1 always lowers g and Alpha_2 always raises it, so both
    // read the bottom.
    Transform single = Rough(20, 1, 0.0, 1);
    // Coefficients are pushed position by position, row by row, to match the column-major layout.
    // Each is (1/(N f))^0.8 = scale^0.8 times e^(0.1 j), so the fit against ln scale has slope
    // exactly 0.8 in every column.
    Transform power{16, 5, {}, {}};
    for (std::int32_t l = 0; l < power.n; ++l) power.freq.push_back(std::ldexp(0.5, -l));
    for (std::int32_t j = 0; j < power.N; ++j)
        for (std::int32_t l = 0; l < power.n; ++l)
            power.cwt.push_back(std::pow(1.0 / (power.N * power.freq[l]), 0.8) * std::exp(0.1 * j));
    double const low = -0.5, high = 1.5;  // width 2
    for (int const steps : {1, 3, 6}) {
        // The last half-step is width / 2^(steps+1). steps = 1 gives 0.5 and steps = 6 gives
        // 2/128; traced for steps = 1 from the bottom, g = 0.5 - 1 + 0.5 = 0, which is low + 0.5.
        double const inside = 2.0 / std::ldexp(1.0, steps + 1);
        for (ProfileSearch const search : {kFallOff, kScaleSlope})
            for (double const v : Profile(single, 0.2, low, high, steps, search, true))
                EXPECT_EQ(v, low + inside) << "steps " << steps;
        // m = floor(16 * 0.5/16) = 0. The scale slope is 0.8 - 0.5 = 0.3 > 0 at every g, so
        // Alpha_2 always lowers g and the negated result reads the top.
        for (double const v : Profile(power, 0.5 / 16, low, high, steps, kScaleSlope, false))
            EXPECT_EQ(v, high - inside) << "steps " << steps;
    }
    // With the flag the criterion is 0.3 + g, positive just while g > -0.3, so g closes on -0.3
    // and the result on 0.3. Forty steps leave a bracket of 2/2^41, far below 1e-9.
    for (double const v : Profile(power, 0.5 / 16, low, high, 40, kScaleSlope, true))
        EXPECT_NEAR(v, 0.3, 1e-9);
}

TEST(ExponentProfile, MissingMemoryReturnsOneAndWritesNothing) {
    Transform const t = Rough(40, 6, 0.05, 9);
    for (ProfileSearch const search : {kFallOff, kScaleSlope}) {
        // The profile of an undisturbed call, against which the helper compares the runs whose
        // allocations fail.
        std::vector<double> const expected = Profile(t, 1.5 / 40, 0.0, 2.0, 5, search, true);
        int const failures = CheckEveryAllocationFailure(
            [&t, search](double* out) {
                return ExponentProfile(t.cwt.data(), t.freq.data(), out, t.N, t.n, 1.5 / 40, 0.0,
                                       2.0, 5, search, true);
            },
            expected);
        // Each search must have met at least five allocations made to fail.
        EXPECT_GE(failures, 5);
    }
}

// --- the gateway, through the stand-in host ---------------------------------

// The folder's host entry point is Frontiere's: this plug-in's gateway runs
// through the same boundary directly. The result, or nullptr when the call
// handed none back.
Array RunGateway(std::vector<mxArray const*> const& args) {
    mxArray* slot = nullptr;
    // One output slot, initially null; the argument pointers are passed through as the boundary's
    // matrix types.
    InterfRun(1, reinterpret_cast<Matrix*>(&slot), static_cast<int>(args.size()),
              reinterpret_cast<ConstMatrix const*>(args.data()), &LAB_exponentprofile,
              "exponentprofile");
    // Array takes ownership of whatever the gateway stored, or holds null if it stored nothing.
    return Array(slot);
}

// One call that must leave its arguments as they were and, when it raises,
// no matrix behind; the profile it returns.
std::vector<double> Call(std::vector<mxArray const*> const& args) {
    std::vector<std::vector<double>> before;
    for (mxArray const* a : args)
        before.push_back(mxIsNumeric(a) ? standin::Values(a) : std::vector<double>());
    // The count of live host arrays before the call, to detect a matrix left behind on error.
    std::size_t const live = standin::LiveArrays();
    Array result;
    try {
        result = RunGateway(args);
    } catch (...) {
        EXPECT_EQ(standin::LiveArrays(), live) << "a matrix was left behind";
        // The error is rethrown after the leak check, so Raised can read its message.
        throw;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (mxIsNumeric(args[i])) {
            EXPECT_EQ(standin::Values(args[i]), before[i]) << "argument " << i + 1 << " changed";
        }
    }
    // The profile comes back as a single row.
    EXPECT_EQ(standin::Rows(result.get()), 1u);
    return standin::Values(result.get());
}

std::string Raised(std::vector<mxArray const*> const& args) {
    try {
        Call(args);
    } catch (standin::HostError const& e) {
        return e.what();
    }
    // A call that raises nothing returns this text, so a missing error shows as a plain message
    // mismatch.
    return "(no error)";
}

Transform const& Small() {
    // Built once, on first use, and shared by every gateway test: 6 frequencies by 40 positions,
    // no zeros, seed 5.
    static Transform const t = Rough(40, 6, 0.0, 5);
    return t;
}
// The same column-major values as a 6x40 host matrix, and the frequencies as a 6x1 column.
Array SmallCwt() { return standin::Doubles(6, 40, Small().cwt); }
Array SmallFreq() { return standin::Doubles(6, 1, Small().freq); }

TEST(ExponentProfileGateway, ArgumentErrors) {
    std::string const prefix = "exponentprofile : ";
    std::string const count = prefix + "give cwt and freq, then at most epsilon, [low high], "
                                       "steps, search and flag\n";
    std::string const complexCwt = prefix + "cwt must be real: pass the modulus, abs(cwt)\n";
    std::string const realCwt = prefix + "cwt must be a real matrix\n";
    std::string const sizeCwt =
        prefix + "cwt must have at least 2 rows (frequencies) and 1 column (position)\n";
    std::string const freqShape =
        prefix + "freq must be a real vector with one frequency per row of cwt\n";
    std::string const freqRange =
        prefix + "freq must be in cycles per sample, above 0 and at most 0.5\n";
    std::string const epsScalar = prefix + "epsilon must be a real scalar\n";
    std::string const epsRange = prefix + "epsilon must be a finite number, 0 or more\n";
    std::string const pair = prefix + "the interval must be a real pair [low high]\n";
    std::string const order = prefix + "the interval [low high] must be finite with low < high\n";
    std::string const stepsScalar = prefix + "steps must be a real scalar\n";
    std::string const stepsWhole = prefix + "steps must be a whole number, 0 or more\n";
    std::string const search = prefix + "search must be 1 or 2\n";
    std::string const flag = prefix + "flag must be 0 or 1\n";

    Array const cwt = SmallCwt(), freq = SmallFreq();
    Array const cplx = standin::Complex(6, 40, Small().cwt, std::vector<double>(240, 1.0));
    Array const text = standin::String("abcdef"), cell = standin::Cell(6, 40);
    Array const oneRow = standin::Doubles(1, 40, std::vector<double>(40, 1.0));
    Array const noColumn = standin::Doubles(6, 0, {});
    Array const freq2x3 = standin::Doubles(2, 3, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
    Array const freqShort = standin::Doubles(5, 1, {0.1, 0.1, 0.1, 0.1, 0.1});
    std::vector<double> f = Small().freq;
    f[2] = 0.0;
    // A 1x6 row has the right shape, so only the zero value fails, on range rather than on shape.
    Array const freqZero = standin::Doubles(1, 6, f);
    f[2] = 1.0;  // per signal length, not per sample
    Array const freqTooHigh = standin::Doubles(1, 6, f);
    f[2] = NAN;
    Array const freqNaN = standin::Doubles(1, 6, f);
    Array const one = standin::Scalar(1), two = standin::Scalar(2), zero = standin::Scalar(0);
    Array const half = standin::Scalar(0.5), minus = standin::Scalar(-0.1);
    Array const nan = standin::Scalar(NAN), inf = standin::Scalar(INFINITY);
    Array const row2 = standin::Doubles(1, 2, {0.0, 2.0}), row3 = standin::Doubles(1, 3, {0, 1, 2});
    Array const down = standin::Doubles(2, 1, {1.0, 0.5}), same = standin::Doubles(1, 2, {1, 1});
    // Both bounds are finite, but high - low overflows to infinity and fails the order check.
    Array const wide = standin::Doubles(1, 2, {-1e308, 1e308});
    Array const withNaN = standin::Doubles(1, 2, {NAN, 1.0});
    Array const cplxScalar = standin::Complex(1, 1, {1.0}, {1.0});
    // 3e9 is whole but beyond the 32-bit range, so it fails the steps check.
    Array const e = standin::Scalar(0.05), big = standin::Scalar(3e9);

    struct Case {
        char const* what;
        std::vector<mxArray const*> args;
        std::string message;
    };
    // Eight arguments exceed the two required plus five optional ones; every other case breaks
    // exactly one argument.
    Case const cases[] = {
        {"one argument", {cwt.get()}, count},
        {"eight arguments",
         {cwt.get(), freq.get(), e.get(), row2.get(), one.get(), one.get(), zero.get(), one.get()},
         count},
        {"complex cwt", {cplx.get(), freq.get()}, complexCwt},
        {"text cwt", {text.get(), freq.get()}, realCwt},
        {"cell cwt", {cell.get(), freq.get()}, realCwt},
        {"one row", {oneRow.get(), one.get()}, sizeCwt},
        {"no column", {noColumn.get(), freq.get()}, sizeCwt},
        {"2x3 freq", {cwt.get(), freq2x3.get()}, freqShape},
        {"short freq", {cwt.get(), freqShort.get()}, freqShape},
        {"text freq", {cwt.get(), text.get()}, freqShape},
        {"zero freq", {cwt.get(), freqZero.get()}, freqRange},
        {"freq per length", {cwt.get(), freqTooHigh.get()}, freqRange},
        {"NaN freq", {cwt.get(), freqNaN.get()}, freqRange},
        {"pair epsilon", {cwt.get(), freq.get(), row2.get()}, epsScalar},
        {"complex epsilon", {cwt.get(), freq.get(), cplxScalar.get()}, epsScalar},
        {"negative epsilon", {cwt.get(), freq.get(), minus.get()}, epsRange},
        {"NaN epsilon", {cwt.get(), freq.get(), nan.get()}, epsRange},
        {"infinite epsilon", {cwt.get(), freq.get(), inf.get()}, epsRange},
        {"scalar interval", {cwt.get(), freq.get(), e.get(), one.get()}, pair},
        {"three bounds", {cwt.get(), freq.get(), e.get(), row3.get()}, pair},
        {"text interval", {cwt.get(), freq.get(), e.get(), text.get()}, pair},
        {"bounds reversed", {cwt.get(), freq.get(), e.get(), down.get()}, order},
        {"bounds equal", {cwt.get(), freq.get(), e.get(), same.get()}, order},
        {"width overflows", {cwt.get(), freq.get(), e.get(), wide.get()}, order},
        {"NaN bound", {cwt.get(), freq.get(), e.get(), withNaN.get()}, order},
        {"pair steps", {cwt.get(), freq.get(), e.get(), row2.get(), row2.get()}, stepsScalar},
        {"fractional steps", {cwt.get(), freq.get(), e.get(), row2.get(), half.get()}, stepsWhole},
        {"negative steps", {cwt.get(), freq.get(), e.get(), row2.get(), minus.get()}, stepsWhole},
        {"too many steps", {cwt.get(), freq.get(), e.get(), row2.get(), big.get()}, stepsWhole},
        {"NaN steps", {cwt.get(), freq.get(), e.get(), row2.get(), nan.get()}, stepsWhole},
        {"search 0", {cwt.get(), freq.get(), e.get(), row2.get(), one.get(), zero.get()}, search},
        {"search text", {cwt.get(), freq.get(), e.get(), row2.get(), one.get(), text.get()},
         search},
        {"flag 2",
         {cwt.get(), freq.get(), e.get(), row2.get(), one.get(), one.get(), two.get()}, flag},
        {"flag NaN",
         {cwt.get(), freq.get(), e.get(), row2.get(), one.get(), one.get(), nan.get()}, flag},
    };
    for (Case const& c : cases) EXPECT_EQ(Raised(c.args), c.message) << c.what;
}

// Omitted arguments and [] take the defaults: one neighbour on each side,
// [0 2], 16 steps, the fall-off search without its flag.
TEST(ExponentProfileGateway, DefaultsAndExplicitArguments) {
    Transform const& t = Small();
    Array const cwt = SmallCwt(), freq = SmallFreq(), none = standin::Doubles(0, 0, {});
    // 1.5/40 gives floor(40 * 1.5/40) = 1 neighbour per side, matching the default of one
    // neighbour.
    std::vector<double> const defaults = Profile(t, 1.5 / 40, 0.0, 2.0, 16, kFallOff, false);
    Array const eps = standin::Scalar(1.5 / 40), interval = standin::Doubles(1, 2, {0.0, 2.0});
    Array const steps = standin::Scalar(16), search = standin::Scalar(1),
                flag = standin::Scalar(0);
    EXPECT_EQ(Call({cwt.get(), freq.get()}), defaults);
    // An empty 0x0 matrix in any optional position takes that default.
    EXPECT_EQ(Call({cwt.get(), freq.get(), none.get(), none.get(), none.get(), none.get(),
                    none.get()}),
              defaults);
    EXPECT_EQ(Call({cwt.get(), freq.get(), eps.get(), interval.get(), steps.get(), search.get(),
                    flag.get()}),
              defaults);

    // A 2x1 column is accepted as the interval pair, just like a 1x2 row.
    Array const eps3 = standin::Scalar(3.5 / 40), column = standin::Doubles(2, 1, {-0.5, 1.5});
    Array const steps9 = standin::Scalar(9), two = standin::Scalar(2), one = standin::Scalar(1);
    EXPECT_EQ(Call({cwt.get(), freq.get(), eps3.get(), column.get(), steps9.get(), two.get(),
                    one.get()}),
              Profile(t, 3.5 / 40, -0.5, 1.5, 9, kScaleSlope, true));
    // Only the flag is given; every earlier optional argument is [] and keeps its default.
    EXPECT_EQ(Call({cwt.get(), freq.get(), none.get(), none.get(), none.get(), none.get(),
                    one.get()}),
              Profile(t, 1.5 / 40, 0.0, 2.0, 16, kFallOff, true));
}

TEST(ExponentProfileGateway, ReadsEveryNumericClassAsDoubles) {
    std::vector<double> counts;
    // The values 1 + (37 at mod 101) are whole numbers from 1 to 101 and never zero. They are
    // exact in int16 and single, so every class carries the same values and the sparse matrix
    // stores all of them.
    for (int at = 0; at < 6 * 30; ++at) counts.push_back(1 + (at * 37) % 101);
    Transform t{30, 6, counts, Small().freq};
    std::vector<double> const expected = Profile(t, 2.5 / 30, 0.0, 1.0, 10, kScaleSlope, true);
    Array const freq = SmallFreq(), freqSingle = standin::Numeric(mxSINGLE_CLASS, 1, 6, t.freq);
    // An int8 pair {0, 1} is read as the interval [0, 1] of the expected profile.
    Array const interval = standin::Numeric(mxINT8_CLASS, 1, 2, {0, 1});
    Array const steps = standin::Numeric(mxUINT16_CLASS, 1, 1, {10});
    Array const search = standin::Numeric(mxINT32_CLASS, 1, 1, {2});
    Array const flag = standin::Numeric(mxUINT8_CLASS, 1, 1, {1});
    Array const eps = standin::Scalar(2.5 / 30);
    for (Array const& cwt :
         {standin::Doubles(6, 30, counts), standin::Numeric(mxINT16_CLASS, 6, 30, counts),
          standin::Numeric(mxSINGLE_CLASS, 6, 30, counts), standin::Sparse(6, 30, counts)})
        EXPECT_EQ(Call({cwt.get(), freq.get(), eps.get(), interval.get(), steps.get(),
                        search.get(), flag.get()}),
                  expected);
    // single frequencies are rounded to single first: the same as rounding them here
    std::vector<double> rounded;
    // The expected profile is built from the frequencies after a float round trip, so a
    // single-class freq must give exactly these bits.
    for (double const f : t.freq) rounded.push_back(static_cast<float>(f));
    Transform const r{30, 6, counts, rounded};
    Array const cwt = standin::Doubles(6, 30, counts);
    EXPECT_EQ(Call({cwt.get(), freqSingle.get(), eps.get(), interval.get(), steps.get(),
                    search.get(), flag.get()}),
              Profile(r, 2.5 / 30, 0.0, 1.0, 10, kScaleSlope, true));
}

// Whichever allocation of the call fails, it ends with the memory message
// and leaves no matrix behind.
TEST(ExponentProfileGateway, MissingMemoryRaisesAndLeaksNothing) {
    Array const cwt = SmallCwt(), freq = SmallFreq();
    std::vector<mxArray const*> const args = {cwt.get(), freq.get()};
    // The live count before any run, checked again after each failure.
    std::size_t const live = standin::LiveArrays();
    int const failures = ForEachHostAllocationFailure(
        5000, [&] { RunGateway(args); },
        [live](std::string const& raised, long skip) {
            EXPECT_EQ(raised, "exponentprofile : Not enough memory\n") << "allocation " << skip;
            EXPECT_EQ(standin::LiveArrays(), live) << "allocation " << skip;
        });
    EXPECT_GE(failures, 5);  // the result and the kernel's blocks
}

}  // namespace
