// rugmap through the stand-in host. Call() also fails any test whose call
// changed an argument, so every call below checks that as well.
#include "standin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using standin::Array;
using standin::Call;
using standin::Cols;
using standin::Doubles;
using standin::Rows;
using standin::Scalar;
using standin::String;
using standin::Values;

// Column-major values of a rows x cols image, positive, from a fixed seed.
std::vector<double> RandomValues(std::size_t rows, std::size_t cols, unsigned seed) {
    // A fixed seed makes each run build the same image, and different seeds give the independent
    // image and reference that DefaultsForOmittedArguments compares. Values lie in [0.5, 10), so
    // every logarithm taken of them is finite.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> value(0.5, 10.0);
    std::vector<double> values(rows * cols);
    for (double& v : values) v = value(generator);
    return values;
}

// Asks for exactly one output and expects exactly one back. EXPECT_EQ lets the test go on after a
// wrong count, and at(0) throws instead of reading past an empty vector.
Array Result(std::initializer_list<mxArray const*> args) {
    std::vector<Array> results = Call(1, args);
    EXPECT_EQ(results.size(), 1u);
    return std::move(results.at(0));
}

// Values equal bit for bit, NaN matching NaN.
void ExpectSameMap(mxArray const* a, mxArray const* b) {
    // ASSERT stops here on a shape mismatch, so the loop below never indexes vb beyond its size.
    ASSERT_EQ(Rows(a), Rows(b));
    ASSERT_EQ(Cols(a), Cols(b));
    std::vector<double> const va = Values(a), vb = Values(b);
    for (std::size_t i = 0; i < va.size(); ++i) {
        // NaN compares unequal to itself, so NaN elements need their own check instead of
        // EXPECT_EQ.
        if (std::isnan(va[i])) {
            EXPECT_TRUE(std::isnan(vb[i])) << "element " << i;
        } else {
            EXPECT_EQ(va[i], vb[i]) << "element " << i;
        }
    }
}

// Column-major 4,3,3,4,1,3,3,3,3 sums to 27, so the grain mean is 3 and the centre value (index 4)
// is 1. That gives (ln 3 - ln 1) / ln 3 = 1. The eight border pixels have no full 3 x 3 grain and
// are expected to be 0.
TEST(Rugmap, ThreeByThreeSummingTo27GivesOneAtTheCentre) {
    Array const image = Doubles(3, 3, {4, 3, 3, 4, 1, 3, 3, 3, 3});
    Array const map = Result({image.get()});
    ASSERT_EQ(Rows(map.get()), 3u);
    ASSERT_EQ(Cols(map.get()), 3u);
    std::vector<double> const values = Values(map.get());
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(values[i], i == 4 ? 1.0 : 0.0) << i;
}

// Element (y, x) of the result belongs to pixel (y, x): with nres = 1 it is
// (ln mean of the 3 x 3 grain - ln value) / ln 3 inside the frame.
TEST(Rugmap, NonSquareImageKeepsItsShapeAndOrientation) {
    // With rows differing from cols, a transposed result would fail the shape checks or the
    // index-by-index comparison.
    std::size_t const rows = 4, cols = 6;
    std::vector<double> const values = RandomValues(rows, cols, 21);
    Array const image = Doubles(rows, cols, values);
    Array const map = Result({image.get(), String("sum").get(), Scalar(1).get()});
    ASSERT_EQ(Rows(map.get()), rows);
    ASSERT_EQ(Cols(map.get()), cols);
    std::vector<double> const exponents = Values(map.get());
    // Reads the input column-major, the same layout Values returns for the map, so exponents and
    // values share one index.
    auto at = [&](std::size_t r, std::size_t c) { return values[c * rows + r]; };
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            double expected = 0.0;
            // A pixel has a full 3 x 3 grain only with a neighbour on every side. In a 4 x 6 image
            // that is rows 1 to 2 and columns 1 to 4; every other pixel is expected to be 0.
            if (r >= 1 && c >= 1 && r + 1 < rows && c + 1 < cols) {
                double sum = 0.0;
                for (std::size_t dr = 0; dr < 3; ++dr)
                    for (std::size_t dc = 0; dc < 3; ++dc) sum += at(r + dr - 1, c + dc - 1);
                // For example, a grain summing to 45 with centre value 5 gives (ln 5 - ln 5) / ln
                // 3 = 0.
                expected = (std::log(sum / 9.0) - std::log(at(r, c))) / std::log(3.0);
            }
            // The reference is recomputed with its own operation order, so the comparison is near
            // rather than exact.
            EXPECT_NEAR(exponents[c * rows + r], expected, 1e-13) << r << ',' << c;
        }
}

