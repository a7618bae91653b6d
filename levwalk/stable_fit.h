// Fitting a stable law to a sample: the quantile method (McCulloch, 1986)
// and the characteristic-function regression (Koutrouvelis, 1980) that starts
// from it, the empirical characteristic function at many equally spaced
// points at once, and the mapping between the S1 parameters and the
// arguments of levwalk's generator (stable.h).
//
// The S1 parameterisation (the common one): X ~ S1(alpha, beta, sigma, mu)
// has the characteristic function
//   alpha != 1: exp(-sigma^a |t|^a (1 - i beta sign(t) tan(pi a / 2)) + i mu t)
//   alpha == 1: exp(-sigma |t| (1 + i beta (2/pi) sign(t) log|t|) + i mu t)
// with 0 < alpha <= 2, -1 <= beta <= 1, sigma > 0. alpha = 2 is the normal
// law of mean mu and variance 2 sigma^2, whatever beta is.
//
// Conventions
// - Plain functions over caller-owned arrays; the sample is only read.
// - Unlike the routines of stable_library.h, the fits take working storage
//   of their own (std::vector, a few copies of the sample): std::bad_alloc
//   is the one exception that can leave them.
// - The fits check their sample and say what is wrong with it through a
//   StableFitStatus; they write their result only when the status is ok.
#ifndef LEVWALK_STABLE_FIT_H
#define LEVWALK_STABLE_FIT_H

#include <cstdint>

#include "levwalk/stable_library.h"

// Parameters of a stable law in the S1 parameterisation.
struct StableS1 {
    double alpha;
    double beta;
    double sigma;
    double mu;
};

// The arguments of levwalk(alpha, beta, mu, sigma, n) that simulate a law:
// increments X*sigma + mu with X = stable_s(alpha, beta).
struct LevwalkArgs {
    double alpha;
    double beta;
    double mu;
    double sigma;
};

// What a fit found wrong with its sample.
enum class StableFitStatus : std::int32_t {
    ok,
    empty,      // n <= 0
    tooFew,     // 0 < n < kStableFitMinCount
    notFinite,  // a NaN or an infinity among the values
    noSpread,   // the quartiles are equal (a constant sample, or nearly)
};

// The fewest values a fit accepts. The quantile method reads the 5 % and
// 95 % quantiles: with fewer values they are the extremes themselves.
constexpr std::int32_t kStableFitMinCount = 20;

// Checks a sample for the fits: every status but noSpread.
// Reads: x[0] ... x[n-1] (stops at the first value that is not finite).
StableFitStatus stable_fit_check(double const* x, std::int32_t n);

// McCulloch's quantile method. From the sample quantiles x_p (the i-th
// smallest of n values is taken as the quantile of order (i - 0.5)/n, linear
// in between, the extremes beyond):
//   nu_alpha = (x.95 - x.05)/(x.75 - x.25), nu_beta = (x.95 + x.05 - 2 x.5)/(x.95 - x.05)
// give alpha and beta from tables over (nu_alpha, nu_beta) (alpha in
// [0.5, 2]; nu_alpha below the normal law's value gives 2, beyond the
// table's end 0.5; beta in [-1, 1], 1 in magnitude where |nu_beta| is beyond
// what the law reaches); then sigma = (x.75 - x.25)/phi3(alpha, beta) and the
// S0 location zeta = x.5 + sigma*phi5(alpha, beta), and mu = zeta -
// beta*sigma*tan(pi*alpha/2) (alpha = 1: mu = zeta - beta*sigma*(2/pi)*log
// sigma). The tables are bilinear (stable_bilint) over values computed from
// the law's distribution function (stable_fit_tables.h).
// Reads: x[0] ... x[n-1]. Writes *fit only when the status is ok.
// Status: that of stable_fit_check, or noSpread when x.75 == x.25.
StableFitStatus stable_fit_quantile(double const* x, std::int32_t n, StableS1* fit);

