/*
 * Tests the regularity map, which fits a log-log slope at each pixel over measure planes at radii
 * 0 to nres. In plain mode the slope is taken against the log of the grain side 2k+1; in reference
 * mode it is taken against the log of a reference image's planes. Helpers make seeded random
 * positive images and run RegularityMap into a buffer prefilled with -777, so any pixel it skips
 * shows up. TextbookSlope rebuilds the planes one by one with RunMes and redoes the least-squares
 * fit, across every measure, several reference pairs and radii too large for the image. The other
 * tests check hand-worked values, the NaN and zero rules, edge margins, leftover storage and empty
 * input.
 */
#include "rugmap/regularity_map.h"

#include "rugmap/measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Values default to [0.5, 10), so every plane of a positive measure has a finite logarithm and the
// guards against values near zero never trigger.
std::vector<double> RandomImage(int width, int height, unsigned seed, double lo = 0.5,
                                double hi = 10.0) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(lo, hi);
    std::vector<double> image(static_cast<std::size_t>(width * height));
    for (double& v : image) v = value(generator);
    return image;
}

std::vector<double> Map(std::vector<double> const& image, std::vector<double> const* refimage,
                        int width, int height, char const* measure, char const* refmeasure,
                        int nres) {
    // The -777 sentinel is never a valid result, so a pixel the map leaves unwritten fails any
    // expectation of 0, 1 or a fitted slope.
    std::vector<double> exponents(image.size(), -777.0);
    RegularityMap(image.data(), refimage ? refimage->data() : nullptr, width, height,
                  GetMes(measure), GetMes(refmeasure), nres, exponents.data());
    return exponents;
}

// True when pixel (y, x) is at least margin pixels from every edge, which is where a grain of that
// radius fits inside the image.
bool Interior(int y, int x, int width, int height, int margin) {
    return y >= margin && x >= margin && y < height - margin && x < width - margin;
}

TEST(PlainFit, ThreeByThreeSummingTo27GivesOneAtTheCentre) {
    // The nine values sum to 27, so the 3 x 3 mean is 3 and the centre is 1: (ln 3 - ln 1) / ln 3
    // = 1. No other pixel has a full 3 x 3 grain, so each is 0.
    std::vector<double> const image = {4, 4, 3, 3, 1, 3, 3, 3, 3};
    std::vector<double> const map = Map(image, nullptr, 3, 3, "sum", "sum", 1);
    for (std::size_t p = 0; p < map.size(); ++p) EXPECT_EQ(map[p], p == 4 ? 1.0 : 0.0) << p;
}

// With nres = 1 the slope through two points is (ln P_1 - ln P_0) / ln 3.
TEST(PlainFit, TwoRadiiGiveTheSlopeThroughTwoPoints) {
    int const width = 7, height = 5;
    std::vector<double> const image = RandomImage(width, height, 11);
    std::vector<double> const map = Map(image, nullptr, width, height, "sum", "sum", 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double const value = map[y * width + x];
            if (!Interior(y, x, width, height, 1)) {
                EXPECT_EQ(value, 0.0) << y << ',' << x;
                continue;
            }
            double sum = 0.0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += image[(y + dy) * width + x + dx];
            // The 3 x 3 plane is taken as the mean, sum / 9, and radius 0 as the pixel itself.
            double const expected =
                (std::log(sum / 9.0) - std::log(image[y * width + x])) / std::log(3.0);
            EXPECT_NEAR(value, expected, 1e-13) << y << ',' << x;
        }
}

// The map against an independent computation: planes measured one by one,
// and the textbook least-squares slope n*Sxy - Sx*Sy over n*Sxx - Sx^2.
struct FitCase {
    char const* measure;
    char const* refmeasure;  // nullptr: plain mode
    int width, height, nres;
    // Cleared for measures that are zero at radius 0 and for radii no grain fits, so that a map of
    // all zeros still passes.
    bool fitsSomething;  // false where the definition makes the whole map 0
};

void PrintTo(FitCase const& c, std::ostream* os) {
    *os << c.measure << " / " << (c.refmeasure ? c.refmeasure : "-") << ' ' << c.width << 'x'
        << c.height << " nres=" << c.nres;
}

std::vector<std::vector<double>> Planes(std::vector<double> const& image, int width, int height,
                                        int measure, int nres) {
    // One plane per radius k = 0..nres, each as large as the image and zeroed where RunMes writes
    // nothing.
    std::vector<std::vector<double>> planes(nres + 1, std::vector<double>(image.size(), 0.0));
    for (int k = 0; k <= nres; ++k)
        RunMes(measure, image.data(), planes[k].data(), width, height, nres, k, 1, 1, 1, 1, 2.0);
    return planes;
}

class TextbookSlope : public ::testing::TestWithParam<FitCase> {};

