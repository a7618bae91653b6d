#include "rugmap/vector_log.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

double const inf = std::numeric_limits<double>::infinity();
double const nan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> LogsOf(std::vector<double> const& values) {
    std::vector<double> out(values.size(), -12345.0);
    LogRowAvx512(values.data(), out.data(), static_cast<std::ptrdiff_t>(values.size()));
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

class VectorLog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LogRowAvx512Available()) GTEST_SKIP() << "processor without AVX-512";
    }
};

TEST_F(VectorLog, WithinTwoUlpsOnPositiveNormalNumbers) {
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
    std::vector<double> const logs = LogsOf(values);
    double worst = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        double const ulps = UlpsFromExact(values[i], logs[i]);
        EXPECT_LE(ulps, 2.0) << "log(" << values[i] << ") = " << logs[i];
        worst = std::max(worst, ulps);
    }
    EXPECT_EQ(LogsOf({1.0, 2.0, 0.5})[0], 0.0);
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST_F(VectorLog, OtherValuesAreLogsOwn) {
    // Each special value in every lane position, among ordinary ones.
    std::vector<double> const specials = {0.0, -0.0, -1.0, -DBL_MIN, 4.9e-324, 1e-310, inf, -inf,
                                          nan, -nan};
    double const three = LogsOf({3.0})[0];
    for (double special : specials)
        for (std::size_t lane = 0; lane < 40; ++lane) {
            std::vector<double> values(40, 3.0);
            values[lane] = special;
            std::vector<double> const logs = LogsOf(values);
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

TEST_F(VectorLog, EveryLengthAndPositionGivesTheSameValues) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> value(0.01, 100.0);
    std::vector<double> values(80);
    for (double& v : values) v = value(gen);
    std::vector<double> const whole = LogsOf(values);
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t count = 0; start + count <= values.size(); ++count) {
            std::vector<double> out(values.size(), -1.0);
            LogRowAvx512(values.data() + start, out.data() + start,
                         static_cast<std::ptrdiff_t>(count));
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(out[i], i >= start && i < start + count ? whole[i] : -1.0)
                    << "start " << start << " count " << count << " element " << i;
        }
    // In place.
    std::vector<double> same = values;
    LogRowAvx512(same.data(), same.data(), static_cast<std::ptrdiff_t>(same.size()));
    EXPECT_EQ(same, whole);
}

}  // namespace
