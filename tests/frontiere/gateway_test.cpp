/*
 * Drives the Frontiere gateway through standin::Call and checks it against the kernel Frontiere
 * called directly on the same data. The tests cover the exact text of each argument error, both
 * results in either orientation of freq, how numeric classes are read, the kNoFallOff sentinel for
 * unreachable neighbourhoods, and out-of-memory handling. standin::LiveArrays counts the matrices
 * still alive; it is taken before and compared after a batch of calls, so an error path that
 * leaves a matrix behind fails the test.
 */
#include "frontiere/frontier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_fault.h"
#include "standin.h"


namespace {

using standin::Array;
using standin::Call;
using standin::Values;

// A 3-frequency transform over 10 positions and its frequencies.
std::vector<double> CwtValues() {
    // Thirty values read as a 3x10 transform; the factor 1 + at % 4 varies the amplitudes so that
    // the fitted slopes are not flat.
    std::vector<double> v;
    for (int at = 0; at < 30; ++at) v.push_back(std::sin(1.0 + 0.7 * at) * (1 + at % 4));
    return v;
}
// One frequency per row of the transform, shared by the gateway tests and KernelFrontier.
std::vector<double> const kFreq = {0.4, 0.2, 0.1};

Array Cwt() { return standin::Doubles(3, 10, CwtValues()); }
Array FreqColumn() { return standin::Doubles(3, 1, kFreq); }

// The kernel's own answer on the gateway's grid: 100 points from 0 up to 2, N = 10 positions and n
// = 3 frequencies. The gateway results are compared with it bit for bit.
std::vector<double> KernelFrontier(int a, double epsilon) {
    std::vector<double> out(100);
    std::vector<double> const cwt = CwtValues();
    EXPECT_EQ(Frontiere(cwt.data(), kFreq.data(), out.data(), 10, 3, a, 0.0, 2.0, 100, epsilon),
              0);
    return out;
}

// Asks for two results. A call that raises nothing returns "(no error)", which then shows up as a
// mismatch against the expected message.
std::string Raised(std::initializer_list<mxArray const*> args) {
    try {
        Call(2, args);
    } catch (standin::HostError const& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(FrontiereGateway, ArgumentErrors) {
    // The messages are compared byte for byte, including the trailing newlines and the space
    // before the colon in all but the first two.
    std::string const count = "Frontiere: il faut 4 parametre";
    std::string const first = "Frontiere: The first parameter (cwt) must be a real matrix\n";
    std::string const shape =
        "Frontiere : The second parameter (freq) must be a (1xN) or (Nx1) matrix\n";
    std::string const height =
        "Frontiere : The second parameter (freq) must be of the same height than cwt\n";
    std::string const third = "Frontiere : The third parameter (x) must be a scalar\n";
    std::string const fourth = "Frontiere : The fourth parameter (epsilon) must be a scalar\n";

    Array const cwt = Cwt(), freq = FreqColumn(), x = standin::Scalar(0.5),
                eps = standin::Scalar(0.2);
    Array const complexCwt = standin::Complex(3, 10, CwtValues(), std::vector<double>(30, 1.0));
    Array const charCwt = standin::CharMatrix(3, 2, "abcdef");
    Array const cell = standin::Cell(3, 10);
    Array const freq2x3 = standin::Doubles(2, 3, {1, 2, 3, 4, 5, 6});
    Array const empty = standin::Doubles(0, 0, {});
    Array const empty1x0 = standin::Doubles(1, 0, {});
    Array const empty0x1 = standin::Doubles(0, 1, {});
    Array const freqShort = standin::Doubles(1, 2, {0.4, 0.2});
    // A 1x3 text freq passes the shape and height checks and fails only when its data is read, so
    // the expected message comes from MatrixGetPr.
    Array const freqText = standin::String("abc");
    // Used as cwt with the 1x1 x as freq: one frequency against zero rows gives the height
    // message, not the first-parameter one.
    Array const noRows = standin::Doubles(0, 4, {});
    Array const pair = standin::Doubles(1, 2, {0.5, 0.6});
    Array const complexScalar = standin::Complex(1, 1, {0.2}, {1.0});
    Array const text = standin::String("x");

    struct Case {
        char const* what;
        std::initializer_list<mxArray const*> args;
        std::string message;
    };
    Case const cases[] = {
        {"no arguments", {}, count},
        {"three", {cwt.get(), freq.get(), x.get()}, count},
        {"five", {cwt.get(), freq.get(), x.get(), eps.get(), eps.get()}, count},
        {"complex cwt", {complexCwt.get(), freq.get(), x.get(), eps.get()}, first},
        {"char cwt", {charCwt.get(), freq.get(), x.get(), eps.get()}, first},
        {"cell cwt", {cell.get(), freq.get(), x.get(), eps.get()}, first},
        {"2x3 freq", {cwt.get(), freq2x3.get(), x.get(), eps.get()}, shape},
        {"0x0 freq", {cwt.get(), empty.get(), x.get(), eps.get()}, shape},
        {"1x0 freq", {cwt.get(), empty1x0.get(), x.get(), eps.get()}, shape},
        {"0x1 freq", {cwt.get(), empty0x1.get(), x.get(), eps.get()}, shape},
        {"short freq", {cwt.get(), freqShort.get(), x.get(), eps.get()}, height},
        {"cwt without rows", {noRows.get(), x.get(), x.get(), eps.get()}, height},
        {"text freq", {cwt.get(), freqText.get(), x.get(), eps.get()},
         "MatrixGetPr : Matrix is not numeric\n"},
        {"1x2 x", {cwt.get(), freq.get(), pair.get(), eps.get()}, third},
        {"text x", {cwt.get(), freq.get(), text.get(), eps.get()}, third},
        {"complex epsilon", {cwt.get(), freq.get(), x.get(), complexScalar.get()}, fourth},
        {"empty epsilon", {cwt.get(), freq.get(), x.get(), empty.get()}, fourth},
    };
    // Taken after every argument matrix has been built, so only matrices created by the failing
    // calls can change the count.
    std::size_t const live = standin::LiveArrays();
    for (Case const& c : cases) EXPECT_EQ(Raised(c.args), c.message) << c.what;
    EXPECT_EQ(standin::LiveArrays(), live);
}

// Both results, the first equal to the estimator's output at a = floor(N x)
// and the second the grid 2i/100, whatever the orientation of freq.
TEST(FrontiereGateway, ReturnsFallOffsAndGrid) {
    // The same three frequencies as a 3x1 column and a 1x3 row; both must give identical results.
    Array const cwt = Cwt(), column = FreqColumn(), row = standin::Doubles(1, 3, kFreq);
    Array const x = standin::Scalar(0.55), eps = standin::Scalar(0.3);
    // a = floor(10 x 0.55) = floor(5.5) = 5.
    std::vector<double> const expected = KernelFrontier(5, 0.3);
    // Ensures a real fall-off exists, so the equality below cannot pass as sentinel against
    // sentinel.
    ASSERT_GT(expected[0], -1e64);
    for (mxArray const* freq : {column.get(), row.get()}) {
        std::vector<Array> const results = Call(2, {cwt.get(), freq, x.get(), eps.get()});
        ASSERT_EQ(results.size(), 2u);
        for (Array const& r : results) {
            EXPECT_EQ(standin::Rows(r.get()), 100u);
            EXPECT_EQ(standin::Cols(r.get()), 1u);
        }
        EXPECT_EQ(Values(results[0].get()), expected);
        std::vector<double> const grid = Values(results[1].get());
        // Exact equality: each grid value must equal 2i divided by 100, for example 0.02 at i = 1.
        for (int i = 0; i < 100; ++i) EXPECT_EQ(grid[i], 2 * i / 100.0) << i;
    }
}

TEST(FrontiereGateway, OneResultAskedForGivesOnlyTheFrontier) {
    Array const cwt = Cwt(), freq = FreqColumn(), x = standin::Scalar(0.55),
                eps = standin::Scalar(0.3);
    // Asking for zero results still yields the frontier, as a single result.
    for (int nlhs : {0, 1}) {
        std::vector<Array> const results = Call(nlhs, {cwt.get(), freq.get(), x.get(), eps.get()});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(Values(results[0].get()), KernelFrontier(5, 0.3));
    }
}

// Integer, single and sparse transforms are read as doubles; a complex
// freq contributes its real parts.
TEST(FrontiereGateway, ReadsEveryNumericClassAsDoubles) {
    // Small integers, held exactly by int8, single and int32, so converting them to double changes
    // nothing and every class must give the double result.
    std::vector<double> const counts = {3, -4, 7, 1, 0, 2, -9, 5, 6, 8, -1, 2};
    Array const asDoubles = standin::Doubles(3, 4, counts);
    Array const freq = FreqColumn(), x = standin::Scalar(0.5), eps = standin::Scalar(0.5);
    std::vector<double> const expected =
        Values(Call(1, {asDoubles.get(), freq.get(), x.get(), eps.get()})[0].get());
    ASSERT_GT(expected[0], -1e64);
    Array const others[] = {standin::Numeric(mxINT8_CLASS, 3, 4, counts),
                            standin::Numeric(mxSINGLE_CLASS, 3, 4, counts),
                            standin::Numeric(mxINT32_CLASS, 3, 4, counts),
                            standin::Sparse(3, 4, counts)};
    for (Array const& cwt : others)
        EXPECT_EQ(Values(Call(1, {cwt.get(), freq.get(), x.get(), eps.get()})[0].get()), expected);
    // The imaginary parts differ from zero, yet the result must equal the real-only one.
    Array const complexFreq = standin::Complex(1, 3, kFreq, {5.0, -1.0, 2.0});
    EXPECT_EQ(Values(Call(1, {asDoubles.get(), complexFreq.get(), x.get(), eps.get()})[0].get()),
              expected);
    // uint8 0 and int16 1 must act as x = 0.0 and epsilon = 1.0.
    Array const intX = standin::Numeric(mxUINT8_CLASS, 1, 1, {0}),
                intEps = standin::Numeric(mxINT16_CLASS, 1, 1, {1});
    Array const zeroX = standin::Scalar(0.0), oneEps = standin::Scalar(1.0);
    EXPECT_EQ(Values(Call(1, {asDoubles.get(), freq.get(), intX.get(), intEps.get()})[0].get()),
              Values(Call(1, {asDoubles.get(), freq.get(), zeroX.get(), oneEps.get()})[0].get()));
}

// Positions and widths that are not numbers or lie far outside the 32-bit
// range leave the neighbourhood empty; so does a transform with no columns.
TEST(FrontiereGateway, NeighbourhoodOutOfReachGivesSentinel) {
    struct Case {
        double x, epsilon;
    };
    // The last case is finite: x = 3 puts the centre at floor(10 x 3) = 30, past the ten columns.
    Case const cases[] = {{NAN, 0.3},   {0.5, NAN},     {1e300, 0.3}, {-1e300, 0.3},
                          {INFINITY, 0.3}, {-INFINITY, 1e300}, {0.5, -INFINITY}, {3.0, 1.5}};
    Array const cwt = Cwt(), freq = FreqColumn();
    for (Case const& c : cases) {
        Array const x = standin::Scalar(c.x), eps = standin::Scalar(c.epsilon);
        std::vector<Array> const results = Call(2, {cwt.get(), freq.get(), x.get(), eps.get()});
        EXPECT_EQ(Values(results[0].get()), std::vector<double>(100, kNoFallOff))
            << "x " << c.x << " epsilon " << c.epsilon;
    }
    // 3x0 matrix: the rows still match freq, so no argument error is raised, but there are no
    // positions to fit.
    Array const noColumns = standin::Doubles(3, 0, {});
    Array const x = standin::Scalar(0.5), eps = standin::Scalar(0.3);
    std::vector<Array> const results = Call(2, {noColumns.get(), freq.get(), x.get(), eps.get()});
    EXPECT_EQ(Values(results[0].get()), std::vector<double>(100, kNoFallOff));
    // The grid is still produced without columns; its last point is 2 x 99 / 100 = 1.98.
    EXPECT_EQ(Values(results[1].get())[99], 1.98);
}

// Whichever block of the plug-in runs out, the call ends with the memory
// message and leaves no matrix behind. The fault is moved along the call one
// allocation at a time: failures in the stand-in's own bookkeeping before
// the plug-in runs escape as std::bad_alloc and are passed over; the first
// one after the plug-in has run ends the walk.
TEST(FrontiereGateway, MissingMemoryRaisesAndLeaksNothing) {
    Array const cwt = Cwt(), freq = FreqColumn(), x = standin::Scalar(0.55),
                eps = standin::Scalar(0.3);
    // Counted before the walk; every run, failed or not, must return the count to this value.
    std::size_t const live = standin::LiveArrays();
    // Gives up with a test failure if no run completes without a fault within 5000 allocation
    // steps.
    int const failures = ForEachHostAllocationFailure(
        5000, [&] { Call(2, {cwt.get(), freq.get(), x.get(), eps.get()}); },
        [live](std::string const& raised, long skip) {
            EXPECT_EQ(raised, "Frontiere : Not enough memory\n") << "allocation " << skip;
            EXPECT_EQ(standin::LiveArrays(), live) << "allocation " << skip;
        });
    // At least five distinct allocations must have been made to fail and reported.
    EXPECT_GE(failures, 5);  // the two results and the estimator's blocks
}

}  // namespace
