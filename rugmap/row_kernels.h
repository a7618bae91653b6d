// Row loops of the multi-radius engine (engine.h), each built for AVX-512,
// AVX2 and plain x86-64 and chosen when the library loads. Additions,
// minima, maxima and divisions round alike at any vector width (no
// contraction), so every build of a loop gives the same bits.
#ifndef RUGMAP_ROW_KERNELS_H
#define RUGMAP_ROW_KERNELS_H

#include "rugmap/measures.h"

#include <cstddef>

// The clones are chosen at load time through ifunc: GCC on x86-64 Linux.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define RUGMAP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define RUGMAP_CLONES
#endif

namespace rugmap_engine {

using Index = std::ptrdiff_t;

// How the values of a grain are brought together: the sums of the centred
// measures and of the split grains' quarters, or the running minimum
// ("min") and maximum ("max").
enum class Reduction { sum, min, max };

template <Reduction r>
inline double Reduce(double a, double b) {
    if constexpr (r == Reduction::sum) return a + b;
    else if constexpr (r == Reduction::min) return b < a ? b : a;
    else return b > a ? b : a;
}

// out[i] = prev[i] (+) a[i].
void ReduceOne(Reduction r, double* out, double const* prev, double const* a, Index count);
// out[i] = (prev[i] (+) a[i]) (+) b[i].
void ReduceTwo(Reduction r, double* out, double const* prev, double const* a, double const* b,
               Index count);
// A grain of radius k from the one of radius k - 1 and its ring, in this
// order: out[i] = prev (+) top (+) bottom (+) left (+) right.
void ReduceRing(Reduction r, double* out, double const* prev, double const* top,
                double const* bottom, double const* left, double const* right, Index count);

// out[i] = sums[i] / n.
void DivideRow(double* out, double const* sums, double n, Index count);

// "min" (r = min) and "max" (r = max) from the grain's reduction `ends` and
// its top-left value `corner`: the corner where it is at most floor (min)
// or NaN (max), else the reduction.
void RunningEndsRow(Reduction r, double* out, double const* ends, double const* corner,
                    double floor, Index count);

// Passes of "ecart", "iso" and "riso" over one grain value v[i] of each of
// `count` neighbouring pixels, against the pixel's grain mean mean[i]:
// acc[i] += |v - m|, (v - m)^2, 1 where |v - m| < tolerance (one for all,
// or one per pixel).
void AddDeviations(double* acc, double const* v, double const* mean, Index count);
void AddSquaredDeviations(double* acc, double const* v, double const* mean, Index count);
void CountClose(double* acc, double const* v, double const* mean, double tolerance,
                Index count);
void CountCloseEach(double* acc, double const* v, double const* mean, double const* tolerance,
                    Index count);

// Half means of the split grains: out[i] = (first[i] + second[i]) / n, the
// sum of two quarter blocks of a half, as the definition adds them.
void PairMeans(double* out, double const* first, double const* second, double n, Index count);

// A split-grain measure over pixels x0 ... x1-1 from its half means:
// up = ups[x], down = downs[x], left = across[x - side], right = across[x];
// a measure reads only the halves it uses. `measure` must be a split one.
void SplitMeasureRow(Measure measure, double* out, double const* ups, double const* downs,
                     double const* across, Index side, Index x0, Index x1);

}  // namespace rugmap_engine

#endif