// Koutrouvelis's regression on the empirical characteristic function phi,
// started from stable_fit_quantile and iterated on standardised data
// y = (x - zeta)/c, where c and zeta are the current scale and S0 location:
// 1. alpha and c: least-squares line of log(-log|phi(t)|^2) against log t
//    over the span of Koutrouvelis's points t_k = pi*k/25, k = 1 ... K, but
//    twice as dense, t = pi*j/50, j = 1 ... 2K (with the weighted line
//    below, the extra points, the first one most, lower the error of alpha
//    for heavy tails by about a sixth): the slope is alpha, the intercept
//    log(2 c'^alpha) gives the scale c' of y.
// 2. beta and location: least squares through the origin of the phase
//    arg phi(u_l), u_l = pi*l/50, l = 1 ... L, on u_l and
//    tan(pi*alpha/2)*((c'u_l)^alpha - c'u_l) (its limit -(2/pi) c'u_l
//    log(c'u_l) at alpha = 1): the coefficients are the S0 location d' of y
//    and beta.
//    Each of the two is computed first by ordinary least squares (step 1 by
//    stable_reg), then again by generalised least squares, with the
//    covariance of the 2K (or L) values under the law just fitted (to first
//    order, from the law's phi at t_i +- t_j): the values share one sample
//    and their errors are strongly correlated. Where the weighted fit fails
//    (a singular covariance) the plain one stays.
// 3. c becomes c*c' and zeta becomes zeta + c*d'; repeat from 1 until c' and
//    d' stay within 0.05/sqrt(n) of 1 and 0, far below the sampling error
//    (at most 8 rounds). K and L are set in the first two rounds and then
//    kept, so that the rounds can settle.
// K and L grow as alpha falls, so that the last point keeps |phi| near
// exp(-2.5) for the law being fitted (a little further for large samples,
// whose phi is less noisy): K = L = 25/pi * reach^(1/alpha) rounded, reach =
// 2 + log10(n/100)/4, with K in [9, 134] and L in [10, 80]. Points where
// |phi|^2 lies under 4/n (noise) or is 1 are left out of step 1; with fewer
// than three left, the estimate so far is the result. alpha is kept in
// [0.1, 2] and beta in [-1, 1].
// The characteristic function is evaluated with stable_phiemp_grid.
// Reads: x[0] ... x[n-1]. Writes *fit only when the status is ok.
// Status: as stable_fit_quantile.
StableFitStatus stable_fit_regression(double const* x, std::int32_t n, StableS1* fit);

// Empirical characteristic function of x[0] ... x[n-1] at the count points
// t = step*k, k = 1 ... count: phi[k-1] is what stable_phiemp(step*k, x, n)
// gives, to within 1e-14*k*(1 + mean of |step*k*x[i]|) in each part.
// One sine and one cosine per value; the k-th point comes from the
// (k-1)-th by one complex multiplication per value (angle addition), and the
// sums are taken in a fixed order of their own, so the result does not
// depend on the processor's vector width.
// Reads: x[0] ... x[n-1]. Writes: phi[0] ... phi[count-1].
// n = 0 gives (NaN, NaN) everywhere, as stable_phiemp; a NaN or infinite
// value makes every point NaN.
void stable_phiemp_grid(double step, std::int32_t count, double const* x, std::int32_t n,
                        Complex* phi);

// The S1 law of levwalk's increments X*sigma + mu, X = stable_s(alpha, beta)
// (stable.h): alpha != 1, 2: theta = beta*(pi/2)*(1 - |1 - alpha|), S1 skewness
// tan(theta)/tan(pi*alpha/2), scale sigma*cos(theta)^(1/alpha), location mu;
// alpha = 1: S1(1, beta, sigma, mu - (2/pi)*beta*sigma*log(sigma)), since the
// characteristic function of sigma*X holds log(sigma*|t|); alpha = 2:
// S1(2, 0, sigma, mu). Expects sigma > 0.
StableS1 stable_s1_from_levwalk(LevwalkArgs args);

// The inverse of stable_s1_from_levwalk: levwalk's arguments for a law
// given in S1. alpha != 1, 2: theta = atan(beta*tan(pi*alpha/2)),
// levwalk's beta = theta/((pi/2)*(1 - |1 - alpha|)), its sigma =
// sigma/cos(theta)^(1/alpha), its mu = mu; alpha = 1: beta and sigma as
// they are, mu + (2/pi)*beta*sigma*log(sigma); alpha = 2: beta 0. Near
// alpha = 1 levwalk's beta nears +-1 and its sigma grows without bound for
// any S1 beta other than 0: the generator's parameterisation is singular
// there, not the law.
LevwalkArgs stable_levwalk_from_s1(StableS1 law);

#endif
