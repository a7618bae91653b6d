// Frontier estimator and pointwise exponent searches over a continuous
// wavelet transform of a one-dimensional signal.
//
// Conventions shared by every function below
//
//   transform    n rows (one per analysing frequency) by N columns (one per
//                position), column-major: the coefficient of frequency l at
//                position j (both from 0) is transform[l + j*n]. Only its
//                modulus is used; its log-modulus is L(l, j) = ln|c(l, j)|.
//   frequencies  n values, frequencies[l] belongs to row l. The scale of row
//                l is s_l = 1/(N*f_l).
//   half-width   m = floor(N*epsilon). The neighbourhood of a position a is
//                the positions j = max(a-m, 0) .. min(a+m, N-1), in
//                increasing order, with d = |j - a|. It is empty when the
//                bounds cross: negative or NaN epsilon, or a window lying
//                wholly outside the signal. m beyond the 32-bit range is
//                clamped to it: a neighbourhood is then empty or inside
//                [0, N-1], never undefined.
//   sentinel     kNoFallOff (-1e64) stands for "no value": it starts every
//                running maximum, and a pair whose value is at or below it
//                (a zero coefficient gives -inf) or NaN does not count.
//   fits         over the k counted pairs (x, y) of one position, with
//                means over k, slope = (mean(xy) - mean(x)mean(y)) /
//                (mean(yy) - mean(y)^2). A NaN slope (degenerate fit, e.g.
//                all regressors equal) leaves the running maximum as it is;
//                an infinite one is compared like any other value. A
//                position with no counted pair contributes nothing.
//   result       0 on success; 1 when working memory could not be taken, in
//                which case nothing was written and nothing is leaked.
//
// Zero or negative frequencies, zero coefficients and degenerate fits are not
// errors: they only make pairs or positions drop out.
#ifndef FRONTIERE_FRONTIER_H
#define FRONTIERE_FRONTIER_H

#include <cstdint>
#include <memory>

// Marks the absence of a fall-off: a grid value or criterion for which
// nothing counted.
constexpr double kNoFallOff = -1e64;

// Frontiere: steepest fall-off of the normalised transform around position a,
// for each exponent h of the grid lower, lower+step, ... (G values,
// step = (upper-lower)/G, h advanced by repeated addition).
//
// For each h and each position j of the neighbourhood of a, the pairs over
// the frequencies l are
//     v = L(l, j) - (h + 0.5) ln(s_l),   w = ln(d/(s_l N) + 1),
// counted when v > kNoFallOff, and the fall-off of j is the negated slope of
// v against w. output[i] is the largest fall-off over the neighbourhood for
// the i-th h, or kNoFallOff when none exists.
//
//   transform    read: columns of the neighbourhood only, n values each
//   frequencies  read: n values
//   output       written: G values (nothing when G <= 0)
//   N, n         positions and frequencies; values <= 0 mean none
//   a            index of the position of interest; may lie outside [0, N)
//   lower, upper first grid value, end of the grid (not reached)
//   G            number of grid values
//   epsilon      half-width of the neighbourhood as a fraction of N
int Frontiere(double const* transform, double const* frequencies, double* output,
              std::int32_t N, std::int32_t n, std::int32_t a, double lower,
              double upper, std::int32_t G, double epsilon);

// init_AC: the preparation shared by the searches. For each frequency l,
// scales[l] = 1/(N f_l) and rows[l] receives a new row of N values holding
// L(l, 0 .. N-1).
//
//   transform    read: all n*N values
//   frequencies  read: n values
//   rows         written: n entries; the caller owns the rows placed there
//   scales       written: n values
// Returns 1 as soon as a row cannot be taken: earlier entries stay filled,
// the failed entry is null, later ones are untouched. Returns 0 otherwise,
// also for n <= 0, when nothing is written.
int init_AC(double const* transform, double const* frequencies,
            std::unique_ptr<double[]>* rows, double* scales, std::int32_t N,
            std::int32_t n);

// Alpha_1: for every position i, a halving search for the exponent g at which
// the fall-off maximum of Frontiere centred on i (a = i, h = g), plus g when
// flag != 0, changes sign.
//
// Search: g = lower, half = (upper-lower)/2; `steps` times: evaluate the
// criterion F at g; if F < 0, g -= half; then half /= 2 and g += half. So each
// step moves g by a quarter, an eighth, ... of (upper-lower), down when the
// criterion is negative (as it is, kNoFallOff, for an empty or degenerate
// neighbourhood), up otherwise. output[i] = g; lower when steps <= 0.
//
//   transform    read: all n*N values
//   frequencies  read: n values
//   output       written: N values
//   N, n         positions and frequencies; values <= 0 mean none
//   lower, upper start of the search; (upper-lower)/2 is the first half-step
//   steps        number of halving steps per position
//   epsilon      half-width of the neighbourhood as a fraction of N
//   flag         non-zero: g is added to the criterion
int Alpha_1(double const* transform, double const* frequencies, double* output,
            std::int32_t N, std::int32_t n, double lower, double upper,
            std::int32_t steps, double epsilon, std::int32_t flag);

// Alpha_2: the same search as Alpha_1 on a companion criterion. The pairs of
// position j in the neighbourhood of i are
//     B = L(l, j) + g ln(d/(N s_l) + 1),   D = ln(s_l),
// counted when B > kNoFallOff, and the value of j is the slope of B against
// D, less 0.5 (not negated). F is the largest value over the neighbourhood
// (plus g when flag != 0). g moves down when F > 0 and up otherwise (so an
// empty neighbourhood drives it up), and output[i] = -g; -lower when
// steps <= 0. Parameters and the elements read and written are those of
// Alpha_1.
int Alpha_2(double const* transform, double const* frequencies, double* output,
            std::int32_t N, std::int32_t n, double lower, double upper,
            std::int32_t steps, double epsilon, std::int32_t flag);

#endif
