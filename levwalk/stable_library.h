// Stable-law estimation library of the levwalk plug-in.
//
// Sample utilities, complex values with the empirical characteristic
// function, and the tail-index and spectral-measure estimators. The levwalk
// gateway does not call them; C++ callers use them directly.
//
// Conventions
// - Plain functions over caller-owned arrays. Nothing is allocated, no state
//   is kept, no argument is checked and no error is reported.
// - Positions are counted from 0. Every position a routine reads (listed with
//   each routine) must lie inside the caller's array.
// - Sums are accumulated in array order starting from 0.0, so results are
//   reproducible to the bit.
// - Degenerate input (empty ranges, zero spreads, NaN) yields whatever IEEE
//   arithmetic gives: infinities or NaN, never a message.
#ifndef LEVWALK_STABLE_LIBRARY_H
#define LEVWALK_STABLE_LIBRARY_H

#include <cstdint>

// --- sample utilities ---------------------------------------------------------

// Mean of x[0] ... x[n-1].
// Reads: x[0] ... x[n-1].
// n = 0 gives NaN (0/0); n < 0 gives -0.0 (nothing is added).
double stable_E(double const* x, std::int32_t n);

// Mean of block j (counted from 1) of length m: positions (j-1)*m ... j*m-1.
// Reads: x[(j-1)*m] ... x[j*m-1].
// m <= 0 adds nothing, so m = 0 gives NaN and m < 0 gives -0.0.
double stable_aggre(double const* x, std::int32_t m, std::int32_t j);

// Sorts x[0] ... x[n-1] ascending in place by straight insertion. Stable:
// equal elements keep their order. A NaN key stays where it is and no key
// moves past a NaN, since every comparison with NaN is false.
// Reads and writes: x[0] ... x[n-1]; n <= 1 touches nothing.
// Note the count comes before the array.
void stable_sort(std::int32_t n, double* x);

// Element of x[0] ... x[n-1] nearest to v: writes the smallest |x[i] - v| to
// *d and its position to *k. Ties go to the earliest position; a NaN distance
// is never taken. The search starts from x[0]: if x[0] is NaN, so is *d, and
// no later element replaces it (*k stays 0).
// Reads: x[0] always, even when n <= 0 (the result is then k = 0 and
// d = |x[0] - v|), and x[0] ... x[n-1].
void stable_root(double const* x, std::int32_t n, double v, double* d,
                 std::int32_t* k);

// Bilinear interpolation at (x0, y0) of the grid z[i][j] = value at
// (xs[i], ys[j]), with xs and ys ascending. Writes to *out.
// Every cell with xs[i] <= x0 <= xs[i+1] and ys[j] <= y0 <= ys[j+1] is
// evaluated in turn, so on a shared edge or corner the last one wins (largest
// i, then largest j). If no cell contains the point (outside the grid, NaN
// coordinates, nx < 2 or ny < 2) *out is left unwritten.
// The corners are weighted and summed in the fixed order
// (i, j), (i+1, j), (i+1, j+1), (i, j+1); a plane z = x + y is reproduced
// exactly at dyadic points and to within an ulp elsewhere.
// Reads: xs[0] ... xs[nx-1], ys[0] ... ys[ny-1], and z[i][j], z[i+1][j],
// z[i+1][j+1], z[i][j+1] of the matching cells only.
void stable_bilint(double const* xs, double const* ys, double const* const* z,
                   std::int32_t nx, std::int32_t ny, double x0, double y0,
                   double* out);

// Ordinary least-squares line y ~ a*x + b over positions start ... end-1.
// Writes the intercept to *b, the slope to *a, and the standard-error factors
// of the intercept, sqrt(1/m + mean(x)^2/Sxx), to *sb and of the slope,
// sqrt(1/Sxx), to *sa (for a residual standard deviation of 1; the caller
// scales them). m = end - start and Sxx = sum of (x_i - mean(x))^2.
// A zero Sxx divides by zero: with start >= end, *a, *b and *sb are NaN and
// *sa is +Inf; equal x whose mean is exact (2, 2, 2) do the same, while equal
// x whose mean rounds (0.1, 0.1, 0.1) leave a tiny Sxx and huge results.
// Reads: x[start] ... x[end-1] and y[start] ... y[end-1].
// Note the end comes before the start.
void stable_reg(double const* x, double const* y, std::int32_t end,
                std::int32_t start, double* b, double* a, double* sb,
                double* sa);

