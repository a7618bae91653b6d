#include "rugmap/measures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr double untouched = -777.0;  // marks plane elements no measure wrote
constexpr double nan = NAN;
constexpr double inf = INFINITY;

// --- registry -------------------------------------------------------------

TEST(GetMes, NamesInNumberOrder) {
    char const* const names[] = {"sum",      "var",     "ecart",  "min",      "max",
                                 "iso",      "riso",    "asym",   "aplat",    "contrast",
                                 "lognorm",  "varlog",  "rho",    "pow",      "logpow",
                                 "frontmax", "frontmin", "diffh", "diffv",    "diffmin",
                                 "diffmax"};
    static_assert(sizeof names / sizeof names[0] == MeasureCount, "a name missing");
    for (int i = 0; i < MeasureCount; ++i) EXPECT_EQ(GetMes(names[i]), i) << names[i];
    EXPECT_EQ(GetMes("diffmax"), MesId(Measure::diffmax));
    EXPECT_EQ(GetMes("sum"), MesId(Measure::sum));
}

TEST(GetMes, OnlyExactNamesMatch) {
    for (char const* name : {"Sum", "SUM", "sum ", " sum", "su", "sums", "", "diffma",
                             "diffmaxx", "frontMax", "var\t"})
        EXPECT_EQ(GetMes(name), -1) << '"' << name << '"';
    EXPECT_EQ(GetMes(nullptr), -1);
}

// --- values on one grain --------------------------------------------------

// One grain that is exactly the image, so only its centre pixel (centred
// grains) or the pixel at the corner of its halves (split grains) is
// evaluated; every other element of the plane must keep its old value.
struct GrainCase {
    char const* measure;
    int radius;
    std::vector<double> grain;  // row-major, side x side
    double expected;            // NaN: expect NaN
    double tolerance;           // 0: equal up to 4 ulps
};

void PrintTo(GrainCase const& c, std::ostream* os) {
    *os << c.measure << " r=" << c.radius << " on";
    for (double v : c.grain) *os << ' ' << v;
}

void ExpectValue(GrainCase const& c, double actual) {
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else if (std::isinf(c.expected) || c.tolerance == 0.0) {
        EXPECT_DOUBLE_EQ(actual, c.expected);
    } else {
        EXPECT_NEAR(actual, c.expected, c.tolerance);
    }
}

class CentredGrain : public ::testing::TestWithParam<GrainCase> {};

TEST_P(CentredGrain, WritesTheGrainValueAtTheCentreOnly) {
    GrainCase const& c = GetParam();
    int const side = 2 * c.radius + 1;
    ASSERT_EQ(c.grain.size(), static_cast<std::size_t>(side * side));
    std::vector<double> out(c.grain.size(), untouched);
    RunMes(GetMes(c.measure), c.grain.data(), out.data(), side, side, 3, c.radius, 1, 1, 1, 1,
           2.0);
    std::size_t const centre = static_cast<std::size_t>(c.radius * side + c.radius);
    ExpectValue(c, out[centre]);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i != centre) {
            EXPECT_EQ(out[i], untouched) << "index " << i;
        }
}

std::vector<double> const oneToNine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
std::vector<double> const zeros9(9, 0.0);
std::vector<double> const eightOnesOneZero = {1, 1, 1, 1, 0, 1, 1, 1, 1};
std::vector<double> const negativeMean = {-4, 1, -3, 2, -5, 1, 0, -2, 1};

INSTANTIATE_TEST_SUITE_P(
    Grain1To9, CentredGrain,
    ::testing::Values(GrainCase{"sum", 1, oneToNine, 5.0, 0},
                      GrainCase{"var", 1, oneToNine, 285.0 / 9.0, 0},
                      GrainCase{"ecart", 1, oneToNine, 20.0 / 9.0, 0},
                      GrainCase{"min", 1, oneToNine, 1.0, 0},
                      GrainCase{"max", 1, oneToNine, 9.0, 0},
                      // Only 4, 5 and 6 lie strictly within 2.0 of the mean 5.
                      GrainCase{"iso", 1, oneToNine, 3.0 / 9.0, 0},
                      // Two standard deviations (5.164) hold every value.
                      GrainCase{"riso", 1, oneToNine, 1.0, 0},
                      GrainCase{"asym", 1, oneToNine, 1.262638, 5e-7},
                      GrainCase{"aplat", 1, oneToNine, -1.301053, 5e-7},
                      GrainCase{"contrast", 1, oneToNine, 285.0 / 225.0, 0},
                      GrainCase{"lognorm", 1, oneToNine, -0.187013, 5e-7},
                      GrainCase{"varlog", 1, oneToNine, 0.459856, 5e-7},
                      GrainCase{"rho", 1, oneToNine, 1.205643, 5e-7},
                      GrainCase{"pow", 1, oneToNine, 285.0 / 225.0, 0},
                      GrainCase{"logpow", 1, oneToNine, 0.459856, 5e-7}));

