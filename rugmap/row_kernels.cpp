/*
 * Row loops for the multi-radius engine. Each runs over contiguous pixels with no dependence
 * between elements, so every target clone can vectorise it. The reduction loops fold one input,
 * two inputs or a ring into a previous row. DivideRow and PairMeans turn sums into means, and
 * RunningEndsRow finishes min and max. The deviation and counting loops add into an accumulator,
 * one call per grain value. SplitMeasureRow finishes the split-grain measures from their half
 * means. The switch on the reduction or measure sits outside each loop, so a loop body never
 * branches on it.
 */
#include "rugmap/row_kernels.h"

#include <cmath>
#include <cstdint>

namespace rugmap_engine {

RUGMAP_CLONES
void ReduceOne(Reduction r, double* out, double const* prev, double const* a, Index count) {
    switch (r) {
    case Reduction::sum:
        for (Index i = 0; i < count; ++i) out[i] = Reduce<Reduction::sum>(prev[i], a[i]);
        break;
    case Reduction::min:
        for (Index i = 0; i < count; ++i) out[i] = Reduce<Reduction::min>(prev[i], a[i]);
        break;
    case Reduction::max:
        for (Index i = 0; i < count; ++i) out[i] = Reduce<Reduction::max>(prev[i], a[i]);
        break;
    }
}

namespace {

template <Reduction r>
inline __attribute__((always_inline)) void ReduceTwoBody(double* out, double const* prev,
                                                          double const* a, double const* b,
                                                          Index count) {
    // The inputs are combined in a fixed order, prev with a and then with b. Sums round
    // differently in another order, so changing the order would change the bits.
    for (Index i = 0; i < count; ++i) out[i] = Reduce<r>(Reduce<r>(prev[i], a[i]), b[i]);
}

template <Reduction r>
inline __attribute__((always_inline)) void ReduceRingBody(double* out, double const* prev,
                                                           double const* top,
                                                           double const* bottom,
                                                           double const* left,
                                                           double const* right, Index count) {
    // The ring uses the same fixed nesting: prev, then top, bottom, left and right.
    for (Index i = 0; i < count; ++i)
        out[i] = Reduce<r>(Reduce<r>(Reduce<r>(Reduce<r>(prev[i], top[i]), bottom[i]), left[i]),
                           right[i]);
}

// Without short-circuits, so that loops using it vectorise.
inline int OneSign(double a, double b) {
    // Gives 1 when both values are positive or both negative. So 2 and 3 give 1, 2 and -1 give 0,
    // and a 0 or NaN gives 0 because every comparison with it is false.
    return (int{a > 0.0} & int{b > 0.0}) | (int{a < 0.0} & int{b < 0.0});
}

// "frontmax" (larger) and "frontmin": of a/b and b/a, with a and b of one
// sign and neither 0 nor NaN, the quotient of the larger magnitude by the
// smaller is at least 1 and the other at most 1, both rounded, so one
// division gives the pair's larger (or smaller) quotient exactly. Pixels
// with other halves (rare) take both divisions, as the definition does.
template <bool larger>
inline __attribute__((always_inline)) void FrontierRatiosBody(double* out, double const* ups,
                                                               double const* downs,
                                                               double const* across, Index side,
                                                               Index x0, Index x1) {
    // odd is set without branching for every pixel whose halves are not pairwise of one sign, so
    // the first loop stays a straight vector loop.
    std::int64_t odd = 0;
    for (Index x = x0; x < x1; ++x) {
        double const up = ups[x], down = downs[x], left = across[x - side], right = across[x];
        bool const upBig = std::fabs(up) >= std::fabs(down);
        bool const leftBig = std::fabs(left) >= std::fabs(right);
        // With up = 4 and down = 2, upBig holds: frontmax takes 4 / 2 = 2 and frontmin takes 2 / 4
        // = 0.5.
        double const upOrDown = upBig ? up : down, downOrUp = upBig ? down : up;
        double const leftOrRight = leftBig ? left : right, rightOrLeft = leftBig ? right : left;
        if constexpr (larger)
            out[x] = MesLarger(upOrDown / downOrUp, leftOrRight / rightOrLeft);
        else
            out[x] = MesSmaller(downOrUp / upOrDown, rightOrLeft / leftOrRight);
        odd |= 1 - (OneSign(up, down) & OneSign(left, right));
    }
    // Every pixel had nonzero halves of one sign, so the quick results stand.
    if (odd == 0) return;
    for (Index x = x0; x < x1; ++x) {
        double const up = ups[x], down = downs[x], left = across[x - side], right = across[x];
        // Only the pixels flagged in the first pass are rewritten, using the full definition.
        if (OneSign(up, down) & OneSign(left, right)) continue;
        out[x] = larger ? MesFrontMax(up, down, left, right) : MesFrontMin(up, down, left, right);
    }
}

}  // namespace

RUGMAP_CLONES
void ReduceTwo(Reduction r, double* out, double const* prev, double const* a, double const* b,
               Index count) {
    switch (r) {
    case Reduction::sum: ReduceTwoBody<Reduction::sum>(out, prev, a, b, count); break;
    case Reduction::min: ReduceTwoBody<Reduction::min>(out, prev, a, b, count); break;
    case Reduction::max: ReduceTwoBody<Reduction::max>(out, prev, a, b, count); break;
    }
}

RUGMAP_CLONES
void ReduceRing(Reduction r, double* out, double const* prev, double const* top,
                double const* bottom, double const* left, double const* right, Index count) {
    switch (r) {
    case Reduction::sum:
        ReduceRingBody<Reduction::sum>(out, prev, top, bottom, left, right, count);
        break;
    case Reduction::min:
        ReduceRingBody<Reduction::min>(out, prev, top, bottom, left, right, count);
        break;
    case Reduction::max:
        ReduceRingBody<Reduction::max>(out, prev, top, bottom, left, right, count);
        break;
    }
}

RUGMAP_CLONES
void DivideRow(double* out, double const* sums, double n, Index count) {
    // A true division for each element, not a product by 1 / n, which can round differently.
    for (Index i = 0; i < count; ++i) out[i] = sums[i] / n;
}

RUGMAP_CLONES
void RunningEndsRow(Reduction r, double* out, double const* ends, double const* corner,
                    double floor, Index count) {
    if (r == Reduction::min) {
        // A corner above the floor keeps the reduction. A corner at or below the floor, or a NaN
        // corner (the comparison is false), becomes the result itself.
        for (Index i = 0; i < count; ++i) out[i] = corner[i] > floor ? ends[i] : corner[i];
        return;
    }
    // c != c: NaN, in a form every vector width compares.
    for (Index i = 0; i < count; ++i) out[i] = corner[i] != corner[i] ? corner[i] : ends[i];
}

RUGMAP_CLONES
void AddDeviations(double* acc, double const* v, double const* mean, Index count) {
    // acc is only added to: it carries the running total across the calls for each grain value,
    // starting from whatever it held before the first call.
    for (Index i = 0; i < count; ++i) acc[i] += std::fabs(v[i] - mean[i]);
}

RUGMAP_CLONES
void AddSquaredDeviations(double* acc, double const* v, double const* mean, Index count) {
    for (Index i = 0; i < count; ++i) {
        double const d = v[i] - mean[i];
        acc[i] += d * d;
    }
}

RUGMAP_CLONES
void CountClose(double* acc, double const* v, double const* mean, double tolerance,
                Index count) {
    for (Index i = 0; i < count; ++i)
        acc[i] += std::fabs(v[i] - mean[i]) < tolerance ? 1.0 : 0.0;
}

RUGMAP_CLONES
void CountCloseEach(double* acc, double const* v, double const* mean, double const* tolerance,
                    Index count) {
    for (Index i = 0; i < count; ++i)
        acc[i] += std::fabs(v[i] - mean[i]) < tolerance[i] ? 1.0 : 0.0;
}

RUGMAP_CLONES
void PairMeans(double* out, double const* first, double const* second, double n, Index count) {
    for (Index i = 0; i < count; ++i) out[i] = (first[i] + second[i]) / n;
}

RUGMAP_CLONES
void SplitMeasureRow(Measure measure, double* out, double const* ups, double const* downs,
                     double const* across, Index side, Index x0, Index x1) {
    switch (measure) {
    case Measure::frontmax: FrontierRatiosBody<true>(out, ups, downs, across, side, x0, x1); break;
    case Measure::frontmin: FrontierRatiosBody<false>(out, ups, downs, across, side, x0, x1); break;
    // diffh compares the left and right halves and diffv the upper and lower ones, both through
    // MesNormDiff.
    case Measure::diffh:
        for (Index x = x0; x < x1; ++x) out[x] = MesNormDiff(across[x - side], across[x]);
        break;
    case Measure::diffv:
        for (Index x = x0; x < x1; ++x) out[x] = MesNormDiff(ups[x], downs[x]);
        break;
    case Measure::diffmin:
        for (Index x = x0; x < x1; ++x)
            out[x] = MesNormDiffMin(ups[x], downs[x], across[x - side], across[x]);
        break;
    case Measure::diffmax:
        for (Index x = x0; x < x1; ++x)
            out[x] = MesNormDiffMax(ups[x], downs[x], across[x - side], across[x]);
        break;
    case Measure::sum: case Measure::var: case Measure::ecart: case Measure::min:
    case Measure::max: case Measure::iso: case Measure::riso: case Measure::asym:
    case Measure::aplat: case Measure::contrast: case Measure::lognorm:
    case Measure::varlog: case Measure::rho: case Measure::pow: case Measure::logpow:
        // These measures leave out untouched.
        break;  // centred grains: not measured here
    }
}

}  // namespace rugmap_engine
