#include "rugmap/vector_log.h"

#include "rugmap/emulated_fma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

double const inf = std::numeric_limits<double>::infinity();
double const nan = std::numeric_limits<double>::quiet_NaN();

struct Form {
    char const* name;
    LogRowFunction logRow;
    bool (*available)();
};

bool Always() { return true; }

void PrintTo(Form const& form, std::ostream* os) { *os << form.name; }

// Every form, and the one the engine is given on this processor.
Form const forms[] = {
    {"Avx512", LogRowAvx512, LogRowAvx512Available},
    {"Avx2", LogRowAvx2, LogRowAvx2Available},
    {"Scalar", LogRowScalar, Always},
    {"Chosen", ChooseLogRow(), Always},
};

std::uint64_t Bits(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double FromBits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::vector<double> LogsOf(LogRowFunction logRow, std::vector<double> const& values) {
    std::vector<double> out(values.size(), -12345.0);
    logRow(values.data(), out.data(), static_cast<std::ptrdiff_t>(values.size()));
    return out;
}

// Error in units of the last place of the exact (extended precision) result.
double UlpsFromExact(double x, double computed) {
    long double const exact = std::log(static_cast<long double>(x));
    double const rounded = static_cast<double>(exact);
    if (rounded == 0.0) return computed == 0.0 ? 0.0 : inf;
    double const ulp = std::nextafter(std::fabs(rounded), inf) - std::fabs(rounded);
    return static_cast<double>(std::fabs(static_cast<long double>(computed) - exact) / ulp);
}

class VectorLog : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        if (!GetParam().available()) GTEST_SKIP() << "processor without " << GetParam().name;
    }
    std::vector<double> Logs(std::vector<double> const& values) const {
        return LogsOf(GetParam().logRow, values);
    }
};

TEST_P(VectorLog, WithinTwoUlpsOnPositiveNormalNumbers) {
    std::vector<double> values;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> power(-1022.0, 1023.9);
    for (int i = 0; i < 200000; ++i) values.push_back(std::exp2(power(gen)));
    // Close to 1 on both sides, where the result is small and cancellation
    // would show.
    std::uniform_real_distribution<double> offset(-0.05, 0.05);
    for (int i = 0; i < 100000; ++i) values.push_back(1.0 + offset(gen));
    for (double d = 1e-16; d < 0.1; d *= 1.7) {
        values.push_back(1.0 + d);
        values.push_back(1.0 - d);
    }
    // The edges of the 32 mantissa intervals and of the halving at 1.5, at
    // several exponents, and the extremes.
    for (int e : {-1022, -60, -1, 0, 1, 60, 1023})
        for (int i = 0; i <= 32; ++i) {
            double const edge = std::ldexp(1.0 + i / 32.0, e);
            if (!(edge <= DBL_MAX)) continue;
            values.push_back(edge);
            values.push_back(std::nextafter(edge, 0.0));
            values.push_back(std::nextafter(edge, inf));
        }
    values.push_back(DBL_MIN);
    values.push_back(DBL_MAX);
    std::vector<double> const logs = Logs(values);
    double worst = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        double const ulps = UlpsFromExact(values[i], logs[i]);
        EXPECT_LE(ulps, 2.0) << "log(" << values[i] << ") = " << logs[i];
        worst = std::max(worst, ulps);
    }
    EXPECT_EQ(Logs({1.0, 2.0, 0.5})[0], 0.0);
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST_P(VectorLog, OtherValuesAreLogsOwn) {
    // Each special value in every lane position, among ordinary ones.
    std::vector<double> const specials = {0.0, -0.0, -1.0, -DBL_MIN, 4.9e-324, 1e-310, inf, -inf,
                                          nan, -nan};
    double const three = Logs({3.0})[0];
    for (double special : specials)
        for (std::size_t lane = 0; lane < 40; ++lane) {
            std::vector<double> values(40, 3.0);
            values[lane] = special;
            std::vector<double> const logs = Logs(values);
            double const expected = std::log(special);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(logs[lane])) << special << " in lane " << lane;
            } else {
                EXPECT_EQ(logs[lane], expected) << special << " in lane " << lane;
            }
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i == lane) continue;
                EXPECT_EQ(logs[i], three) << special << " in lane " << lane;
            }
        }
}

TEST_P(VectorLog, EveryLengthAndPositionGivesTheSameValues) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> value(0.01, 100.0);
    std::vector<double> values(80);
    for (double& v : values) v = value(gen);
    std::vector<double> const whole = Logs(values);
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t count = 0; start + count <= values.size(); ++count) {
            std::vector<double> out(values.size(), -1.0);
            GetParam().logRow(values.data() + start, out.data() + start,
                              static_cast<std::ptrdiff_t>(count));
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(out[i], i >= start && i < start + count ? whole[i] : -1.0)
                    << "start " << start << " count " << count << " element " << i;
        }
    // In place.
    std::vector<double> same = values;
    GetParam().logRow(same.data(), same.data(), static_cast<std::ptrdiff_t>(same.size()));
    EXPECT_EQ(same, whole);
}

