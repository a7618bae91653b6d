#include "frontiere/frontier.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Positions, distances and table sizes: 64 bits, so that a +- m and
// n * width never overflow whatever the 32-bit inputs are.
using Index = std::int64_t;

constexpr Index kInt32Max = 2147483647;

// floor(N*epsilon); NaN and negative values give -1 (empty neighbourhoods),
// values past the 32-bit range are clamped, which cannot change a window
// clipped to [0, N-1] around a 32-bit position.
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

// Running sums of a least-squares fit of x against y, accumulated in the
// order the pairs come so that every caller gets the same bits.
struct Fit {
    double sx = 0.0, sy = 0.0, sxy = 0.0, syy = 0.0;
    Index k = 0;

    void Add(double x, double y) {
        sx += x;
        sy += y;
        sxy += x * y;
        syy += y * y;
        ++k;
    }
    double Slope() const {
        double const count = static_cast<double>(k);
        double const mx = sx / count, my = sy / count;
        double const mxy = sxy / count, myy = syy / count;
        return (mxy - mx * my) / (myy - my * my);
    }
};

std::vector<double> LogScales(double const* frequencies, std::int32_t N, Index n) {
    std::vector<double> lnScale(static_cast<std::size_t>(n));
    for (Index l = 0; l < n; ++l) lnScale[l] = std::log(1.0 / (N * frequencies[l]));
    return lnScale;
}

// ln|c(l, j)| for the columns first .. first+width-1, column-major.
std::vector<double> LogModuli(double const* transform, Index n, Index first, Index width) {
    std::vector<double> logs(static_cast<std::size_t>(n * width));
    for (Index at = 0; at < n * width; ++at)
        logs[at] = std::log(std::fabs(transform[first * n + at]));
    return logs;
}

// ln(d/(s_l N) + 1) for d = d0 .. d1, one row of n values per distance.
std::vector<double> DistanceLogs(double const* frequencies, std::int32_t N, Index n, Index d0,
                                 Index d1) {
    Index const count = d1 >= d0 ? d1 - d0 + 1 : 0;
    std::vector<double> scaled(static_cast<std::size_t>(n));
    for (Index l = 0; l < n; ++l) {
        double const scale = 1.0 / (N * frequencies[l]);
        scaled[l] = scale * N;
    }
    std::vector<double> table(static_cast<std::size_t>(count * n));
    for (Index d = d0; d <= d1; ++d) {
        double* row = table.data() + (d - d0) * n;
        for (Index l = 0; l < n; ++l) row[l] = std::log(static_cast<double>(d) / scaled[l] + 1.0);
    }
    return table;
}

// Largest negated slope of v = L - shift against w = distance row over the
// window around a; kNoFallOff when no position has a counted pair.
// logs points at the window's first column.
double SteepestFallOff(double const* logs, Window window, Index a, double const* shift,
                       double const* distance, Index d0, Index n) {
    double best = kNoFallOff;
    for (Index j = window.first; j <= window.last; ++j, logs += n) {
        double const* w = distance + ((j < a ? a - j : j - a) - d0) * n;
        Fit fit;
        for (Index l = 0; l < n; ++l) {
            double const v = logs[l] - shift[l];
            if (v > kNoFallOff) fit.Add(v, w[l]);
        }
        if (fit.k > 0) {
            double const phi = -fit.Slope();
            if (phi > best) best = phi;  // NaN never wins
        }
    }
    return best;
}

// Largest slope, less 0.5, of B = L + g w against ln(s_l) over the window
// around a; kNoFallOff when no position has a counted pair.
double SteepestScaleSlope(double const* logs, Window window, Index a, double g,
                          double const* lnScale, double const* distance, Index n) {
    double best = kNoFallOff;
    for (Index j = window.first; j <= window.last; ++j, logs += n) {
        double const* w = distance + (j < a ? a - j : j - a) * n;
        Fit fit;
        for (Index l = 0; l < n; ++l) {
            double const B = logs[l] + g * w[l];
            if (B > kNoFallOff) fit.Add(B, lnScale[l]);
        }
        if (fit.k > 0) {
            double const psi = fit.Slope() - 0.5;
            if (psi > best) best = psi;
        }
    }
    return best;
}

struct SearchTables {
    Index m;
    std::vector<double> lnScale;
    std::vector<double> logs;      // all N columns
    std::vector<double> distance;  // d = 0 .. min(m, N-1)
};

SearchTables PrepareSearch(double const* transform, double const* frequencies, std::int32_t N,
                           Index n, double epsilon) {
    Index const m = std::min<Index>(HalfWidth(N, epsilon), std::max<Index>(Index{N} - 1, 0));
    return {m, LogScales(frequencies, N, n), LogModuli(transform, n, 0, std::max<Index>(N, 0)),
            DistanceLogs(frequencies, N, n, 0, m)};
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
        Index d0 = 0, d1 = -1;
        if (width > 0) {
            if (a < window.first) {
                d0 = window.first - a;
                d1 = window.last - a;
            } else if (a > window.last) {
                d0 = a - window.last;
                d1 = a - window.first;
            } else {
                d1 = std::max<Index>(a - window.first, window.last - a);
            }
        }
        // Only the neighbourhood's columns are ever looked at.
        std::vector<double> const logs = LogModuli(transform, rows, window.first, width);
        std::vector<double> const distance = DistanceLogs(frequencies, N, rows, d0, d1);
        std::vector<double> const lnScale = LogScales(frequencies, N, rows);
        std::vector<double> shift(static_cast<std::size_t>(rows));

        double const step = (upper - lower) / G;
        double h = lower;  // repeated addition, not lower + i*step
        for (std::int32_t i = 0; i < G; ++i) {
            for (Index l = 0; l < rows; ++l) shift[l] = (h + 0.5) * lnScale[l];
            output[i] = SteepestFallOff(logs.data(), window, a, shift.data(), distance.data(),
                                        d0, rows);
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
            return SteepestFallOff(t.logs.data() + window.first * rows, window, i, shift.data(),
                                   t.distance.data(), 0, rows);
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
            return SteepestScaleSlope(t.logs.data() + window.first * rows, window, i, g,
                                      t.lnScale.data(), t.distance.data(), rows);
        };
        HalvingSearch(output, N, lower, upper, steps, flag, true, -1.0, criterion);
        return 0;
    } catch (std::bad_alloc const&) {
        return 1;
    } catch (std::length_error const&) {
        return 1;
    }
}
