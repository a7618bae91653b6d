#include "frontiere/frontier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Positions, distances and table sizes: 64 bits, so that a +- m and
// n * width never overflow whatever the 32-bit inputs are.
using Index = std::int64_t;

constexpr Index kInt32Max = 2147483647;

// floor(N*epsilon); NaN and negative values give -1 (empty neighbourhoods),
// values past the 32-bit range are clamped to it, so that a +- m never
// overflows and the window stays empty or inside [0, N-1].
Index HalfWidth(std::int32_t N, double epsilon) {
    double const m = std::floor(static_cast<double>(N) * epsilon);
    if (!(m >= 0.0)) return -1;
    return m < static_cast<double>(kInt32Max) ? static_cast<Index>(m) : kInt32Max;
}

struct Window {
    Index first;
    Index last;  // first > last: empty
    Index Width() const { return last >= first ? last - first + 1 : 0; }
};

Window Neighbourhood(Index a, Index m, std::int32_t N) {
    return {std::max<Index>(a - m, 0), std::min<Index>(a + m, Index{N} - 1)};
}

// The value of one least-squares fit of x against y from its running sums
// over k counted pairs: the slope (mean(xy) - mean(x)mean(y)) /
// (mean(yy) - mean(y)^2).
double Slope(double sx, double sy, double sxy, double syy, double k) {
    double const mx = sx / k, my = sy / k;
    double const mxy = sxy / k, myy = syy / k;
    return (mxy - mx * my) / (myy - my * my);
}

std::vector<double> LogScales(double const* frequencies, std::int32_t N, Index n) {
    std::vector<double> lnScale(static_cast<std::size_t>(n));
    for (Index l = 0; l < n; ++l) lnScale[l] = std::log(1.0 / (N * frequencies[l]));
    return lnScale;
}

// Distance between the rows of a table of `width` positions: a whole number
// of cache lines, and an odd one, so that the rows of one window do not all
// fall into the same cache sets (as they would when width*8 is a multiple of
// the page size).
Index RowStride(Index width) {
    constexpr Index line = 64 / sizeof(double);
    Index const lines = (width + line - 1) / line;
    return (lines % 2 == 0 ? lines + 1 : lines) * line;
}

// ln|c(l, j)| for the columns first .. first+width-1, one row per
// frequency, rows `stride` apart, so that neighbouring positions lie side
// by side.
std::vector<double> LogRows(double const* transform, Index n, Index first, Index width,
                            Index stride) {
    std::vector<double> logs(static_cast<std::size_t>(n * stride));
    for (Index p = 0; p < width; ++p)
        for (Index l = 0; l < n; ++l)
            logs[l * stride + p] = std::log(std::fabs(transform[(first + p) * n + l]));
    return logs;
}

// ln(|t|/(s_l N) + 1) for the offsets t = tMin .. tMax from a centre, one
// row per frequency. Offsets of the same size share one logarithm.
std::vector<double> OffsetLogs(double const* frequencies, std::int32_t N, Index n, Index tMin,
                               Index tMax) {
    Index const count = tMax >= tMin ? tMax - tMin + 1 : 0;
    std::vector<double> table(static_cast<std::size_t>(count * n));
    if (count == 0) return table;
    Index const dMin = tMin <= 0 && tMax >= 0 ? 0 : std::min(std::abs(tMin), std::abs(tMax));
    Index const dMax = std::max(std::abs(tMin), std::abs(tMax));
    std::vector<double> byDistance(static_cast<std::size_t>(dMax - dMin + 1));
    for (Index l = 0; l < n; ++l) {
        double const scale = 1.0 / (N * frequencies[l]);
        double const scaled = scale * N;
        for (Index d = dMin; d <= dMax; ++d)
            byDistance[d - dMin] = std::log(static_cast<double>(d) / scaled + 1.0);
        for (Index t = tMin; t <= tMax; ++t)
            table[l * count + (t - tMin)] = byDistance[std::abs(t) - dMin];
    }
    return table;
}

// Positions fitted side by side, one per lane of a vector. Each lane keeps
// its own sums in the order of the frequencies, so the bits are those of
// fitting one position at a time; a pair that does not count adds +0.0,
// which leaves a sum as it is (sums start at +0.0 and never become -0.0).
constexpr Index kLanes = 2;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
typedef std::int64_t LaneMask __attribute__((vector_size(kLanes * sizeof(double))));

Lanes Splat(double value) {
    Lanes lanes;
    for (Index q = 0; q < kLanes; ++q) lanes[q] = value;
    return lanes;
}

Lanes Select(LaneMask counted, Lanes value) {
    return reinterpret_cast<Lanes>(counted & reinterpret_cast<LaneMask>(value));
}