TEST_P(TextbookSlope, MatchesTheMap) {
    FitCase const& c = GetParam();
    std::vector<double> const image = RandomImage(c.width, c.height, 5);
    std::vector<double> const ref = RandomImage(c.width, c.height, 6);
    auto const p = Planes(image, c.width, c.height, GetMes(c.measure), c.nres);
    // In plain mode q is only a copy of p and is never read, since u comes from the grain side.
    auto const q = c.refmeasure ? Planes(ref, c.width, c.height, GetMes(c.refmeasure), c.nres) : p;
    std::vector<double> const map = Map(image, c.refmeasure ? &ref : nullptr, c.width, c.height,
                                        c.measure, c.refmeasure ? c.refmeasure : "sum", c.nres);
    double const n = c.nres + 1;
    int fitted = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        double su = 0, sy = 0, suu = 0, suy = 0;
        for (int k = 0; k <= c.nres; ++k) {
            double const u = c.refmeasure ? std::log(q[k][i]) : std::log(2.0 * k + 1.0);
            double const y = std::log(p[k][i]);
            su += u, sy += y, suu += u * u, suy += u * y;
        }
        // The rules the map must follow: reference mode needs both radius-0 planes above 1e-10 and
        // a variance of u above 1e-10. Plain mode checks only the first and last radii, so a
        // middle plane at or below zero still reaches the logarithm.
        bool const tested =
            c.refmeasure ? p[0][i] > 1e-10 && q[0][i] > 1e-10 && (suu - su * su / n) / n > 1e-10
                         : p[0][i] > 1e-10 && p[c.nres][i] > 1e-10;
        double const expected = tested ? (n * suy - su * sy) / (n * suu - su * su) : 0.0;
        // A NaN reference slope, from the log of a negative middle plane or from 0/0, must come
        // out of the map as NaN as well.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(map[i])) << "pixel " << i;
        } else {
            EXPECT_NEAR(map[i], expected, 1e-9 * (1.0 + std::fabs(expected))) << "pixel " << i;
            fitted += expected != 0.0;
        }
    }
    // A comparison of two maps of zeros would prove nothing.
    if (c.fitsSomething) {
        EXPECT_GT(fitted, 0);
    }
}

