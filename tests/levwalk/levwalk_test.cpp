// The generator, the variates, the walk and the levwalk gateway.
#include "alloc_fault.h"
#include "interface/matrix_interface.h"
#include "levwalk/run_shares.h"
#include "levwalk/stable.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <thread>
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

// Where the law has a closed form in U and W, the variate is that form on
// the second and fourth draws of its four. alpha = 1/2 with beta = +-1 is
// Levy's law, +-1/(2 Z^2) for a standard normal Z = sqrt(2W) sin(pi/4 -+ U/2).
TEST(StableS, ClosedFormsOnTheSecondAndFourthDraws) {
    struct Case {
        double alpha, beta;
        double (*form)(Draws d);
    };
    Case const cases[] = {
        {2.0, 0.7, [](Draws d) { return 2 * std::sqrt(d.w) * std::sin(d.u); }},
        {1.0, 0.0, [](Draws d) { return std::tan(d.u); }},
        {0.5, 1.0, [](Draws d) { return 1 / (2 * d.w * (1 - std::sin(d.u))); }},
        {0.5, -1.0, [](Draws d) { return -1 / (2 * d.w * (1 + std::sin(d.u))); }},
    };
    for (Case const& c : cases) {
        Rand48 stream(2024), mirror(2024);
        for (int i = 0; i < 200; ++i) {
            double const expected = c.form(NextDraws(mirror));
            double const got = stable_s(stream, c.alpha, c.beta);
            // 1 - sin(U) loses digits as U nears pi/2; the generator's form
            // loses them elsewhere.
            ASSERT_NEAR(got, expected, 1e-9 * std::fabs(expected))
                << "alpha " << c.alpha << " beta " << c.beta << " variate " << i;
        }
        EXPECT_EQ(stream.State(), mirror.State()) << "four draws per variate";
    }
}

// Kolmogorov-Smirnov distance between the sample and a distribution function.
double KsDistance(std::vector<double> x, double (*cdf)(double)) {
    std::sort(x.begin(), x.end());
    double const n = static_cast<double>(x.size());
    double d = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double const f = cdf(x[i]);
        d = std::max({d, f - i / n, (i + 1) / n - f});
    }
    return d;
}

std::vector<double> Sample(double alpha, double beta, std::int64_t seed, int n) {
    Rand48 stream(seed);
    std::vector<double> x(n);
    for (double& v : x) v = stable_s(stream, alpha, beta);
    return x;
}

// The laws that have a distribution function in closed form. On 1e5 draws
// the right law reads 0.002 to 0.005 here; 0.01 would be exceeded by chance
// about once in 10^8.
TEST(StableS, LawsWithClosedDistributionFunctions) {
    struct Case {
        char const* law;
        double alpha, beta;
        double (*cdf)(double x);
    };
    Case const cases[] = {
        {"Levy, scale 1/2", 0.5, 1.0,
         [](double x) { return x > 0 ? std::erfc(0.5 / std::sqrt(x)) : 0.0; }},
        {"Levy mirrored", 0.5, -1.0,
         [](double x) { return x < 0 ? 1 - std::erfc(0.5 / std::sqrt(-x)) : 1.0; }},
        {"normal of variance 2", 2.0, 0.0, [](double x) { return 0.5 * std::erfc(-x / 2); }},
        {"standard Cauchy", 1.0, 0.0, [](double x) { return 0.5 + std::atan(x) / kPi; }},
    };
    std::int64_t seed = 1;
    for (Case const& c : cases)
        EXPECT_LT(KsDistance(Sample(c.alpha, c.beta, seed++, 100000), c.cdf), 0.01) << c.law;
}

// The S1 law stable.h gives for every branch, through its characteristic
// function exp(-(sigma1 |t|)^alpha (1 - i beta1 sign(t) tan(pi alpha/2))),
// at alpha = 1 exp(-|t| (1 + i beta (2/pi) sign(t) log|t|)). The empirical
// one of 1e5 draws has a standard error near 0.002.
TEST(StableS, CharacteristicFunctionsOfTheS1Law) {
    using Complex = std::complex<double>;
    auto const s1 = [](double alpha, double beta, double t) {
        if (alpha == 1)
            return std::exp(-std::fabs(t) * Complex(1, beta * (2 / kPi) * std::log(std::fabs(t))));
        double const theta = beta * (kPi / 2) * (1 - std::fabs(1 - alpha));
        double const beta1 = std::tan(theta) / std::tan(kPi * alpha / 2);
        double const sigma1 = std::pow(std::cos(theta), 1 / alpha);
        return std::exp(-std::pow(sigma1 * std::fabs(t), alpha) *
                        Complex(1, -beta1 * std::tan(kPi * alpha / 2)));
    };
    struct Case {
        double alpha, beta;
    };
    std::int64_t seed = 100;
    for (Case c : {Case{1.5, 0.0}, Case{1.5, 0.5}, Case{1.0, 0.5}, Case{0.8, -0.7}, Case{1.9, 1.0}}) {
        std::vector<double> const x = Sample(c.alpha, c.beta, seed++, 100000);
        for (double t : {0.5, 1.0, 2.0}) {
            Complex sum = 0;
            for (double v : x) sum += std::exp(Complex(0, t * v));
            EXPECT_LT(std::abs(sum / static_cast<double>(x.size()) - s1(c.alpha, c.beta, t)), 0.01)
                << "alpha " << c.alpha << " beta " << c.beta << " t " << t;
        }
    }
}