// The largest value(slope) over the positions p = 0 .. width-1 of a window,
// where pair(l, p, x, y) gives the pair of frequency l at position p for
// lanes of positions (p a multiple of kLanes) or for one position, counted
// when x > kNoFallOff. kNoFallOff when no position has a counted pair; a NaN
// value never wins.
template <class Pair, class Value>
double Steepest(Index width, Index n, Pair const& pair, Value const& value) {
    double best = kNoFallOff;
    auto keep = [&](double sx, double sy, double sxy, double syy, double k) {
        if (k == 0.0) return;
        double const v = value(Slope(sx, sy, sxy, syy, k));
        if (v > best) best = v;
    };
    Lanes const none = Splat(kNoFallOff);
    Lanes const one = Splat(1.0);
    struct Sums {
        Lanes sx, sy, sxy, syy, k;
    };
    auto add = [&](Sums& s, Lanes x, Lanes y) {
        LaneMask const counted = x > none;
        s.sx += Select(counted, x);
        s.sy += Select(counted, y);
        s.sxy += Select(counted, x * y);
        s.syy += Select(counted, y * y);
        s.k += Select(counted, one);
    };
    // The slopes of all lanes at once: the same operations, lane by lane.
    auto keepAll = [&](Sums const& s) {
        Lanes const mx = s.sx / s.k, my = s.sy / s.k;
        Lanes const mxy = s.sxy / s.k, myy = s.syy / s.k;
        Lanes const slope = (mxy - mx * my) / (myy - my * my);
        for (Index q = 0; q < kLanes; ++q) {
            if (s.k[q] == 0.0) continue;
            double const v = value(slope[q]);
            if (v > best) best = v;
        }
    };
    Index p = 0;
    // Two vectors at a time: their sums are independent chains of additions.
    for (; p + 2 * kLanes <= width; p += 2 * kLanes) {
        Sums s0 = {}, s1 = {};
        for (Index l = 0; l < n; ++l) {
            Lanes x0, y0, x1, y1;
            pair(l, p, x0, y0);
            pair(l, p + kLanes, x1, y1);
            add(s0, x0, y0);
            add(s1, x1, y1);
        }
        keepAll(s0);
        keepAll(s1);
    }
    for (; p + kLanes <= width; p += kLanes) {
        Sums s = {};
        for (Index l = 0; l < n; ++l) {
            Lanes x, y;
            pair(l, p, x, y);
            add(s, x, y);
        }
        keepAll(s);
    }
    for (; p < width; ++p) {
        double sx = 0.0, sy = 0.0, sxy = 0.0, syy = 0.0, k = 0.0;
        for (Index l = 0; l < n; ++l) {
            double x, y;
            pair(l, p, x, y);
            if (x > kNoFallOff) {
                sx += x;
                sy += y;
                sxy += x * y;
                syy += y * y;
                k += 1.0;
            }
        }
        keep(sx, sy, sxy, syy, k);
    }
    return best;
}

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Where a window starts in a table of n rows: the window's first position
// is element `start` of the row of frequency 0, rows are `stride` apart.
struct RowsView {
    double const* table;
    Index start;
    Index stride;
    double At(Index l, Index p) const { return table[l * stride + start + p]; }
    Lanes LanesAt(Index l, Index p) const {
        Lanes v;
        std::memcpy(&v, table + (l * stride + start + p), sizeof v);
        return v;
    }
};

// The fall-off maximum over a window: v = L - shift_l against w, negated
// slope.
double SteepestFallOff(RowsView logs, RowsView offsets, Index width, double const* shift,
                       Index n) {
    auto pair = Overloaded{
        [=](Index l, Index p, Lanes& v, Lanes& w) {
            v = logs.LanesAt(l, p) - shift[l];
            w = offsets.LanesAt(l, p);
        },
        [=](Index l, Index p, double& v, double& w) {
            v = logs.At(l, p) - shift[l];
            w = offsets.At(l, p);
        }};
    return Steepest(width, n, pair, [](double slope) { return -slope; });
}

// The companion maximum over a window: B = L + g w against ln(s_l), slope
// less 0.5.
double SteepestScaleSlope(RowsView logs, RowsView offsets, Index width, double g,
                          double const* lnScale, Index n) {
    auto pair = Overloaded{
        [=](Index l, Index p, Lanes& B, Lanes& D) {
            B = logs.LanesAt(l, p) + g * offsets.LanesAt(l, p);
            D = Splat(lnScale[l]);
        },
        [=](Index l, Index p, double& B, double& D) {
            B = logs.At(l, p) + g * offsets.At(l, p);
            D = lnScale[l];
        }};
    return Steepest(width, n, pair, [](double slope) { return slope - 0.5; });
}

// Tables of the searches: every position's log-moduli and the offsets
// -m .. m, with m no larger than N-1 (a larger one changes no window).
struct SearchTables {
    Index m;
    Index stride;
    std::vector<double> logs;     // n rows of N, stride apart
    std::vector<double> offsets;  // n rows of 2m+1
    std::vector<double> lnScale;
};

SearchTables PrepareSearch(double const* transform, double const* frequencies, std::int32_t N,
                           Index n, double epsilon) {
    Index const m = std::min<Index>(HalfWidth(N, epsilon), std::max<Index>(Index{N} - 1, 0));
    Index const width = std::max<Index>(N, 0);
    SearchTables t{m, RowStride(width), {}, {}, {}};
    t.logs = LogRows(transform, n, 0, width, t.stride);
    t.offsets = OffsetLogs(frequencies, N, n, -m, m);
    t.lnScale = LogScales(frequencies, N, n);
    return t;
}

