/*
 * Computes each pixel's exponent as a least-squares slope over radii 0 … nres: ln P against the
 * log of the grain side (plain fit) or against ln Q of a reference measure (reference fit), kept
 * as running sums. LogSides builds the plain fit's centred weights once. Each row takes
 * AddPlainRadius or AddReferenceRadius at k = 0 first, which starts the sums, then at each later
 * radius. FinishPlainRow or FinishReferenceRow then turns the sums into exponents. FitSums keeps a
 * tile's sums in one block, and the exponents overwrite P_0.
 */
#include "rugmap/radius_fit.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace rugmap_engine {

namespace {

// P_0, Q_0 or P_nres at or below this gives exponent 0; the reference fit also needs a log-spread
// per radius above it.
constexpr double fitFloor = 1e-10;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// sum += a (ln P_k - ln P_0).
RUGMAP_CLONES
void AddWeighted(double* sum, double const* logs, double const* firstLog, double a,
                 Index count) {
    for (Index i = 0; i < count; ++i) sum[i] += a * (logs[i] - firstLog[i]);
}

// s - s is 0 exactly for finite s, so a sum that is not finite gives NaN.
RUGMAP_CLONES
void PlainExponents(double* out, double const* first, double const* last, double const* sum,
                    double radii, double variance, Index count) {
    for (Index i = 0; i < count; ++i) {
        // The a_k sum to zero, so subtracting ln P_0 leaves the covariance unchanged; slope =
        // (sum/radii)/Vx. For P_k = 2k+1 the sum is radii·Vx, giving exactly 1.
        double const e = sum[i] - sum[i] == 0.0 ? (sum[i] / radii) / variance : notANumber;
        out[i] = first[i] > fitFloor && last[i] > fitFloor ? e : 0.0;
    }
}

}  // namespace

SideWeights LogSides(int nres, LogRowFunction logRow) {
    std::size_t const radii = static_cast<std::size_t>(nres) + 1;
    double const count = static_cast<double>(radii);
    std::vector<double> sides(radii), logSide(radii);
    // Grain sides 2k+1: for nres = 2, sides 1, 3, 5.
    for (std::size_t k = 0; k < radii; ++k) sides[k] = static_cast<double>(2 * k + 1);
    logRow(sides.data(), logSide.data(), static_cast<Index>(radii));
    double sumSide = 0.0;
    for (std::size_t k = 0; k < radii; ++k) sumSide += logSide[k];
    double const meanSide = sumSide / count;
    double spread = 0.0;
    for (std::size_t k = 0; k < radii; ++k)
        spread += (logSide[k] - meanSide) * (logSide[k] - meanSide);
    SideWeights weights;
    weights.variance = spread / count;
    weights.centred.resize(radii);
    for (std::size_t k = 0; k < radii; ++k) weights.centred[k] = logSide[k] - meanSide;
    return weights;
}

void FitSums::Resize(bool reference, Index rows, Index columns) {
    columns_ = columns;
    plane_ = rows * columns;
    // Three or eight arrays, each rows·columns doubles.
    block_.resize(static_cast<std::size_t>(plane_ * Arrays(reference)));
}

PlainFitRow FitSums::Plain(Index row) {
    return PlainFitRow{Array(0, row), Array(1, row), Array(2, row)};
}

ReferenceFitRow FitSums::Reference(Index row) {
    return ReferenceFitRow{Array(0, row), Array(1, row), Array(2, row), Array(3, row),
                           Array(4, row), Array(5, row), Array(6, row), Array(7, row)};
}

void AddPlainRadius(PlainFitRow const& row, int k, double const* p, double const* logs,
                    double a, Index x0, Index x1) {
    // Later radii read firstLog, which only the k = 0 pass sets.
    if (k > 0) {
        AddWeighted(row.weighted + x0, logs + x0, row.firstLog + x0, a, x1 - x0);
        return;
    }
    for (Index x = x0; x < x1; ++x) {
        row.first[x] = p[x];
        row.firstLog[x] = logs[x];
        row.weighted[x] = a * (logs[x] - logs[x]);  // 0, or NaN for a non-finite logarithm
    }
}

void FinishPlainRow(PlainFitRow const& row, double const* last, double radii,
                    double variance, double* out, Index x0, Index x1) {
    PlainExponents(out + x0, row.first + x0, last + x0, row.weighted + x0, radii, variance,
                   x1 - x0);
}

void AddReferenceRadius(ReferenceFitRow const& row, int k, double const* p, double const* q,
                        double const* logs, double const* refLogs, Index x0, Index x1) {
    for (Index x = x0; x < x1; ++x) {
        if (k == 0) {
            row.firstP[x] = p[x];
            row.firstQ[x] = q[x];
            row.logP0[x] = logs[x];
            row.logQ0[x] = refLogs[x];
            // At k = 0, u and w are 0 for finite logarithms, so the sums begin at the first
            // radius.
            row.sumU[x] = row.sumW[x] = row.sumUU[x] = row.sumUW[x] = 0.0;
        }
        double const u = refLogs[x] - row.logQ0[x];
        double const w = logs[x] - row.logP0[x];
        row.sumU[x] += u;
        row.sumW[x] += w;
        row.sumUU[x] += u * u;
        row.sumUW[x] += u * w;
    }
}

void FinishReferenceRow(ReferenceFitRow const& row, double radii, double* out, Index x0,
                        Index x1) {
    for (Index x = x0; x < x1; ++x) {
        double e = 0.0;
        if (row.firstP[x] > fitFloor && row.firstQ[x] > fitFloor && std::isfinite(row.sumU[x])) {
            double const meanU = row.sumU[x] / radii;
            // radii times the variance of u; the slope is cov(u, w) / var(u).
            double const spread = row.sumUU[x] - row.sumU[x] * meanU;
            if (spread / radii > fitFloor)
                e = std::isfinite(row.sumW[x])
                        ? ((row.sumUW[x] - meanU * row.sumW[x]) / radii) / (spread / radii)
                        : notANumber;
        }
        // Stays 0 when a first value is at most 1e-10, sumU is not finite, or u barely varies.
        out[x] = e;
    }
}

}  // namespace rugmap_engine