// Each call that omits arguments is compared with the call that spells out the values expected in
// their place.
TEST(Rugmap, DefaultsForOmittedArguments) {
    Array const image = Doubles(5, 6, RandomValues(5, 6, 1));
    Array const ref = Doubles(5, 6, RandomValues(5, 6, 2));
    Array const sum = String("sum"), var = String("var"), max = String("max");
    Array const one = Scalar(1), two = Scalar(2);
    // One argument: "sum" with one resolution.
    ExpectSameMap(Result({image.get()}).get(), Result({image.get(), sum.get(), one.get()}).get());
    // Two arguments: one resolution.
    ExpectSameMap(Result({image.get(), var.get()}).get(),
                  Result({image.get(), var.get(), one.get()}).get());
    // Four arguments: the reference measure is "sum" whatever the measure.
    ExpectSameMap(Result({image.get(), max.get(), two.get(), ref.get()}).get(),
                  Result({image.get(), max.get(), two.get(), ref.get(), sum.get()}).get());
    // A sixth argument and beyond change nothing.
    ExpectSameMap(
        Result({image.get(), max.get(), two.get(), ref.get(), var.get()}).get(),
        Result({image.get(), max.get(), two.get(), ref.get(), var.get(), standin::Cell(1, 1).get(),
                String("junk").get()})
            .get());
}

TEST(Rugmap, ResolutionsAreTruncatedTowardZero) {
    // The odd 7 x 7 size leaves room for two resolutions, so truncating 2.9 to 2 gives a map worth
    // comparing.
    Array const image = Doubles(7, 7, RandomValues(7, 7, 3));
    Array const ecart = String("ecart");
    ExpectSameMap(Result({image.get(), ecart.get(), Scalar(2.9).get()}).get(),
                  Result({image.get(), ecart.get(), Scalar(2).get()}).get());
    // -0.5 gives one radius: no spread of the log side, NaN where measured.
    std::vector<double> const zeroRes =
        Values(Result({image.get(), String("sum").get(), Scalar(-0.5).get()}).get());
    // Every element is expected to be NaN here, border included, unlike the zero frame of other
    // maps.
    for (double v : zeroRes) EXPECT_TRUE(std::isnan(v));
}

// An image measured against an identical reference with the same measure gives 1 at each interior
// pixel. In this 6 x 5 image that is rows 1 to 4 and columns 1 to 3; the border stays 0.
TEST(Rugmap, EqualImagesInReferenceModeGiveOne) {
    std::vector<double> const values = RandomValues(6, 5, 4);
    Array const image = Doubles(6, 5, values);
    // The copy is a separate array holding the same values, so the second comparison below tells a
    // shared variable apart from equal contents.
    Array const copy = Doubles(6, 5, values);
    Array const var = String("var");
    std::vector<double> const map =
        Values(Result({image.get(), var.get(), Scalar(1).get(), copy.get(), var.get()}).get());
    for (std::size_t c = 0; c < 5; ++c)
        for (std::size_t r = 0; r < 6; ++r) {
            bool const inside = r >= 1 && c >= 1 && r <= 4 && c <= 3;
            EXPECT_EQ(map[c * 6 + r], inside ? 1.0 : 0.0) << r << ',' << c;
        }
    // The same variable as image and reference image: same map, and Call()
    // checks that it is left as it was.
    ExpectSameMap(
        Result({image.get(), var.get(), Scalar(1).get(), image.get(), var.get()}).get(),
        Result({image.get(), var.get(), Scalar(1).get(), copy.get(), var.get()}).get());
}

TEST(Rugmap, NumericClassesAndSparseAreReadAsDoubles) {
    std::vector<double> values(30);
    // (i * 37) % 251 gives integers from 0 to 250 that fit uint8 exactly. Only i = 0 gives 0,
    // which leaves the sparse array one absent entry.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 37) % 251);
    Array const doubles = Doubles(5, 6, values);
    Array const bytes = standin::Numeric(mxUINT8_CLASS, 5, 6, values);
    Array const sparse = standin::Sparse(5, 6, values);
    Array const max = String("max");
    Array const map = Result({doubles.get(), max.get(), Scalar(1).get()});
    ExpectSameMap(map.get(), Result({bytes.get(), max.get(), Scalar(1).get()}).get());
    ExpectSameMap(map.get(), Result({sparse.get(), max.get(), Scalar(1).get()}).get());
    // Resolutions of another class too.
    ExpectSameMap(map.get(), Result({doubles.get(), max.get(),
                                     standin::Numeric(mxINT16_CLASS, 1, 1, {1}).get()})
                                 .get());
}