INSTANTIATE_TEST_SUITE_P(
    ZerosAndNegatives, CentredGrain,
    ::testing::Values(
        // "min" keeps a top-left value at or below 1e-7 whatever follows...
        GrainCase{"min", 1, {0, 4, 5, 6, 7, 8, 9, 1, 2}, 0.0, 0},
        GrainCase{"min", 1, {1e-7, 4, 5, 6, 7, 8, 9, 1, 2}, 1e-7, 0},
        // ...and otherwise skips values at or below it.
        GrainCase{"min", 1, {5, 0, -2, 3, 9, 9, 9, 9, 9}, 3.0, 0},
        GrainCase{"min", 1, {5, 9, 9, 9, 9, 9, 9, 9, 1e-7}, 5.0, 0},
        GrainCase{"max", 1, {-5, -3, -9, -4, -8, -6, -7, -2, -10}, -2.0, 0},
        // A value exactly 2.0 from the mean 3 is not counted.
        GrainCase{"iso", 1, {1, 3, 5, 3, 3, 3, 3, 3, 3}, 7.0 / 9.0, 0},
        GrainCase{"riso", 1, std::vector<double>(9, 4.0), 0.0, 0},
        GrainCase{"ecart", 1, std::vector<double>(9, 4.0), 0.0, 0},
        GrainCase{"iso", 1, std::vector<double>(9, 4.0), 1.0, 0},
        // The zero is skipped in the log sums but counts in n.
        GrainCase{"lognorm", 1, eightOnesOneZero, std::log(9.0 / 8.0), 1e-15},
        GrainCase{"varlog", 1, eightOnesOneZero, 0.0, 0},
        GrainCase{"rho", 1, eightOnesOneZero, 8.0 / 9.0, 0},
        GrainCase{"pow", 1, eightOnesOneZero, 9.0 / 8.0, 0},
        GrainCase{"contrast", 1, eightOnesOneZero, 9.0 / 8.0, 0},
        GrainCase{"asym", 1, zeros9, nan, 0}, GrainCase{"aplat", 1, zeros9, nan, 0},
        GrainCase{"contrast", 1, zeros9, nan, 0}, GrainCase{"lognorm", 1, zeros9, 0.0, 0},
        GrainCase{"varlog", 1, zeros9, 0.0, 0}, GrainCase{"rho", 1, zeros9, 0.0, 0},
        GrainCase{"pow", 1, zeros9, 1.0, 0}, GrainCase{"logpow", 1, zeros9, 0.0, 0},
        GrainCase{"lognorm", 1, negativeMean, 0.0, 0},
        GrainCase{"pow", 1, negativeMean, 1.0, 0},
        GrainCase{"lognorm", 1, {nan, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0, 0},
        GrainCase{"sum", 1, {1, 1, 1, 1, inf, 1, 1, 1, 1}, inf, 0},
        GrainCase{"min", 1, {2, 1, 1, 1, nan, 1, 1, 1, 1}, 1.0, 0}));

INSTANTIATE_TEST_SUITE_P(
    RadiusZero, CentredGrain,
    ::testing::Values(
        GrainCase{"sum", 0, {3}, 3.0, 0}, GrainCase{"var", 0, {3}, 9.0, 0},
        GrainCase{"ecart", 0, {3}, 0.0, 0}, GrainCase{"min", 0, {3}, 3.0, 0},
        GrainCase{"max", 0, {3}, 3.0, 0}, GrainCase{"iso", 0, {3}, 1.0, 0},
        GrainCase{"riso", 0, {3}, 0.0, 0}, GrainCase{"asym", 0, {3}, 1.0, 0},
        GrainCase{"aplat", 0, {3}, -2.0, 0}, GrainCase{"contrast", 0, {3}, 1.0, 0},
        GrainCase{"lognorm", 0, {3}, 0.0, 0}, GrainCase{"varlog", 0, {3}, 0.0, 0},
        GrainCase{"rho", 0, {3}, 1.0, 0}, GrainCase{"pow", 0, {3}, 1.0, 0},
        GrainCase{"logpow", 0, {3}, 0.0, 0},
        // A negative pixel: moments keep their sign, logarithms skip it.
        GrainCase{"asym", 0, {-2}, -1.0, 0}, GrainCase{"aplat", 0, {-2}, -2.0, 0},
        GrainCase{"contrast", 0, {-2}, 1.0, 0}, GrainCase{"lognorm", 0, {-2}, 0.0, 0},
        GrainCase{"rho", 0, {-2}, -2.0, 0}, GrainCase{"pow", 0, {-2}, 1.0, 0},
        GrainCase{"varlog", 0, {-2}, 0.0, 0}, GrainCase{"logpow", 0, {-2}, 0.0, 0}));

// Split grains: the block is the top-left 2(r+1) x 2(r+1) of an image one
// row and column larger (the scan keeps clear of the last row and column),
// so only pixel (r+1, r+1) is evaluated.
class SplitGrain : public ::testing::TestWithParam<GrainCase> {};

TEST_P(SplitGrain, WritesTheBlockValueAtItsCornerPixelOnly) {
    GrainCase const& c = GetParam();
    int const block = 2 * (c.radius + 1);
    ASSERT_EQ(c.grain.size(), static_cast<std::size_t>(block * block));
    int const side = block + 1;
    std::vector<double> image(static_cast<std::size_t>(side * side), 1e6);
    for (int y = 0; y < block; ++y)
        for (int x = 0; x < block; ++x) image[y * side + x] = c.grain[y * block + x];
    std::vector<double> out(image.size(), untouched);
    RunMes(GetMes(c.measure), image.data(), out.data(), side, side, 3, c.radius, 1, 1, 1, 1, 2.0);
    std::size_t const corner = static_cast<std::size_t>((c.radius + 1) * side + c.radius + 1);
    ExpectValue(c, out[corner]);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i != corner) {
            EXPECT_EQ(out[i], untouched) << "index " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Halves, SplitGrain,
    ::testing::Values(
        // U = 1, D = 3, L = R = 2.
        GrainCase{"frontmax", 0, {1, 1, 3, 3}, 3.0, 0},
        GrainCase{"frontmin", 0, {1, 1, 3, 3}, 1.0 / 3.0, 0},
        GrainCase{"diffv", 0, {1, 1, 3, 3}, 0.5, 0}, GrainCase{"diffh", 0, {1, 1, 3, 3}, 0.0, 0},
        GrainCase{"diffmax", 0, {1, 1, 3, 3}, 0.5, 0},
        GrainCase{"diffmin", 0, {1, 1, 3, 3}, 0.0, 0},
        // U = 1.5, D = 3.5, L = 2, R = 3.
        GrainCase{"frontmax", 0, {1, 2, 3, 4}, 7.0 / 3.0, 0},
        GrainCase{"frontmin", 0, {1, 2, 3, 4}, 3.0 / 7.0, 0},
        GrainCase{"diffv", 0, {1, 2, 3, 4}, 0.4, 0}, GrainCase{"diffh", 0, {1, 2, 3, 4}, 0.2, 0},
        GrainCase{"diffmax", 0, {1, 2, 3, 4}, 0.4, 0},
        GrainCase{"diffmin", 0, {1, 2, 3, 4}, 0.2, 0},
        // Horizontal contrast stronger than vertical: L = 1, R = 4, U = D.
        GrainCase{"frontmax", 0, {1, 4, 1, 4}, 4.0, 0},
        GrainCase{"frontmin", 0, {1, 4, 1, 4}, 0.25, 0},
        GrainCase{"diffmax", 0, {1, 4, 1, 4}, 0.6, 0},
        GrainCase{"diffmin", 0, {1, 4, 1, 4}, 0.0, 0},
        // A region of zeros: 0/0 everywhere.
        GrainCase{"frontmax", 0, {0, 0, 0, 0}, nan, 0},
        GrainCase{"frontmin", 0, {0, 0, 0, 0}, nan, 0},
        GrainCase{"diffh", 0, {0, 0, 0, 0}, nan, 0}, GrainCase{"diffv", 0, {0, 0, 0, 0}, nan, 0},
        // U = D = 0 gives NaN vertically; a comparison with NaN is false, so
        // the horizontal value (L = -1, R = 1) is written.
        GrainCase{"frontmax", 0, {-1, 1, -1, 1}, -1.0, 0},
        GrainCase{"diffmax", 0, {-1, 1, -1, 1}, inf, 0},
        GrainCase{"diffmin", 0, {-1, 1, -1, 1}, inf, 0},
        // Radius 1: 4 x 4 block, halves of 8 values. U = 1, D = 28/8 = 3.5,
        // L = 24/8 = 3, R = 12/8 = 1.5.
        GrainCase{"diffv", 1, {1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 5, 1, 5, 5, 1, 1}, 5.0 / 9.0, 0},
        GrainCase{"diffh", 1, {1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 5, 1, 5, 5, 1, 1}, 1.0 / 3.0, 0},
        GrainCase{"frontmax", 1, {1, 1, 1, 1, 1, 1, 1, 1, 5, 5, 5, 1, 5, 5, 1, 1}, 3.5, 0}));

// --- which pixels a scan writes -------------------------------------------

struct ScanCase {
    char const* measure;
    int width, height, radius, cellw, cellh, stepx, stepy;
    std::vector<int> rows, cols;  // the pixels written: every (row, col) pair
};

void PrintTo(ScanCase const& c, std::ostream* os) {
    *os << c.measure << ' ' << c.width << 'x' << c.height << " r=" << c.radius << " cells "
        << c.cellw << 'x' << c.cellh << " steps " << c.stepx << ',' << c.stepy;
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

// On the ramp image v(y, x) = y * width + x, the mean of a centred grain of
// unit cells is the centre value, so "sum" also shows where each value went.
TEST_P(Scan, WritesExactlyTheGrainsThatFit) {
    ScanCase const& c = GetParam();
    std::vector<double> image(static_cast<std::size_t>(c.width * c.height));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = 1.0 + static_cast<double>(i);
    std::vector<double> out(image.size(), untouched);
    RunMes(GetMes(c.measure), image.data(), out.data(), c.width, c.height, 9, c.radius, c.cellw,
           c.cellh, c.stepx, c.stepy, 2.0);
    std::vector<bool> expected(image.size(), false);
    for (int y : c.rows)
        for (int x : c.cols) expected[static_cast<std::size_t>(y * c.width + x)] = true;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            double const value = out[static_cast<std::size_t>(y * c.width + x)];
            if (!expected[static_cast<std::size_t>(y * c.width + x)]) {
                EXPECT_EQ(value, untouched) << "(" << y << ", " << x << ")";
            } else if (std::string(c.measure) == "sum") {
                // With cells of cellw columns the grain reaches (cellw - 1)
                // columns further right than left of the pixel's cell start.
                double const shift = 0.5 * (c.cellw - 1) + 0.5 * (c.cellh - 1) * c.width;
                EXPECT_DOUBLE_EQ(value, 1.0 + y * c.width + x + shift)
                    << "(" << y << ", " << x << ")";
            } else {
                EXPECT_NE(value, untouched) << "(" << y << ", " << x << ")";
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Scan,
    ::testing::Values(
        ScanCase{"sum", 5, 5, 1, 1, 1, 1, 1, {1, 2, 3}, {1, 2, 3}},
        ScanCase{"sum", 4, 3, 0, 1, 1, 1, 1, {0, 1, 2}, {0, 1, 2, 3}},
        // Not square: rows and columns are not swapped.
        ScanCase{"sum", 7, 4, 1, 1, 1, 1, 1, {1, 2}, {1, 2, 3, 4, 5}},
        ScanCase{"max", 3, 3, 1, 1, 1, 1, 1, {1}, {1}},
        // Too few rows, or enough rows but too few columns.
        ScanCase{"sum", 5, 2, 1, 1, 1, 1, 1, {}, {}},
        ScanCase{"var", 2, 5, 1, 1, 1, 1, 1, {}, {}},
        ScanCase{"sum", 0, 0, 0, 1, 1, 1, 1, {}, {}},
        // Steps: the visited pixels keep their own index.
        ScanCase{"sum", 7, 7, 1, 1, 1, 2, 3, {1, 4}, {1, 3, 5}},
        // Cells of 2 x 1: the grain is 3 rows by 6 columns.
        ScanCase{"sum", 8, 5, 1, 2, 1, 1, 1, {1, 2, 3}, {2, 3, 4}},
        // Invalid cells or steps write nothing rather than loop or overrun.
        ScanCase{"sum", 5, 5, 1, 1, 1, 0, 1, {}, {}},
        ScanCase{"sum", 5, 5, 1, 0, 1, 1, 1, {}, {}},
        ScanCase{"sum", 5, 5, -1, 1, 1, 1, 1, {}, {}},
        // Split grains leave one more row and column at the bottom and right.
        ScanCase{"frontmax", 6, 6, 0, 1, 1, 1, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        ScanCase{"diffh", 6, 6, 1, 1, 1, 1, 1, {2, 3}, {2, 3}},
        ScanCase{"diffv", 7, 5, 1, 1, 1, 1, 1, {2}, {2, 3, 4}},
        ScanCase{"diffmin", 6, 4, 1, 1, 1, 1, 1, {}, {}},  // fewer than 2r + 3 rows
        ScanCase{"diffmax", 2, 9, 0, 1, 1, 1, 1, {}, {}},
        ScanCase{"frontmin", 9, 9, 0, 1, 1, 3, 2, {1, 3, 5, 7}, {1, 4, 7}}));

TEST(RunMes, UnknownNumbersWriteNothing) {
    std::vector<double> image(25, 1.0), out(25, untouched);
    for (int measure : {-1, MeasureCount, 1000}) {
        RunMes(measure, image.data(), out.data(), 5, 5, 1, 0, 1, 1, 1, 1, 2.0);
        for (double v : out) EXPECT_EQ(v, untouched) << "measure " << measure;
    }
}

TEST(RunMes, ParamReachesTheFourMeasuresThatTakeIt) {
    // Grain 1 ... 9: "iso" counts values strictly within param of the mean 5.
    std::vector<double> out(9, untouched);
    RunMes(GetMes("iso"), oneToNine.data(), out.data(), 3, 3, 1, 1, 1, 1, 1, 1, 4.5);
    EXPECT_DOUBLE_EQ(out[4], 1.0);
    // "pow" with param 1 is the mean over the mean.
    RunMes(GetMes("pow"), oneToNine.data(), out.data(), 3, 3, 1, 1, 1, 1, 1, 1, 1.0);
    EXPECT_DOUBLE_EQ(out[4], 1.0);
    // "riso" with param 0.5: within 1.291 of 5 are 4, 5, 6.
    RunMes(GetMes("riso"), oneToNine.data(), out.data(), 3, 3, 1, 1, 1, 1, 1, 1, 0.5);
    EXPECT_DOUBLE_EQ(out[4], 3.0 / 9.0);
    // "logpow" with param 1 is 0 on positive values.
    RunMes(GetMes("logpow"), oneToNine.data(), out.data(), 3, 3, 1, 1, 1, 1, 1, 1, 1.0);
    EXPECT_NEAR(out[4], 0.0, 1e-15);
}

// --- grain window ---------------------------------------------------------

TEST(InitWin, HoldsTheLargestCentredGrainAndSplitHalf) {
    InitWin(2, 1, 1);
    EXPECT_GE(win.size(), 25u);
    InitWin(0, 1, 1);
    EXPECT_GE(win.size(), 2u);  // a radius-0 split half has two values
    InitWin(3, 2, 3);
    EXPECT_GE(win.size(), 49u * 6u);
    ReleaseWin();
    EXPECT_EQ(win.capacity(), 0u);
}

TEST(InitWin, AnImpossibleSizeThrowsBadAlloc) {
    EXPECT_THROW(InitWin(INT_MAX, INT_MAX, INT_MAX), std::bad_alloc);
}

TEST(Window, AMeasureCalledWithTooSmallAWindowStillMeasuresEveryGrain) {
    ReleaseWin();
    std::vector<double> image(49), out(49, untouched);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<double>(i);
    AlphaMoyGrain(image.data(), out.data(), 7, 7, 3, 3, 1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(out[24], 24.0);
    InitWin(0, 1, 1);
    AlphaFrontMaxGrain(image.data(), out.data(), 7, 7, 0, 2, 1, 1, 1, 1);
    // Block rows 0 ... 5, columns 0 ... 5 around pixel (3, 3): U = 9.5, D = 30.5.
    EXPECT_DOUBLE_EQ(out[24], 30.5 / 9.5);
    ReleaseWin();
}

}  // namespace