// Inputs for the comparison of the forms: every kind of double, with the
// places where a difference between the forms' arithmetic would show.
std::vector<double> EveryKindOfDouble() {
    std::vector<double> values;
    std::mt19937_64 gen(11);
    // Uniform bit patterns: every exponent, both signs, NaNs and infinities
    // now and then, ordinary and special values side by side; then as many
    // made positive, which take the algorithm in whole vectors.
    for (int i = 0; i < 300000; ++i) values.push_back(FromBits(gen()));
    for (int i = 0; i < 300000; ++i) values.push_back(FromBits(gen() >> 1));
    // Subnormals, uniform over their bit patterns.
    for (int i = 0; i < 2000; ++i) values.push_back(FromBits(gen() & 0x000FFFFFFFFFFFFFu));
    // Close to 1, ulp by ulp and further out.
    for (int k = 1; k <= 2000; ++k) {
        values.push_back(1.0 + k * DBL_EPSILON);
        values.push_back(1.0 - k * DBL_EPSILON / 2);
    }
    // Most of all the two intervals around 1, where the result is the
    // series alone and the last bit of every step can show in it.
    std::uniform_real_distribution<double> offset(-1.0 / 64, 1.0 / 32);
    for (int i = 0; i < 400000; ++i) values.push_back(1.0 + offset(gen));
    // Each mantissa interval's edges at every exponent (the powers of two
    // among them), a few ulps either side.
    for (int e = -1022; e <= 1023; ++e)
        for (int i = 0; i < 32; ++i) {
            double const edge = std::ldexp(1.0 + i / 32.0, e);
            double below = edge, above = edge;
            values.push_back(edge);
            for (int k = 0; k < 2; ++k) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, inf);
                values.push_back(below);
                if (above <= DBL_MAX) values.push_back(above);
            }
        }
    for (double special : {0.0, -0.0, inf, -inf, nan, -nan, DBL_MIN, DBL_MAX, -DBL_MIN, -DBL_MAX,
                           4.9e-324, -4.9e-324, std::nextafter(DBL_MIN, 0.0)})
        values.push_back(special);
    values.push_back(std::numeric_limits<double>::signaling_NaN());
    values.push_back(FromBits(0x7FF8000000012345u));  // a NaN with a payload
    values.push_back(FromBits(0xFFF0000000000001u));  // a negative signalling NaN
    // A length that no vector width divides.
    while (values.size() % 32 != 29) values.push_back(3.0);
    return values;
}

