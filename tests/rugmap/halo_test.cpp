// Maps computed in pieces: every output window, mapped from its input
// widened by RugmapHalo and clipped to the image, is the whole map's.
#include "rugmap/engine.h"
#include "rugmap/measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int width = 61, height = 47;

// Positive values with zeros, negatives, a NaN and an infinity here and
// there, so that the windows see every kind of grain.
std::vector<double> TestImage(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(0.5, 10.0);
    std::uniform_int_distribution<int> pick(0, 199);
    std::vector<double> im(static_cast<std::size_t>(width * height));
    for (double& v : im) {
        int const p = pick(gen);
        v = p == 0 ? 0.0 : p == 1 ? -value(gen) : value(gen);
    }
    im[static_cast<std::size_t>(20 * width + 33)] = std::numeric_limits<double>::quiet_NaN();
    im[static_cast<std::size_t>(9 * width + 7)] = std::numeric_limits<double>::infinity();
    return im;
}

// Output window: rows y0 ... y1-1, columns x0 ... x1-1.
struct Window {
    int y0, y1, x0, x1;
};

// The map of a window's rows and columns, from the input window widened by
// `halo` and clipped to the image, trimmed to the window; row-major.
std::vector<double> PieceMap(std::vector<double> const& image, std::vector<double> const* ref,
                             int measure, int refmeasure, int nres, Window o,
                             std::int64_t halo) {
    int const top = static_cast<int>(std::max<std::int64_t>(0, o.y0 - halo));
    int const bottom = static_cast<int>(std::min<std::int64_t>(height, o.y1 + halo));
    int const left = static_cast<int>(std::max<std::int64_t>(0, o.x0 - halo));
    int const right = static_cast<int>(std::min<std::int64_t>(width, o.x1 + halo));
    int const w = right - left, h = bottom - top;
    std::vector<double> piece(static_cast<std::size_t>(w * h), -777.0);
    std::size_t const start = static_cast<std::size_t>(top * width + left);
    MultiRadiusMap(image.data() + start, ref ? ref->data() + start : nullptr, w, h, width, 1,
                   measure, refmeasure, nres, piece.data(), w, 1, EngineOptions{1, 0});
    std::vector<double> out;
    for (int y = o.y0; y < o.y1; ++y)
        for (int x = o.x0; x < o.x1; ++x)
            out.push_back(piece[static_cast<std::size_t>((y - top) * w + (x - left))]);
    return out;
}

std::vector<double> Trim(std::vector<double> const& whole, Window o) {
    std::vector<double> out;
    for (int y = o.y0; y < o.y1; ++y)
        for (int x = o.x0; x < o.x1; ++x)
            out.push_back(whole[static_cast<std::size_t>(y * width + x)]);
    return out;
}

