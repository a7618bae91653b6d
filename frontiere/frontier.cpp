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

// The halving search shared by Alpha_1 and Alpha_2 for the positions
// first .. last-1. criterion(i, g) is the value at position i for exponent
// g; g steps down when it is negative (downWhenPositive false) or positive
// (true).
template <class Criterion>
void HalvingSearch(double* output, Index first, Index last, double lower, double upper,
                   std::int32_t steps, std::int32_t flag, bool downWhenPositive, double sign,
                   Criterion criterion) {
    for (Index i = first; i < last; ++i) {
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

// --- the searches, one position per lane ------------------------------------
//
// Where a window lies wholly inside the signal, kBlock neighbouring
// positions are searched at once, each lane carrying its own exponent g
// through its own steps. Every lane performs, in the same order, the
// operations of the one-position search: the same sums over the
// frequencies (a pair that does not count adds +0.0), the same slopes and
// the same comparisons, so the outputs are the same bits. Additions,
// multiplications, divisions and comparisons round alike at every vector
// width (no contraction), so the clones for each processor agree too.
//
// The regressor of a pair (w in Alpha_1, ln s_l in Alpha_2) does not depend
// on g, and neither does whether the pair counts as long as every
// log-modulus that is not -inf or NaN gives a counted value: then at a
// position where every pair counts, the sums of the regressor, of its
// square and the count are the same numbers at every step, summed once per
// offset beforehand in the same order.

// The clones are chosen at load time through ifunc: GCC on x86-64 Linux.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define SEARCH_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define SEARCH_CLONES
#endif

constexpr Index kBlock = 8;
typedef double Block __attribute__((vector_size(kBlock * sizeof(double))));
typedef std::int64_t BlockMask __attribute__((vector_size(kBlock * sizeof(double))));

enum class Criterion { fallOff, scaleSlope };

// The positions searched in blocks, first .. last-1: whole blocks of those
// whose windows lie inside [0, N-1], m .. N-1-m. None when m < 0 (empty
// windows everywhere).
struct Blocked {
    Index first;
    Index last;
};

Blocked BlockedPositions(std::int32_t N, Index m) {
    if (m < 0) return {0, 0};
    Index const inside = std::max<Index>(Index{N} - 2 * m, 0);
    return {m, m + inside / kBlock * kBlock};
}

// What the blocks share beyond the tables: for each offset o = -m .. m (at
// o + m), the sums of the regressor and of its square over all n
// frequencies, and for each position how many positions before it hold a
// log-modulus that does not count (-inf or NaN). Empty when some value of
// the search could fail to count for a finite log-modulus.
struct CompleteSums {
    std::vector<double> sy, syy;
    std::vector<Index> incompleteBefore;  // N+1 values
};

double Regressor(SearchTables const& t, Criterion c, Index l, Index o) {
    return c == Criterion::fallOff ? t.offsets[l * (2 * t.m + 1) + o + t.m] : t.lnScale[l];
}

// |g| stays within |lower| + |upper-lower| over a search; the pair values
// then stay finite for finite log-moduli when the term g brings in stays
// far from the sentinel.
CompleteSums PrepareCompleteSums(SearchTables const& t, Criterion c, std::int32_t N, Index n,
                                 double lower, double upper) {
    CompleteSums sums;
    if (t.m < 0 || n == 0) return sums;
    Index const span = 2 * t.m + 1;
    // Alpha_1 adds (g + 0.5) ln s_l, Alpha_2 adds g w.
    std::vector<double> const& factor = c == Criterion::fallOff ? t.lnScale : t.offsets;
    double largest = 0.0;
    for (double const f : factor) largest = std::max(largest, std::fabs(f));
    double const g = std::fabs(lower) + std::fabs(upper - lower) + 0.5;
    if (!(g * largest < 1e60)) return sums;  // also NaN and infinite factors

    sums.sy.assign(static_cast<std::size_t>(span), 0.0);
    sums.syy.assign(static_cast<std::size_t>(span), 0.0);
    for (Index o = -t.m; o <= t.m; ++o) {
        for (Index l = 0; l < n; ++l) {
            double const y = Regressor(t, c, l, o);
            sums.sy[o + t.m] += y;
            sums.syy[o + t.m] += y * y;
        }
    }
    std::vector<char> incomplete(static_cast<std::size_t>(N), 0);
    for (Index l = 0; l < n; ++l)
        for (Index j = 0; j < N; ++j) incomplete[j] |= !(t.logs[l * t.stride + j] > kNoFallOff);
    sums.incompleteBefore.assign(static_cast<std::size_t>(N) + 1, 0);
    for (Index j = 0; j < N; ++j)
        sums.incompleteBefore[j + 1] = sums.incompleteBefore[j] + incomplete[j];
    return sums;
}

inline __attribute__((always_inline)) void AddCounted(Block& sum, BlockMask const& counted,
                                                      Block const& value) {
    sum += reinterpret_cast<Block>(counted & reinterpret_cast<BlockMask>(value));
}

// The search of the positions i0 .. i0+kBlock-1 with criterion c. In
// Alpha_1 the position itself is left out of its window: there every w is
// 0 (or NaN), so its fit is 0/0 whatever the coefficients and never
// changes the maximum.
template <Criterion c>
inline __attribute__((always_inline)) void SearchBlockBody(
    SearchTables const& t, CompleteSums const& complete, Index n, Index i0, double lower,
    double upper, std::int32_t steps, std::int32_t flag, double* output) {
    Block const none = Block{} + kNoFallOff;
    Block const one = Block{} + 1.0;
    Index const span = 2 * t.m + 1;
    bool const constantSums = !complete.incompleteBefore.empty();
    Block g = Block{} + lower;
    double half = 0.5 * (upper - lower);
    for (std::int32_t step = 0; step < steps; ++step) {
        // Alpha_1: x = L - (g + 0.5) ln s_l; Alpha_2: x = L + g w.
        Block const factor = c == Criterion::fallOff ? g + 0.5 : g;
        Block best = none;
        for (Index o = -t.m; o <= t.m; ++o) {
            if (c == Criterion::fallOff && o == 0) continue;
            double const* const logs = t.logs.data() + i0 + o;
            double const* const offsets = t.offsets.data() + o + t.m;
            Block sx = {}, sy = {}, sxy = {}, syy = {}, k = {};
            if (constantSums && complete.incompleteBefore[i0 + o + kBlock] ==
                                    complete.incompleteBefore[i0 + o]) {
                for (Index l = 0; l < n; ++l) {
                    Block L;
                    std::memcpy(&L, logs + l * t.stride, sizeof L);
                    double const y = c == Criterion::fallOff ? offsets[l * span] : t.lnScale[l];
                    Block const x = c == Criterion::fallOff ? L - factor * t.lnScale[l]
                                                             : L + factor * offsets[l * span];
                    sx += x;
                    sxy += x * y;
                }
                sy += complete.sy[o + t.m];
                syy += complete.syy[o + t.m];
                k += static_cast<double>(n);
            } else {
                for (Index l = 0; l < n; ++l) {
                    Block L;
                    std::memcpy(&L, logs + l * t.stride, sizeof L);
                    double const y = c == Criterion::fallOff ? offsets[l * span] : t.lnScale[l];
                    Block const x = c == Criterion::fallOff ? L - factor * t.lnScale[l]
                                                             : L + factor * offsets[l * span];
                    BlockMask const counted = x > none;
                    AddCounted(sx, counted, x);
                    AddCounted(sy, counted, Block{} + y);
                    AddCounted(sxy, counted, x * y);
                    AddCounted(syy, counted, Block{} + y * y);
                    AddCounted(k, counted, one);
                }
            }
            Block const mx = sx / k, my = sy / k, mxy = sxy / k, myy = syy / k;
            Block const slope = (mxy - mx * my) / (myy - my * my);
            Block const value = c == Criterion::fallOff ? -slope : slope - 0.5;
            best = value > best ? value : best;  // NaN never wins
        }
        Block const F = flag != 0 ? best + g : best;
        if (c == Criterion::fallOff)
            g = F < 0.0 ? g - half : g;
        else
            g = F > 0.0 ? g - half : g;
        half = 0.5 * half;
        g = g + half;
    }
    Block const read = c == Criterion::fallOff ? g : -g;
    std::memcpy(output + i0, &read, sizeof read);
}

SEARCH_CLONES
void FallOffBlock(SearchTables const& t, CompleteSums const& complete, Index n, Index i0,
                  double lower, double upper, std::int32_t steps, std::int32_t flag,
                  double* output) {
    SearchBlockBody<Criterion::fallOff>(t, complete, n, i0, lower, upper, steps, flag, output);
}

SEARCH_CLONES
void ScaleSlopeBlock(SearchTables const& t, CompleteSums const& complete, Index n, Index i0,
                     double lower, double upper, std::int32_t steps, std::int32_t flag,
                     double* output) {
    SearchBlockBody<Criterion::scaleSlope>(t, complete, n, i0, lower, upper, steps, flag,
                                           output);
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
        Blocked const blocked = BlockedPositions(N, t.m);
        CompleteSums const complete =
            PrepareCompleteSums(t, Criterion::fallOff, N, rows, lower, upper);
        for (Index i0 = blocked.first; i0 < blocked.last; i0 += kBlock)
            FallOffBlock(t, complete, rows, i0, lower, upper, steps, flag, output);
        HalvingSearch(output, 0, std::min<Index>(blocked.first, N), lower, upper, steps, flag,
                      false, 1.0, criterion);
        HalvingSearch(output, blocked.last, N, lower, upper, steps, flag, false, 1.0,
                      criterion);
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
        Blocked const blocked = BlockedPositions(N, t.m);
        CompleteSums const complete =
            PrepareCompleteSums(t, Criterion::scaleSlope, N, rows, lower, upper);
        for (Index i0 = blocked.first; i0 < blocked.last; i0 += kBlock)
            ScaleSlopeBlock(t, complete, rows, i0, lower, upper, steps, flag, output);
        HalvingSearch(output, 0, std::min<Index>(blocked.first, N), lower, upper, steps, flag,
                      true, -1.0, criterion);
        HalvingSearch(output, blocked.last, N, lower, upper, steps, flag, true, -1.0,
                      criterion);
        return 0;
    } catch (std::bad_alloc const&) {
        return 1;
    } catch (std::length_error const&) {
        return 1;
    }
}