bool SameBits(std::vector<double> const& a, std::vector<double> const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The forms this processor runs, each against the portable one on the same
// inputs: whole rows, in place, and short rows of every length.
TEST(VectorLogForms, GiveTheSameBitsOnEveryKindOfDouble) {
    std::vector<double> const values = EveryKindOfDouble();
    std::vector<double> const expected = LogsOf(LogRowScalar, values);
    std::string compared;
    for (Form const& form : forms) {
        if (!form.available()) continue;
        compared += std::string(" ") + form.name;
        std::vector<double> const logs = LogsOf(form.logRow, values);
        std::size_t differences = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (Bits(logs[i]) != Bits(expected[i]) && ++differences <= 10)
                ADD_FAILURE() << form.name << std::hexfloat << ": log(" << values[i]
                              << ") = " << logs[i] << ", the portable form " << expected[i];
        EXPECT_EQ(differences, 0u) << form.name;
        std::vector<double> same = values;
        form.logRow(same.data(), same.data(), static_cast<std::ptrdiff_t>(same.size()));
        EXPECT_TRUE(SameBits(same, expected)) << form.name << " in place";
        for (std::size_t start : {std::size_t{0}, std::size_t{5}, values.size() / 3 + 1,
                                  values.size() - 70})
            for (std::size_t count = 1; count <= 70; ++count) {
                std::vector<double> part(values.begin() + start, values.begin() + start + count);
                form.logRow(part.data(), part.data(), static_cast<std::ptrdiff_t>(count));
                std::vector<double> const want(expected.begin() + start,
                                               expected.begin() + start + count);
                EXPECT_TRUE(SameBits(part, want))
                    << form.name << " start " << start << " count " << count;
            }
    }
    RecordProperty("forms", compared);
}

// The emulated fma against std::fma: general operands, sums that cancel,
// halfway cases (27-bit factors make the exact result's bits beyond the
// 53rd few, so rounding often hangs on the last one), and the two special
// cases the logarithm uses, for one double and for pairs.
TEST(EmulatedFma, GivesTheBitsOfStdFma) {
    std::mt19937_64 gen(17);
    auto value = [&gen](int exponent) {
        double const sign = gen() & 1 ? -1.0 : 1.0;
        return sign * std::ldexp(1.0 + static_cast<double>(gen() >> 12) * 0x1p-52, exponent);
    };
    auto shortValue = [&gen](int exponent) {
        double const mantissa = static_cast<double>((gen() >> 37) | (std::uint64_t{1} << 26));
        return (gen() & 1 ? -1.0 : 1.0) * std::ldexp(mantissa, exponent - 26);
    };
    auto exponentOf = [](double x) { return std::ilogb(x); };
    std::size_t differences = 0;
    auto check = [&differences](char const* what, double a, double b, double c, double got) {
        double const want = std::fma(a, b, c);
        if (Bits(got) != Bits(want) && ++differences <= 10)
            ADD_FAILURE() << what << std::hexfloat << ": fma(" << a << ", " << b << ", " << c
                          << ") = " << want << ", emulated " << got;
    };
    for (int i = 0; i < 200000; ++i) {
        double const a = value(static_cast<int>(gen() % 80) - 40);
        double const b = value(static_cast<int>(gen() % 80) - 40);
        double const c = value(exponentOf(a * b) + static_cast<int>(gen() % 120) - 60);
        check("general", a, b, c, EmulatedFma(a, b, c));
        check("cancelling", a, b, -(a * b), EmulatedFma(a, b, -(a * b)));
        double const a2 = shortValue(static_cast<int>(gen() % 8) - 4);
        double const b2 = shortValue(static_cast<int>(gen() % 8) - 4);
        double const c2 = value(exponentOf(a2 * b2) + 1 + static_cast<int>(gen() % 3));
        double const c3 = value(exponentOf(a2 * b2) - static_cast<int>(gen() % 3));
        check("halfway, small product", a2, b2, c2, EmulatedFmaSmallProduct(a2, b2, c2));
        check("halfway", a2, b2, c3, EmulatedFma(a2, b2, c3));
        // a*b within an ulp or so of half an ulp of c, not exactly: c + ph
        // is often a tie that the small pl decides, where a sum rounded
        // twice to nearest would go the wrong way.
        double const halfUlp = std::ldexp(0.5, exponentOf(c) - 52);
        double const a3 = std::fabs(value(0));
        double const b3 = (gen() & 1 ? -halfUlp : halfUlp) / a3;
        check("tie decided by the product's low half", a3, b3, c, EmulatedFma(a3, b3, c));
        check("tie decided by the product's low half, small product", a3, b3, c,
              EmulatedFmaSmallProduct(a3, b3, c));
        // m*c within a factor 2 of 1, as m and the inverse of an interval.
        double const m = 1.0 + (static_cast<double>(gen() >> 11) * 0x1p-53 - 0.5) / 4;
        double const near = (1.0 + (static_cast<double>(gen() >> 11) * 0x1p-53 - 0.5) / 16) / m;
        check("near one", m, near, -1.0, EmulatedFmaNearOne(m, near));
#ifdef RUGMAP_FMA_PAIRS
        FmaDoubles const pair = EmulatedFma(FmaDoubles{a, a2}, FmaDoubles{b, b2}, FmaDoubles{c, c3});
        check("general, pair", a, b, c, pair[0]);
        check("halfway, pair", a2, b2, c3, pair[1]);
        FmaDoubles const small = EmulatedFmaSmallProduct(FmaDoubles{a2, m}, FmaDoubles{b2, 0x1p-3},
                                                         FmaDoubles{c2, -1.0});
        check("halfway, small product, pair", a2, b2, c2, small[0]);
        check("small product, pair", m, 0x1p-3, -1.0, small[1]);
        FmaDoubles const tie = EmulatedFmaSmallProduct(FmaDoubles{a3, a2}, FmaDoubles{b3, b2},
                                                       FmaDoubles{c, c2});
        check("tie, pair", a3, b3, c, tie[0]);
        check("halfway, small product, pair", a2, b2, c2, tie[1]);
        FmaDoubles const nearPair = EmulatedFmaNearOne(FmaDoubles{m, near}, FmaDoubles{near, m});
        check("near one, pair", m, near, -1.0, nearPair[0]);
        check("near one, pair", near, m, -1.0, nearPair[1]);
#endif
    }
    EXPECT_EQ(differences, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, VectorLog, ::testing::ValuesIn(forms),
                         [](::testing::TestParamInfo<Form> const& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