// The forms without a stream are those with stable_stream().
TEST(StableS, ProcessStreamFormsDrawFromTheProcessStream) {
    stable_seed(5);
    Rand48 mirror(5);
    EXPECT_EQ(stable_uniform(), (mirror.Next() - 0.5) * kPi);
    EXPECT_EQ(stable_expo(), -std::log(1.0 - mirror.Next()));
    EXPECT_EQ(stable_s(1.3, -0.4), stable_s(mirror, 1.3, -0.4));
    EXPECT_EQ(stable_stream().State(), mirror.State());
    Rand48 own(5);
    EXPECT_EQ(stable_uniform(own), (Rand48(5).Next() - 0.5) * kPi);
    EXPECT_EQ(stable_stream().State(), mirror.State()) << "own stream only";
}

// n sequential stable_s draws on a stream seeded with seed, as a walk.
struct Walk {
    std::vector<double> walk, increments;
    std::uint64_t stateAfter;
};
Walk SequentialWalk(Rand48 stream, double alpha, double beta, double mu, double sigma,
                    std::int32_t n) {
    Walk w{{0.0}, {}, 0};
    for (std::int32_t i = 0; i < n; ++i) {
        double const v = stable_s(stream, alpha, beta) * sigma + mu;
        w.increments.push_back(v);
        w.walk.push_back(v + w.walk.back());
    }
    w.stateAfter = stream.State();
    return w;
}

// Shares are 2^15 variates at least: the largest walk is drawn in 7 shares.
constexpr std::int32_t kSevenShares = 7 * (1 << 15) + 5;

TEST(StableWalk, EqualsSequentialVariatesWhateverTheThreads) {
    stable_seed(3);
    std::uint64_t const processState = stable_stream().State();
    for (std::int32_t n : {0, 1, 7, 100000, kSevenShares}) {
        Walk const expected = SequentialWalk(Rand48(77), 1.5, 0.5, 0.25, 2.0, n);
        for (int threads : {1, 2, 3, 7, 0}) {
            Rand48 stream(77);
            std::vector<double> walk(n + 1), inc(n);
            stable_walk(stream, threads, 1.5, 0.5, 0.25, 2.0, n, walk.data(), inc.data());
            EXPECT_EQ(inc, expected.increments) << n << " on " << threads;
            EXPECT_EQ(walk, expected.walk) << n << " on " << threads;
            EXPECT_EQ(stream.State(), expected.stateAfter) << n << " on " << threads;
        }
    }
    EXPECT_EQ(stable_stream().State(), processState) << "the kernel drew from the process stream";
}

// Walks drawn at once on threads of the caller, each from its own stream.
TEST(StableWalk, ConcurrentCallersOnTheirOwnStreams) {
    constexpr int kCallers = 4;
    std::int32_t const n = 3 * (1 << 15);
    std::vector<std::vector<double>> walks(kCallers, std::vector<double>(n + 1)),
        incs(kCallers, std::vector<double>(n));
    std::vector<Rand48> streams;
    for (int k = 0; k < kCallers; ++k) streams.emplace_back(1000 + k);
    std::vector<std::thread> callers;
    for (int k = 0; k < kCallers; ++k)
        callers.emplace_back([&, k] {
            stable_walk(streams[k], 2, 0.9, -0.2, 0, 1, n, walks[k].data(), incs[k].data());
        });
    for (std::thread& caller : callers) caller.join();
    for (int k = 0; k < kCallers; ++k) {
        Walk const expected = SequentialWalk(Rand48(1000 + k), 0.9, -0.2, 0, 1, n);
        EXPECT_EQ(incs[k], expected.increments) << k;
        EXPECT_EQ(walks[k], expected.walk) << k;
        EXPECT_EQ(streams[k].State(), expected.stateAfter) << k;
    }
}

// A starter that fails at one start with the given exception, and shares
// that take a while, so that a thread not joined would still be running
// when the failure arrives.
struct FailingStart {
    int failAt;
    std::exception_ptr failure;
    mutable int starts = 0;
    template <class Job>
    std::thread operator()(Job&& job) const {
        if (starts++ == failAt) std::rethrow_exception(failure);
        return std::thread(std::forward<Job>(job));
    }
};