TEST(Rugmap, EmptyImageGivesAnEmptyMapOfItsShape) {
    // Both dimensions zero, and each one zero alone, so a swapped rows and cols would show up.
    // Even frontmax with 5 resolutions must return the input's shape.
    for (auto [rows, cols] : {std::pair<std::size_t, std::size_t>{0, 0}, {0, 4}, {3, 0}}) {
        Array const image = Doubles(rows, cols, {});
        Array const map = Result({image.get(), String("frontmax").get(), Scalar(5).get()});
        EXPECT_EQ(Rows(map.get()), rows);
        EXPECT_EQ(Cols(map.get()), cols);
    }
}

TEST(Rugmap, AResolutionCountBeyondTheImageGivesZeros) {
    Array const image = Doubles(4, 5, RandomValues(4, 5, 5));
    // 2147483647 is the top of the range the gateway accepts, per resolutionsRange. The map is
    // still expected to be all zeros at that count.
    for (double nres : {2.0, 1e6, 2147483647.0}) {
        std::vector<double> const map =
            Values(Result({image.get(), String("sum").get(), Scalar(nres).get()}).get());
        for (double v : map) EXPECT_EQ(v, 0.0) << "nres " << nres;
    }
}

TEST(Rugmap, TheResultIsKeptWithoutRequestedResults) {
    Array const image = Doubles(3, 3, {4, 3, 3, 4, 1, 3, 3, 3, 3});
    // Zero requested outputs still yields one result. Index 4 is the centre of the same image as
    // the first test, so it holds 1.
    std::vector<Array> const results = Call(0, {image.get()});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(Values(results[0].get())[4], 1.0);
}

TEST(Rugmap, OutOfMemoryForTheResultIsReported) {
    Array const image = Doubles(3, 3, {4, 3, 3, 4, 1, 3, 3, 3, 3});
    std::size_t const live = standin::LiveArrays();
    // After this the call must raise the out-of-memory message. LiveArrays must then return to its
    // earlier count, so the failed call leaves no arrays behind.
    standin::FailNextCreate();
    try {
        Call(1, {image.get()});
        // Reached only if Call returns normally instead of throwing.
        FAIL() << "no error raised";
    } catch (standin::HostError const& e) {
        EXPECT_STREQ(e.what(), "rugmap : Not enough memory\n");
    }
    EXPECT_EQ(standin::LiveArrays(), live);
}

// Every failing step: the message, verbatim. Call() also checks that no
// argument was changed by the failed call.
struct BadCall {
    char const* label;
    // A function pointer, so each case builds fresh arguments when its test runs; the captureless
    // lambdas below convert to it.
    std::vector<Array> (*args)();
    // Compared with strcmp, so every character must match, trailing newline included.
    char const* message;
};

// Lets gtest print the label to name a failing case instead of dumping the struct's bytes.
void PrintTo(BadCall const& c, std::ostream* os) { *os << c.label; }

class RugmapErrors : public ::testing::TestWithParam<BadCall> {};

