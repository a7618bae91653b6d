#include "rugmap/engine.h"

#include "rugmap/band_threads.h"
#include "rugmap/measures.h"
#include "rugmap/regularity_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

double const inf = std::numeric_limits<double>::infinity();
double const nan = std::numeric_limits<double>::quiet_NaN();

struct Image {
    int width, height;
    std::vector<double> values;  // row-major
};

// Random values in [0.5, 10), with a constant block, a block of small
// integers, and scattered zeros, negatives, NaN and infinities when `dirty`.
Image MixedImage(int width, int height, unsigned seed, bool dirty) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(0.5, 10.0);
    std::uniform_int_distribution<int> small(-2, 9);
    std::uniform_int_distribution<int> pick(0, 999);
    Image im{width, height, std::vector<double>(static_cast<std::size_t>(width * height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = value(gen);
            if (y >= 3 && y < 12 && x >= 4 && x < 13) v = 3.3;                 // constant
            if (y >= height - 12 && x >= width - 14) v = small(gen);           // integers
            if (dirty) {
                int const p = pick(gen);
                if (p < 6) v = 0.0;
                else if (p < 10) v = -value(gen);
                else if (p < 12) v = nan;
                else if (p < 13) v = inf;
                else if (p < 14) v = -inf;
            }
            im.values[static_cast<std::size_t>(y * width + x)] = v;
        }
    return im;
}

Image IntegerImage(int width, int height, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> value(-3, 40);
    Image im{width, height, std::vector<double>(static_cast<std::size_t>(width * height))};
    for (double& v : im.values) v = value(gen);
    // A block of zeros: split grains and "min" see 0/0 and the 1e-7 rule.
    for (int y = 2; y < 9; ++y)
        for (int x = 5; x < 12; ++x) im.values[static_cast<std::size_t>(y * width + x)] = 0.0;
    return im;
}

std::vector<double> DefinitionMap(Image const& im, Image const* ref, int measure, int refmeasure,
                                  int nres) {
    std::vector<double> out(im.values.size(), -777.0);
    RegularityMap(im.values.data(), ref ? ref->values.data() : nullptr, im.width, im.height,
                  measure, refmeasure, nres, out.data());
    return out;
}

std::vector<double> EngineMap(Image const& im, Image const* ref, int measure, int refmeasure,
                              int nres, EngineOptions options) {
    std::vector<double> out(im.values.size(), -777.0);
    MultiRadiusMap(im.values.data(), ref ? ref->values.data() : nullptr, im.width, im.height,
                   im.width, 1, measure, refmeasure, nres, out.data(), im.width, 1, options);
    return out;
}

// Same class (NaN, +inf, -inf, finite) and, when finite, within 1e-9
// (relative above 1).
::testing::AssertionResult Agree(double engine, double definition) {
    bool const same =
        std::isnan(definition) ? std::isnan(engine)
        : std::isinf(definition)
            ? engine == definition
            : std::isfinite(engine) &&
                  std::fabs(engine - definition) <= 1e-9 * std::max(1.0, std::fabs(definition));
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "engine " << engine << ", definition " << definition;
}

struct AgreementCase {
    char const* name;
    Image image, refimage;
    EngineOptions options;
    double finiteShare;  // least share of finite non-zero exponents, so that the case tests something
};

// Every measure, both modes, nres 0 ... 6, on images with every kind of
// value; small bands and several threads as well as the defaults.
class Agreement : public ::testing::TestWithParam<int> {};

std::vector<AgreementCase> const& AgreementCases() {
    static std::vector<AgreementCase> const cases = {
        {"clean", MixedImage(37, 30, 1, false), MixedImage(37, 30, 2, false), EngineOptions(), 0.2},
        {"dirty", MixedImage(37, 30, 3, true), MixedImage(37, 30, 4, true), EngineOptions{3, 4}, 0.1},
        {"integers", IntegerImage(29, 34, 5), IntegerImage(29, 34, 6), EngineOptions{2, 1}, 0.2},
        // Grains of radius 4 and more do not fit: maps of zeros.
        {"narrow", MixedImage(9, 26, 7, false), MixedImage(9, 26, 8, true), EngineOptions{2, 5}, 0.05},
        // Wider than a column tile: rows are cut into several tiles.
        {"wide", MixedImage(700, 17, 9, true), MixedImage(700, 17, 10, false), EngineOptions{2, 3}, 0.1},
    };
    return cases;
}

TEST_P(Agreement, EngineMapEqualsTheDefinition) {
    AgreementCase const& c = AgreementCases()[static_cast<std::size_t>(GetParam())];
    int checked = 0, finite = 0;
    for (int measure = 0; measure < MeasureCount; ++measure)
        for (int nres = 0; nres <= 6; ++nres)
            for (int mode = 0; mode < 2; ++mode) {
                Image const* ref = mode ? &c.refimage : nullptr;
                // Reference measures cycle so that split and centred grains meet.
                int const refmeasure = (measure * 5 + nres) % MeasureCount;
                std::vector<double> const want =
                    DefinitionMap(c.image, ref, measure, refmeasure, nres);
                std::vector<double> const got =
                    EngineMap(c.image, ref, measure, refmeasure, nres, c.options);
                for (std::size_t p = 0; p < want.size(); ++p) {
                    ASSERT_TRUE(Agree(got[p], want[p]))
                        << c.name << ' ' << MesName(measure) << " / "
                        << (ref ? MesName(refmeasure) : "-") << " nres " << nres << " pixel "
                        << p / static_cast<std::size_t>(c.image.width) << ','
                        << p % static_cast<std::size_t>(c.image.width);
                    ++checked;
                    if (std::isfinite(want[p]) && want[p] != 0.0) ++finite;
                }
            }
    // The images must leave real exponents to compare, not only zeros.
    EXPECT_GT(finite, c.finiteShare * checked) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Images, Agreement, ::testing::Range(0, 5),
                         [](::testing::TestParamInfo<int> const& info) {
                             return std::string(AgreementCases()[info.param].name);
                         });

// Planes at every radius against the per-radius functions: bit for bit on
// integer values, where every sum is exact in any order (measures taking
// logarithms excepted), and to rounding elsewhere.
TEST(EnginePlanes, IntegerImagesGiveTheDefinitionsPlanesBitForBit) {
    Image const im = IntegerImage(31, 27, 9);
    int const nres = 5;
    std::size_t const npix = im.values.size();
    for (int measure = 0; measure < MeasureCount; ++measure) {
        Measure const m = static_cast<Measure>(measure);
        bool const logs = m == Measure::lognorm || m == Measure::varlog || m == Measure::rho ||
                          m == Measure::logpow;
        std::vector<double> want((nres + 1) * npix, 0.0), got((nres + 1) * npix, -1.0);
        InitWin(nres, 1, 1);
        for (int k = 0; k <= nres; ++k)
            RunMes(measure, im.values.data(), want.data() + k * npix, im.width, im.height, nres,
                   k, 1, 1, 1, 1, RugmapParam);
        ReleaseWin();
        MultiRadiusPlanes(measure, im.values.data(), im.width, im.height, nres, got.data(),
                          EngineOptions{2, 3});
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (logs) {
                ASSERT_TRUE(std::isnan(want[i]) ? std::isnan(got[i])
                                                : std::fabs(got[i] - want[i]) <=
                                                      1e-13 * std::max(1.0, std::fabs(want[i])))
                    << MesName(measure) << " at " << i << ": " << got[i] << " vs " << want[i];
            } else {
                ASSERT_EQ(0, std::memcmp(&got[i], &want[i], sizeof(double)))
                    << MesName(measure) << " radius " << i / npix << " pixel " << i % npix
                    << ": " << got[i] << " vs " << want[i];
            }
        }
    }
}

