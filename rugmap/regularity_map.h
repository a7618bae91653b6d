// The regularity map: per-pixel exponents from grain measures at radii
// 0 ... nres, fitted on logarithmic scales. This is the reference
// definition, one measure call per radius over the whole image; any faster
// way of computing the map must give the same values.
#ifndef RUGMAP_REGULARITY_MAP_H
#define RUGMAP_REGULARITY_MAP_H

// Measure parameter (tolerance of "iso" and "riso", exponent of "pow" and
// "logpow") used by the map.
constexpr double RugmapParam = 2.0;

// Computes the regularity exponent of every pixel of an image.
//
// image      width x height doubles, row-major (pixel (y, x) at
//            y * width + x); every pixel may be read.
// refimage   nullptr for plain mode; otherwise a second image of the same
//            size and layout, for reference mode.
// width, height  image size, 0 or more (an empty image gives nothing to do).
// measure, refmeasure  measure numbers 0 ... 20 (see measures.h); the
//            reference measure is used in reference mode only. A number
//            outside 0 ... 20 measures nothing: its planes stay 0.
// nres       number of resolutions: radii k = 0 ... nres (a negative value
//            counts as 0).
// exponents  width * height doubles, row-major; every element is written.
//
// For each radius k, in increasing order, the measure of image is written
// into plane P_k (grains that do not fit inside the image leave 0.0 at their
// pixel), then in reference mode the reference measure of refimage into Q_k.
// With N = nres + 1 and sums over k = 0 ... nres in increasing order:
//   plain mode: x_k = ln(2k + 1), X = sum x_k / N, Vx = sum (x_k - X)^2 / N.
//     Where P_0 > 1e-10 and P_nres > 1e-10: Y = sum ln P_k / N,
//     exponent = (sum (x_k - X)(ln P_k - Y) / N) / Vx; elsewhere 0.
//     With nres = 0, Vx = 0 and every pixel with P_0 > 1e-10 gets NaN.
//   reference mode: where P_0 > 1e-10 and Q_0 > 1e-10: U = sum ln Q_k / N,
//     Y = sum ln P_k / N, Suu = sum (ln Q_k - U)^2,
//     Suy = sum (ln Q_k - U)(ln P_k - Y); exponent = (Suy/N) / (Suu/N) when
//     Suu/N > 1e-10, else 0. Elsewhere 0.
// The comparisons are strict and false for NaN, so a NaN measure at a tested
// radius gives 0; values in between radii enter the logarithms as they are
// (0 or below there gives NaN or an infinity).
//
// When no grain of radius nres fits in the image (2 * nres + 1 exceeds the
// smaller side) the planes of radius nres hold only zeros, which makes every
// exponent 0 in both modes; the map is then written as zeros without taking
// the planes, so an absurd nres costs nothing.
//
// Throws std::bad_alloc when the planes, (nres + 1) * width * height
// doubles (twice that in reference mode), cannot be had; nothing is written
// to exponents then. Uses and releases the grain window `win`.
void RegularityMap(double const* image, double const* refimage, int width, int height,
                   int measure, int refmeasure, int nres, double* exponents);

#endif