TEST(RunShares, RefusedThreadsLeaveTheirSharesToTheCaller) {
    for (int failAt : {0, 1, 3}) {
        std::vector<std::atomic<int>> runs(5);
        FailingStart const start{
            failAt, std::make_exception_ptr(std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again)))};
        RunShares(5, [&runs](std::int32_t t) { ++runs[t]; }, start);
        for (std::size_t t = 0; t < runs.size(); ++t)
            EXPECT_EQ(runs[t].load(), 1) << "share " << t << ", start " << failAt << " refused";
    }
}

TEST(RunShares, FailuresTravelOnlyOnceEveryStartedThreadIsJoined) {
    struct Case {
        char const* what;
        int failStart;   // -1: every start succeeds
        int failShare;   // -1: every share succeeds
        int startedBeforeFailure;  // threads that must have finished by the catch
    };
    Case const cases[] = {
        {"no storage for the first thread", 0, -1, 0},
        {"no storage for the third thread", 2, -1, 2},
        {"a worker's share", -1, 3, 4},
        {"the caller's share", -1, 0, 4},
    };
    for (Case const& c : cases) {
        std::vector<std::atomic<int>> done(5);
        FailingStart const start{c.failStart, std::make_exception_ptr(std::bad_alloc())};
        auto const share = [&done, &c](std::int32_t t) {
            if (t != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (t == c.failShare) throw std::bad_alloc();
            ++done[t];
        };
        EXPECT_THROW(RunShares(5, share, start), std::bad_alloc) << c.what;
        int finished = 0;
        for (std::size_t t = 1; t < done.size(); ++t) finished += done[t].load();
        int const failedThreads = c.failShare > 0 ? 1 : 0;
        EXPECT_EQ(finished + failedThreads, c.startedBeforeFailure) << c.what;
    }
}

// Allocations fail one at a time through a walk on four threads: the list
// of threads and each thread's state. A failure throws with the stream
// untouched, and no thread is left running (that would end the program);
// the first run in which nothing fails is the right walk.
TEST(StableWalk, AllocationFailureWhileStartingThreadsJoinsThenThrows) {
    std::int32_t const n = 4 * (1 << 15);
    Walk const expected = SequentialWalk(Rand48(8), 1.7, 0.3, 0, 1, n);
    std::vector<double> walk(n + 1), inc(n);
    int failures = 0;
    for (long skip = 0;; ++skip) {
        ASSERT_LT(skip, 100) << "the walk never completes";
        Rand48 stream(8);
        bool threw = false, fired;
        {
            FailAllocation fail(skip);
            try {
                stable_walk(stream, 4, 1.7, 0.3, 0, 1, n, walk.data(), inc.data());
            } catch (std::bad_alloc const&) {
                threw = true;
            }
            fired = fail.Fired();
        }
        if (!fired) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(inc, expected.increments);
            EXPECT_EQ(walk, expected.walk);
            EXPECT_EQ(stream.State(), expected.stateAfter);
            break;
        }
        ++failures;
        EXPECT_TRUE(threw) << "allocation " << skip;
        EXPECT_EQ(stream.State(), Rand48(8).State()) << "allocation " << skip;
    }
    // The list and the first two threads' states at least: the second
    // thread's failed while the first ran.
    EXPECT_GE(failures, 3);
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

// Whichever allocation of the call fails, the drawing threads' included, the
// call ends with the memory message, leaves no matrix behind and leaves the
// stream as it was. Failures in the stand-in's bookkeeping before the
// plug-in runs escape as std::bad_alloc and are passed over.
TEST(Levwalk, MissingMemoryRaisesAndLeavesTheStream) {
    Array a = standin::Scalar(1.5), b = standin::Scalar(0), m = standin::Scalar(0),
          s = standin::Scalar(1), n = standin::Scalar(1 << 17);
    std::size_t const live = standin::LiveArrays();
    stable_seed(12);
    std::uint64_t const state = stable_stream().State();
    int const failures = ForEachHostAllocationFailure(
        1000, [&] { Call(2, {a.get(), b.get(), m.get(), s.get(), n.get()}); },
        [live, state](std::string const& raised, long skip) {
            EXPECT_EQ(raised, "levwalk : Not enough memory\n") << "allocation " << skip;
            EXPECT_EQ(standin::LiveArrays(), live) << "allocation " << skip;
            EXPECT_EQ(stable_stream().State(), state) << "allocation " << skip;
        });
    // The two results, and with two cores or more the list of threads and
    // the second thread's state.
    int const shares = std::thread::hardware_concurrency() > 1 ? 2 : 1;
    EXPECT_GE(failures, shares == 2 ? 4 : 2);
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
        Walk const expected = SequentialWalk(Rand48(c.value), 1.5, 0.5, 0.25, 2.0, c.n);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(standin::Values(r[1].get()), expected.increments) << c.value;
        EXPECT_EQ(standin::Values(r[0].get()), expected.walk) << c.value;
        EXPECT_EQ(stable_stream().State(), expected.stateAfter) << c.value;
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

    Walk const whole = SequentialWalk(Rand48(9), 1.2, -0.3, 0, 1, 17);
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