std::vector<FitCase> AllMeasuresPlain() {
    std::vector<FitCase> cases;
    for (int m = 0; m < MeasureCount; ++m) {
        // These vanish on single pixels, so plane 0 stops every fit.
        bool const zeroAtRadius0 = m == GetMes("ecart") || m == GetMes("riso") ||
                                   m == GetMes("lognorm") || m == GetMes("varlog") ||
                                   m == GetMes("logpow") || m == GetMes("aplat");
        // One 13 x 11 case with nres 3 per measure, named through MesName, so a newly added
        // measure is covered without editing this list.
        cases.push_back({MesName(m), nullptr, 13, 11, 3, !zeroAtRadius0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Plain, TextbookSlope, ::testing::ValuesIn(AllMeasuresPlain()));

INSTANTIATE_TEST_SUITE_P(
    Reference, TextbookSlope,
    ::testing::Values(FitCase{"sum", "var", 9, 10, 2, true},
                      FitCase{"var", "sum", 9, 10, 2, true},
                      FitCase{"max", "frontmax", 11, 9, 2, true},
                      FitCase{"frontmin", "rho", 11, 9, 2, true},
                      FitCase{"contrast", "diffmax", 12, 12, 3, true},
                      FitCase{"sum", "sum", 5, 5, 1, true}));

// A radius that no grain of the image fits: the map skips the planes, and
// must still agree with the definition.
INSTANTIATE_TEST_SUITE_P(
    RadiusBeyondTheImage, TextbookSlope,
    ::testing::Values(FitCase{"sum", nullptr, 6, 4, 2, false},
                      FitCase{"max", "var", 6, 4, 2, false},
                      FitCase{"frontmax", "sum", 4, 7, 2, false},
                      FitCase{"sum", "frontmax", 7, 4, 2, false},
                      // The centred grain fits, the split grain does not.
                      FitCase{"sum", "diffh", 5, 5, 2, false},
                      FitCase{"diffh", "sum", 5, 5, 2, false}));

// Only the centre of a 5 x 5 image has a 5 x 5 grain, so every other pixel must be 0.
TEST(PlainFit, OnlyTheEndRadiiAreGuarded) {
    // Centre 1, first ring -1, second ring 2: the 3 x 3 mean is -7/9, the
    // 5 x 5 mean 1. The middle radius enters the logarithm as it is.
    std::vector<double> image(25, 2.0);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) image[y * 5 + x] = -1.0;
    image[12] = 1.0;
    std::vector<double> const map = Map(image, nullptr, 5, 5, "sum", "sum", 2);
    // Planes 0 and 2 hold 1, so both guards pass, and ln(-7/9) makes the slope NaN.
    EXPECT_TRUE(std::isnan(map[12]));
    for (std::size_t p = 0; p < map.size(); ++p) {
        if (p != 12) {
            EXPECT_EQ(map[p], 0.0) << p;
        }
    }
}

TEST(PlainFit, OneRadiusHasNoSpreadAndGivesNaNWhereMeasured) {
    // With nres 0 there is one point and the denominator n*Suu - Su^2 is 0, so 0/0 gives NaN. This
    // holds only where the pixel passes the 1e-10 guard: 2, 5 and 7 do, while 0, 1e-11 and -3 stay
    // 0.
    std::vector<double> const image = {2, 0, 1e-11, 5, -3, 7};
    std::vector<double> const map = Map(image, nullptr, 3, 2, "sum", "sum", 0);
    for (std::size_t p = 0; p < map.size(); ++p) {
        if (image[p] > 1e-10) {
            EXPECT_TRUE(std::isnan(map[p])) << p;
        } else {
            EXPECT_EQ(map[p], 0.0) << p;
        }
    }
}

TEST(ReferenceFit, EqualImagesGiveExactlyOneWhereBothTestsPass) {
    int const width = 9, height = 8;
    std::vector<double> const image = RandomImage(width, height, 3);
    std::vector<double> const copy = image;
    for (char const* measure : {"sum", "var", "frontmax", "diffmax"}) {
        std::vector<double> const map = Map(image, &copy, width, height, measure, measure, 2);
        bool const split = MesUsesSplitGrain(GetMes(measure));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Split grains reach one pixel further down and right.
                bool const inside = split ? y >= 3 && x >= 3 && y <= height - 4 && x <= width - 4
                                          : Interior(y, x, width, height, 2);
                // Equal planes make u and y equal, so the slope is exactly 1. On 9 x 8, split
                // grains allow rows 3..4 and columns 3..5, and centred grains allow rows 2..5 and
                // columns 2..6.
                EXPECT_EQ(map[y * width + x], inside ? 1.0 : 0.0)
                    << measure << ' ' << y << ',' << x;
            }
    }
}

TEST(ReferenceFit, SlopeOfASquaredImageIsTwo) {
    // f grows away from the centre, so the maximum over a grain centred
    // there grows with the radius: 1 + 2k^2. The image f^2 has its square.
    int const side = 9, c = 4;
    std::vector<double> ref(side * side), image(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Squared distance from the centre plus one: for a grain of radius k at the centre,
            // the corner gives the maximum 1 + 2k^2. The image's maximum is its square, so ln of
            // the image plane is twice ln of the reference plane.
            ref[y * side + x] = 1.0 + (y - c) * (y - c) + (x - c) * (x - c);
            image[y * side + x] = ref[y * side + x] * ref[y * side + x];
        }
    std::vector<double> const map = Map(image, &ref, side, side, "max", "max", 3);
    EXPECT_NEAR(map[c * side + c], 2.0, 1e-12);
    // Closer than nres to an edge the reference planes hold 0 at the larger
    // radii: no exponent there.
    EXPECT_EQ(map[1 * side + c], 0.0);
}

TEST(ReferenceFit, OneRadiusGivesZerosEverywhere) {
    std::vector<double> const image = RandomImage(4, 3, 8);
    std::vector<double> const ref = RandomImage(4, 3, 9);
    // With one radius the variance of u is 0, so reference mode fails its guard and writes 0,
    // where plain mode writes NaN.
    for (double v : Map(image, &ref, 4, 3, "sum", "var", 0)) EXPECT_EQ(v, 0.0);
}

TEST(RegularityMap, ARadiusTooLargeForTheImageGivesZerosWithoutStorage) {
    std::vector<double> const image = RandomImage(6, 4, 2);
    std::vector<double> const ref = RandomImage(6, 4, 4);
    // A height of 4 allows a grain side of at most 3, so any nres of 2 or more fits nowhere.
    // INT_MAX must also return zeros.
    for (int nres : {2, 1000, INT_MAX}) {
        for (double v : Map(image, nullptr, 6, 4, "sum", "sum", nres)) EXPECT_EQ(v, 0.0);
        for (double v : Map(image, &ref, 6, 4, "max", "frontmin", nres)) EXPECT_EQ(v, 0.0);
    }
    // The largest radius that still fits does measure.
    std::vector<double> const map = Map(image, nullptr, 6, 4, "sum", "sum", 1);
    // nres 1 needs a 3 x 3 grain, which fits at (1, 1). The random image is positive there, so a
    // fit is made.
    EXPECT_NE(map[1 * 6 + 1], 0.0);
}

TEST(RegularityMap, LeavesNoWindowBehind) {
    std::vector<double> const image = RandomImage(5, 5, 1);
    Map(image, nullptr, 5, 5, "var", "sum", 2);
    // After the call returns, the map must have left win with no capacity.
    EXPECT_EQ(win.capacity(), 0u);
}

TEST(RegularityMap, EmptyImageWritesNothing) {
    double sentinel = -1.0;
    // A zero width or height must return before touching the images or the output, so null
    // pointers are accepted and the sentinel is unchanged.
    RegularityMap(nullptr, nullptr, 0, 5, 0, 0, 3, &sentinel);
    RegularityMap(nullptr, nullptr, 4, 0, 0, 0, 3, &sentinel);
    EXPECT_EQ(sentinel, -1.0);
}

}  // namespace