bool SameBits(std::vector<double> const& a, std::vector<double> const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<double> WholeMap(std::vector<double> const& image, std::vector<double> const* ref,
                             int measure, int refmeasure, int nres) {
    std::vector<double> whole(image.size(), -777.0);
    MultiRadiusMap(image.data(), ref ? ref->data() : nullptr, width, height, width, 1, measure,
                   refmeasure, nres, whole.data(), width, 1, EngineOptions{2, 0});
    return whole;
}

// Interior cuts at odd offsets, cuts against each edge and corner, single
// pixels and thin strips, and the whole image.
Window const windows[] = {
    {13, 29, 17, 40}, {0, 11, 22, 35},  {36, 47, 5, 19},        {8, 30, 0, 9},
    {4, 21, 50, 61},  {0, 6, 0, 7},     {41, 47, 55, 61},       {23, 24, 31, 32},
    {2, 3, 0, 61},    {0, 47, 29, 31},  {0, height, 0, width},
};

// Reference measures cycle through all 21 while measures do, so that both
// kinds of grain meet both kinds in either role.
int RefmeasureFor(int measure, int nres) { return (measure * 8 + nres + 3) % MeasureCount; }

TEST(RugmapHalo, CentredAndSplitGrains) {
    EXPECT_EQ(RugmapHalo(MesId(Measure::sum), 0), 0);
    EXPECT_EQ(RugmapHalo(MesId(Measure::riso), 7), 7);
    EXPECT_EQ(RugmapHalo(MesId(Measure::frontmax), 0), 1);
    EXPECT_EQ(RugmapHalo(MesId(Measure::diffmax), 7), 8);
    EXPECT_EQ(RugmapHalo(MesId(Measure::var), -3), 0);
    EXPECT_EQ(RugmapHalo(MesId(Measure::diffh), std::numeric_limits<int>::max()),
              std::int64_t{std::numeric_limits<int>::max()} + 1);
    EXPECT_EQ(RugmapHalo(-1, 5), 0);
    EXPECT_EQ(RugmapHalo(MeasureCount, 5), 0);
    EXPECT_EQ(RugmapHalo(MesId(Measure::max), MesId(Measure::diffv), 4), 5);
    EXPECT_EQ(RugmapHalo(MesId(Measure::diffv), MesId(Measure::max), 4), 5);
    EXPECT_EQ(RugmapHalo(MesId(Measure::max), MesId(Measure::pow), 4), 4);
}

class HaloPieces : public ::testing::TestWithParam<int> {};

TEST_P(HaloPieces, EqualTheWholeMapBitForBit) {
    int const nres = GetParam();
    std::vector<double> const image = TestImage(1), ref = TestImage(2);
    for (int measure = 0; measure < MeasureCount; ++measure)
        for (bool reference : {false, true}) {
            int const refmeasure = RefmeasureFor(measure, nres);
            std::vector<double> const* r = reference ? &ref : nullptr;
            std::int64_t const halo = reference ? RugmapHalo(measure, refmeasure, nres)
                                                : RugmapHalo(measure, nres);
            std::vector<double> const whole = WholeMap(image, r, measure, refmeasure, nres);
            for (Window const& o : windows)
                EXPECT_TRUE(SameBits(PieceMap(image, r, measure, refmeasure, nres, o, halo),
                                     Trim(whole, o)))
                    << MesName(measure) << (reference ? " against " : "")
                    << (reference ? MesName(refmeasure) : "") << " nres " << nres << " window "
                    << o.y0 << ".." << o.y1 << " x " << o.x0 << ".." << o.x1;
        }
}

// 0 and 1 radius, a few, more than the small windows' side, and more than
// the image holds (a map of zeros).
INSTANTIATE_TEST_SUITE_P(Resolutions, HaloPieces, ::testing::Values(0, 1, 2, 5, 9, 30));

// One pixel less of context changes the exponents near the cut for every
// measure whose map is not 0 there, centred and split grains alike: the
// test above would catch a halo too small.
TEST(HaloPieces, OnePixelLessChangesTheMap) {
    int const nres = 3;
    std::vector<double> const image = TestImage(1), ref = TestImage(2);
    Window const o{13, 29, 17, 40};
    int failedCentred = 0, failedSplit = 0;
    for (int measure = 0; measure < MeasureCount; ++measure) {
        int const unread = MesId(Measure::sum);  // no reference image
        std::vector<double> const whole =
            Trim(WholeMap(image, nullptr, measure, unread, nres), o);
        bool const blank =
            std::all_of(whole.begin(), whole.end(), [](double e) { return e == 0.0; });
        std::int64_t const halo = RugmapHalo(measure, nres);
        bool const same =
            SameBits(PieceMap(image, nullptr, measure, unread, nres, o, halo - 1), whole);
        if (blank) {
            EXPECT_TRUE(same) << MesName(measure);  // nothing to lose
            continue;
        }
        EXPECT_FALSE(same) << MesName(measure);
        if (!same) ++(MesUsesSplitGrain(measure) ? failedSplit : failedCentred);
    }
    EXPECT_GT(failedCentred, 0);
    EXPECT_GT(failedSplit, 0);
    // In reference mode a split reference needs its halo with a centred
    // measure.
    int const measure = MesId(Measure::sum), refmeasure = MesId(Measure::frontmax);
    std::int64_t const halo = RugmapHalo(measure, refmeasure, nres);
    std::vector<double> const whole = Trim(WholeMap(image, &ref, measure, refmeasure, nres), o);
    EXPECT_TRUE(SameBits(PieceMap(image, &ref, measure, refmeasure, nres, o, halo), whole));
    EXPECT_FALSE(SameBits(PieceMap(image, &ref, measure, refmeasure, nres, o, halo - 1), whole));
}

}  // namespace