// The halving search shared by Alpha_1 and Alpha_2. criterion(i, g) is the
// value at position i for exponent g; g steps down when it is negative
// (downWhenPositive false) or positive (true).
template <class Criterion>
void HalvingSearch(double* output, std::int32_t N, double lower, double upper,
                   std::int32_t steps, std::int32_t flag, bool downWhenPositive, double sign,
                   Criterion criterion) {
    for (Index i = 0; i < N; ++i) {
        double g = lower;
        double half = 0.5 * (upper - lower);
        for (std::int32_t step = 0; step < steps; ++step) {
            double F = criterion(i, g);
            if (flag != 0) F = F + g;
            if (downWhenPositive ? F > 0.0 : F < 0.0) g = g - half;
            half = 0.5 * half;
            g = g + half;
        }
        output[i] = sign * g;
    }
}

}  // namespace

int Frontiere(double const* transform, double const* frequencies, double* output,
              std::int32_t N, std::int32_t n, std::int32_t a, double lower, double upper,
              std::int32_t G, double epsilon) {
    if (G <= 0) return 0;
    try {
        Index const rows = std::max<Index>(n, 0);
        Window const window = Neighbourhood(a, HalfWidth(N, epsilon), N);
        Index const width = window.Width();
        // Only the neighbourhood's columns are ever looked at.
        Index const stride = RowStride(width);
        std::vector<double> const logs = LogRows(transform, rows, window.first, width, stride);
        std::vector<double> const offsets =
            OffsetLogs(frequencies, N, rows, window.first - a, window.first - a + width - 1);
        std::vector<double> const lnScale = LogScales(frequencies, N, rows);
        std::vector<double> shift(static_cast<std::size_t>(rows));

        double const step = (upper - lower) / G;
        double h = lower;  // repeated addition, not lower + i*step
        for (std::int32_t i = 0; i < G; ++i) {
            for (Index l = 0; l < rows; ++l) shift[l] = (h + 0.5) * lnScale[l];
            output[i] = SteepestFallOff({logs.data(), 0, stride}, {offsets.data(), 0, width},
                                        width, shift.data(), rows);
            h += step;
        }
        return 0;
    } catch (std::bad_alloc const&) {
        return 1;
    } catch (std::length_error const&) {
        return 1;
    }
}

int init_AC(double const* transform, double const* frequencies,
            std::unique_ptr<double[]>* rows, double* scales, std::int32_t N, std::int32_t n) {
    Index const width = std::max<Index>(N, 0);
    for (Index l = 0; l < n; ++l) {
        scales[l] = 1.0 / (N * frequencies[l]);
        try {
            rows[l].reset(new double[static_cast<std::size_t>(width)]);
        } catch (std::bad_alloc const&) {
            rows[l].reset();
            return 1;
        }
        double* row = rows[l].get();
        for (Index j = 0; j < width; ++j) row[j] = std::log(std::fabs(transform[l + j * n]));
    }
    return 0;
}

int Alpha_1(double const* transform, double const* frequencies, double* output,
            std::int32_t N, std::int32_t n, double lower, double upper, std::int32_t steps,
            double epsilon, std::int32_t flag) {
    try {
        Index const rows = std::max<Index>(n, 0);
        SearchTables const t = PrepareSearch(transform, frequencies, N, rows, epsilon);
        std::vector<double> shift(static_cast<std::size_t>(rows));
        auto criterion = [&](Index i, double g) {
            for (Index l = 0; l < rows; ++l) shift[l] = (g + 0.5) * t.lnScale[l];
            Window const window = Neighbourhood(i, t.m, N);
            return SteepestFallOff({t.logs.data(), window.first, t.stride},
                                   {t.offsets.data(), window.first - i + t.m, 2 * t.m + 1},
                                   window.Width(), shift.data(), rows);
        };
        HalvingSearch(output, N, lower, upper, steps, flag, false, 1.0, criterion);
        return 0;
    } catch (std::bad_alloc const&) {
        return 1;
    } catch (std::length_error const&) {
        return 1;
    }
}

int Alpha_2(double const* transform, double const* frequencies, double* output,
            std::int32_t N, std::int32_t n, double lower, double upper, std::int32_t steps,
            double epsilon, std::int32_t flag) {
    try {
        Index const rows = std::max<Index>(n, 0);
        SearchTables const t = PrepareSearch(transform, frequencies, N, rows, epsilon);
        auto criterion = [&](Index i, double g) {
            Window const window = Neighbourhood(i, t.m, N);
            return SteepestScaleSlope({t.logs.data(), window.first, t.stride},
                                      {t.offsets.data(), window.first - i + t.m, 2 * t.m + 1},
                                      window.Width(), g, t.lnScale.data(), rows);
        };
        HalvingSearch(output, N, lower, upper, steps, flag, true, -1.0, criterion);
        return 0;
    } catch (std::bad_alloc const&) {
        return 1;
    } catch (std::length_error const&) {
        return 1;
    }
}