// The threads and the bands only share the work out.
TEST(EngineMap, ResultDoesNotDependOnThreadsOrBands) {
    Image const im = MixedImage(41, 35, 11, true);
    Image const ref = MixedImage(41, 35, 12, false);
    for (Measure m : {Measure::sum, Measure::ecart, Measure::min, Measure::lognorm,
                      Measure::frontmax, Measure::diffmin}) {
        int const measure = MesId(m);
        for (Image const* r : {static_cast<Image const*>(nullptr), &ref}) {
            std::vector<double> const one = EngineMap(im, r, measure, 6, 4, EngineOptions{1, 0});
            for (EngineOptions o : {EngineOptions{2, 0}, EngineOptions{3, 1}, EngineOptions{2, 7}}) {
                std::vector<double> const other = EngineMap(im, r, measure, 6, 4, o);
                EXPECT_EQ(0, std::memcmp(one.data(), other.data(), one.size() * sizeof(double)))
                    << MesName(measure) << (r ? " reference" : " plain") << " threads "
                    << o.threads << " band " << o.bandRows;
            }
        }
    }
}

// The host's column-major layout, read and written through strides, gives
// the row-major map transposed.
TEST(EngineMap, StridesReadAndWriteColumnMajorMatrices) {
    Image const im = MixedImage(13, 8, 21, false);
    Image const ref = MixedImage(13, 8, 22, false);
    std::vector<double> colImage(im.values.size()), colRef(im.values.size());
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            colImage[x * im.height + y] = im.values[y * im.width + x];
            colRef[x * im.height + y] = ref.values[y * im.width + x];
        }
    for (int measure : {MesId(Measure::var), MesId(Measure::diffh)}) {
        std::vector<double> const rowMajor =
            EngineMap(im, &ref, measure, MesId(Measure::sum), 2, EngineOptions());
        std::vector<double> col(im.values.size(), -777.0);
        MultiRadiusMap(colImage.data(), colRef.data(), im.width, im.height, 1, im.height,
                       measure, MesId(Measure::sum), 2, col.data(), 1, im.height);
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                EXPECT_EQ(0, std::memcmp(&col[x * im.height + y], &rowMajor[y * im.width + x],
                                         sizeof(double)))
                    << y << ',' << x;
    }
}