TEST_P(RugmapErrors, RaiseTheirMessage) {
    // args owns the arrays for the whole call; pointers only borrow them.
    std::vector<Array> const args = GetParam().args();
    std::vector<mxArray const*> pointers;
    for (Array const& a : args) pointers.push_back(a.get());
    try {
        // Call() takes a fixed list: one form per argument count.
        switch (pointers.size()) {
        case 0: Call(1, {}); break;
        case 1: Call(1, {pointers[0]}); break;
        case 2: Call(1, {pointers[0], pointers[1]}); break;
        case 3: Call(1, {pointers[0], pointers[1], pointers[2]}); break;
        case 4: Call(1, {pointers[0], pointers[1], pointers[2], pointers[3]}); break;
        // Counts above five would pass only the first five; the longest case below has five.
        default: Call(1, {pointers[0], pointers[1], pointers[2], pointers[3], pointers[4]}); break;
        }
        FAIL() << "no error raised";
    } catch (standin::HostError const& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// A 3 x 4 image, matching the shape the reference-size cases transpose (4 x 3) or cut a row from
// (2 x 4).
Array Image() { return Doubles(3, 4, RandomValues(3, 4, 9)); }

template <class... Makers>
std::vector<Array> Args(Makers... makers) {
    std::vector<Array> args;
    (args.push_back(makers()), ...);
    return args;
}

Array Sum() { return String("sum"); }
Array One() { return Scalar(1); }

// Shared by every way the first argument can be rejected: complex, char, logical, cell and 3-D.
char const* const badSignal = "rugmap : Input signal must be a real matrix\n";
char const* const badMeasureType =
    "rugmap : The second parameter is the measure, it must be a string\n";
char const* const badMeasureName = "rugmap : The measure name is not valid\n";
char const* const badResolutions =
    "rugmap : The third parameter is the number of resolutions. It must be a real scalar\n";
char const* const resolutionsRange =
    "rugmap : The number of resolutions must be between 0 and 2147483647\n";
char const* const badRefType = "rugmap : Input Reference image  must be a real matrix\n";
char const* const badRefSize =
    "rugmap : Input Reference image and input image must have the same dimensions\n";
char const* const badRefMeasureType =
    "rugmap : The fifth parameter is the ref.measure, it must be a string\n";
char const* const badRefMeasureName = "rugmap : The reference measure name is not valid\n";

INSTANTIATE_TEST_SUITE_P(
    EveryStep, RugmapErrors,
    ::testing::Values(
        BadCall{"no argument", [] { return Args(); },
                "rugmap : You must at least specify a matrix to analyse\n"},
        BadCall{"complex image",
                [] { return Args([] { return standin::Complex(2, 2, {1, 2, 3, 4}, {1, 1, 1, 1}); }); },
                badSignal},
        BadCall{"char image", [] { return Args([] { return String("abc"); }); }, badSignal},
        BadCall{"logical image",
                [] { return Args([] { return standin::Logical(2, 2, {1, 0, 1, 1}); }); },
                badSignal},
        BadCall{"cell image", [] { return Args([] { return standin::Cell(2, 2); }); }, badSignal},
        BadCall{"3-D image",
                [] { return Args([] { return standin::NdArray({2, 2, 2}, std::vector<double>(8, 1)); }); },
                badSignal},
        BadCall{"measure a number", [] { return Args(Image, One); }, badMeasureType},
        BadCall{"measure 0x0 char",
                [] { return Args(Image, [] { return standin::CharMatrix(0, 0, ""); }); },
                badMeasureType},
        BadCall{"measure of two rows",
                [] { return Args(Image, [] { return standin::CharMatrix(2, 3, "sumvar"); }); },
                badMeasureType},
        BadCall{"measure 1x0 char",
                [] { return Args(Image, [] { return standin::CharMatrix(1, 0, ""); }); },
                badMeasureName},
        BadCall{"measure capitalised", [] { return Args(Image, [] { return String("Sum"); }); },
                badMeasureName},
        BadCall{"measure with a blank", [] { return Args(Image, [] { return String("max "); }); },
                badMeasureName},
        BadCall{"resolutions complex",
                [] { return Args(Image, Sum, [] { return standin::Complex(1, 1, {2}, {1}); }); },
                badResolutions},
        BadCall{"resolutions a vector",
                [] { return Args(Image, Sum, [] { return Doubles(1, 2, {1, 2}); }); },
                badResolutions},
        BadCall{"resolutions a char", [] { return Args(Image, Sum, [] { return String("2"); }); },
                badResolutions},
        BadCall{"resolutions empty",
                [] { return Args(Image, Sum, [] { return Doubles(0, 0, {}); }); },
                badResolutions},
        BadCall{"resolutions negative", [] { return Args(Image, Sum, [] { return Scalar(-1); }); },
                resolutionsRange},
        BadCall{"resolutions NaN", [] { return Args(Image, Sum, [] { return Scalar(NAN); }); },
                resolutionsRange},
        BadCall{"resolutions infinite",
                [] { return Args(Image, Sum, [] { return Scalar(INFINITY); }); }, resolutionsRange},
        BadCall{"resolutions 2^31",
                [] { return Args(Image, Sum, [] { return Scalar(2147483648.0); }); },
                resolutionsRange},
        BadCall{"reference complex",
                [] {
                    // A complex reference of the right 3 x 4 shape, so the type check fails rather
                    // than the size check.
                    return Args(Image, Sum, One, [] {
                        return standin::Complex(3, 4, std::vector<double>(12, 1),
                                                std::vector<double>(12, 1));
                    });
                },
                badRefType},
        BadCall{"reference char",
                [] { return Args(Image, Sum, One, [] { return String("abc"); }); }, badRefType},
        BadCall{"reference transposed",
                [] { return Args(Image, Sum, One, [] { return Doubles(4, 3, RandomValues(4, 3, 1)); }); },
                badRefSize},
        BadCall{"reference one row short",
                [] { return Args(Image, Sum, One, [] { return Doubles(2, 4, RandomValues(2, 4, 1)); }); },
                badRefSize},
        BadCall{"reference measure a number", [] { return Args(Image, Sum, One, Image, One); },
                badRefMeasureType},
        BadCall{"reference measure unknown",
                [] { return Args(Image, Sum, One, Image, [] { return String("SUM"); }); },
                badRefMeasureName}));

}  // namespace