// --- complex values -------------------------------------------------------------

// A complex value, passed and returned by value.
struct Complex {
    double re;
    double im;
};

// The Complex (re, im).
Complex stable_Complex(double re, double im);

// Modulus of z, scaled by the larger part so that no square overflows
// (|(1e200, 1e200)| is about 1.414e200). NaN in either part gives NaN; two
// infinite parts give NaN (Inf/Inf), one infinite part gives +Inf.
double stable_Cabs(Complex z);

// z1 + z2.
Complex stable_Cadd(Complex z1, Complex z2);

// z divided by the real d; d = 0 gives infinities or NaN.
Complex stable_Cquo(Complex z, double d);

// Empirical characteristic function of x[0] ... x[n-1] at t:
// (mean of cos(t*x[i]), mean of sin(t*x[i])).
// Reads: x[0] ... x[n-1]. n = 0 gives (NaN, NaN).
Complex stable_phiemp(double t, double const* x, std::int32_t n);

// --- tail index and spectral measure ---------------------------------------

// Stability index from two upper order statistics: with x sorted ascending in
// positions 1 ... n, ln 2 / ln(x[n-k+1] / x[n-2k+1]), i.e. the k-th largest
// against the 2k-th largest value.
// Reads: x[n-k+1] and x[n-2k+1] only. Non-positive values give NaN or
// infinities through the logarithm.
double stable_alpha(double const* x, std::int32_t k, std::int32_t n);

// Modulus of point i of a bivariate sample, sqrt(re[i]^2 + im[i]^2), without
// the scaling of stable_Cabs (it overflows beyond about 1.3e154).
// Reads: re[i] and im[i].
double stable_modu(double const* re, double const* im, std::int32_t i);

// Angle of point i in [0, 2*pi): acos(re[i]/modulus) when im[i] >= 0
// (negative zero included), else 2*pi - acos(re[i]/modulus). The origin and
// NaN coordinates give NaN.
// Reads: re[i] and im[i].
double stable_arg(double const* re, double const* im, std::int32_t i);

// The next three routines count, over the points i = 0 ... n-1 of the sample
// (re[i], im[i]), the points whose angle is at most theta and whose modulus
// is at least the threshold r[n-k+1]: K(theta). With the n moduli sorted
// ascending into r[1] ... r[n], these are the k largest points. A point with
// a NaN angle or modulus is never counted; n <= 0 counts nothing.

// Fraction K(theta)/k of the k largest points with angle at most theta.
// Reads: re[0 ... n-1], im[0 ... n-1], and r[n-k+1] when n > 0.
double stable_mspect(double const* re, double const* im, std::int32_t n,
                     double theta, double const* r, std::int32_t k);

// Spectral-measure estimate of the arc [0, theta]:
// G(theta) = r[n-k]^p * K(theta) / n. n = 0 gives NaN.
// Reads: re[0 ... n-1], im[0 ... n-1], r[n-k], and r[n-k+1] when n > 0.
double stable_dspect(double const* re, double const* im, std::int32_t n,
                     double theta, double const* r, std::int32_t k, double p);

// Covariation estimate: the Stieltjes sum over 101 equal arcs of [0, 2*pi]
// of the weight sign(sin t) * |sin t|^(p-1) * cos t, taken at the start of
// each arc, against the increments of G (stable_dspect). A point at angle
// exactly 0 adds nothing. n = 0 gives NaN; p < 1 makes the weight at angle 0
// infinite, giving +-Inf or NaN; p = 1 reduces the weight to sign(sin t)*cos t.
// Reads: as stable_dspect.
double stable_cov(double const* re, double const* im, std::int32_t n,
                  double const* r, std::int32_t k, double p);

#endif