// A caller asking for one thread gets the calling thread alone; with more,
// every band is done once, by at most that many threads.
TEST(BandThreads, TheThreadsAskedForDoEveryBandOnce) {
    EXPECT_EQ(rugmap_engine::ThreadCount(EngineOptions{1, 0}), 1);
    EXPECT_EQ(rugmap_engine::ThreadCount(EngineOptions{5, 0}), 5);
    EXPECT_GE(rugmap_engine::ThreadCount(EngineOptions{0, 0}), 1);
    std::thread::id const caller = std::this_thread::get_id();
    for (int threads : {1, 3}) {
        std::mutex lock;
        std::vector<int> done(10 * 3, 0);
        std::vector<std::thread::id> seen;
        bool ok = true;
        rugmap_engine::ForBands(5, 102, 10, 3, threads, [&](int thread, int y0, int y1,
                                                             rugmap_engine::Index tile) {
            std::lock_guard<std::mutex> guard(lock);
            ok = ok && thread >= 0 && thread < threads && (y0 - 5) % 10 == 0 &&
                 y1 == std::min(102, y0 + 10);
            ++done[static_cast<std::size_t>((y0 - 5) / 10 * 3 + tile)];
            if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
                seen.push_back(std::this_thread::get_id());
        });
        EXPECT_TRUE(ok) << threads;
        EXPECT_TRUE(std::all_of(done.begin(), done.end(), [](int n) { return n == 1; })) << threads;
        EXPECT_LE(seen.size(), static_cast<std::size_t>(threads));
        if (threads == 1) {
            EXPECT_TRUE(seen.size() == 1 && seen[0] == caller);
        }
    }
}

// A failure in one band stops the bands not yet begun, and reaches the
// caller only once every helper has ended: no band runs after ForBands
// returns.
TEST(BandThreads, AFailureReachesTheCallerAfterEveryHelperEnds) {
    std::atomic<int> running{0}, started{0};
    auto body = [&](int, int y0, int, rugmap_engine::Index) {
        ++running;
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
        if (y0 == 3) throw std::runtime_error("band 3");
    };
    try {
        rugmap_engine::ForBands(0, 400, 1, 1, 4, body);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "band 3");
    }
    EXPECT_EQ(running.load(), 0);
    EXPECT_LT(started.load(), 400);
}

}  // namespace
