#include "levwalk/stable_fit.h"

#include "levwalk/stable_fit_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

namespace tables = stable_fit_tables;

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoOverPi = 0.6366197723675814;

template <std::size_t N>
constexpr std::int32_t Count(double const (&)[N]) {
    return static_cast<std::int32_t>(N);
}

// Row pointers of a table, as stable_bilint reads it.
template <std::size_t Rows, std::size_t Columns>
std::vector<double const*> RowsOf(double const (&table)[Rows][Columns]) {
    std::vector<double const*> rows(Rows);
    for (std::size_t i = 0; i < Rows; ++i) rows[i] = table[i];
    return rows;
}

template <std::size_t Rows, std::size_t Columns, std::size_t NX, std::size_t NY>
double Interpolate(double const (&xs)[NX], double const (&ys)[NY],
                   double const (&table)[Rows][Columns], double x0, double y0) {
    static_assert(Rows == NX && Columns == NY, "table and axes disagree");
    // Clamped onto the grid, so that stable_bilint always finds a cell.
    x0 = std::clamp(x0, xs[0], xs[NX - 1]);
    y0 = std::clamp(y0, ys[0], ys[NY - 1]);
    std::vector<double const*> const rows = RowsOf(table);
    double out = table[0][0];
    stable_bilint(xs, ys, rows.data(), Count(xs), Count(ys), x0, y0, &out);
    return out;
}

// The quantile of order p of sorted values: the i-th smallest (from 1) is
// taken as the quantile of order (i - 0.5)/n, linear in between.
double SampleQuantile(std::vector<double> const& sorted, double p) {
    double const n = static_cast<double>(sorted.size());
    double const position = n * p + 0.5;  // from 1
    if (position <= 1.0) return sorted.front();
    if (position >= n) return sorted.back();
    double const below = std::floor(position);
    auto const i = static_cast<std::size_t>(below) - 1;
    double const fraction = position - below;
    return sorted[i] + fraction * (sorted[i + 1] - sorted[i]);
}

// A fit's working estimate: alpha, beta, the scale c and the S0 location
// zeta, which unlike the S1 location stays finite and continuous through
// alpha = 1.
struct Estimate {
    double alpha, beta, scale, zeta;
};

StableS1 ToS1(Estimate const& e) {
    double const shift = e.alpha == 1.0
                             ? e.beta * e.scale * kTwoOverPi * std::log(e.scale)
                             : e.beta * e.scale * std::tan(kHalfPi * e.alpha);
    return StableS1{e.alpha, e.alpha == 2.0 ? 0.0 : e.beta, e.scale, e.zeta - shift};
}

// McCulloch's estimate from a sorted sample; false when the quartiles are equal.
bool QuantileEstimate(std::vector<double> const& sorted, Estimate* estimate) {
    double const q05 = SampleQuantile(sorted, 0.05);
    double const q25 = SampleQuantile(sorted, 0.25);
    double const q50 = SampleQuantile(sorted, 0.5);
    double const q75 = SampleQuantile(sorted, 0.75);
    double const q95 = SampleQuantile(sorted, 0.95);
    double const quartiles = q75 - q25;
    if (!(quartiles > 0.0)) return false;
    double const nuAlpha = (q95 - q05) / quartiles;
    double const nuBeta = (q95 + q05 - 2.0 * q50) / (q95 - q05);
    // The tables hold beta >= 0: a law reflected (-x) has -beta.
    double const sign = nuBeta < 0.0 ? -1.0 : 1.0;
    double const alpha =
        Interpolate(tables::kNuAlpha, tables::kNuBeta, tables::kAlphaOfNu, nuAlpha, sign * nuBeta);
    double const beta = sign * Interpolate(tables::kNuAlpha, tables::kNuBeta, tables::kBetaOfNu,
                                           nuAlpha, sign * nuBeta);
    double const phi3 =
        Interpolate(tables::kAlpha, tables::kBeta, tables::kPhi3, alpha, sign * beta);
    double const phi5 =
        sign * Interpolate(tables::kAlpha, tables::kBeta, tables::kPhi5, alpha, sign * beta);
    double const scale = quartiles / phi3;
    *estimate = Estimate{alpha, beta, scale, q50 + scale * phi5};
    return true;
}

// McCulloch's estimate of the sample x, with the status both fits report.
StableFitStatus QuantileStart(double const* x, std::int32_t n, Estimate* estimate) {
    StableFitStatus const status = stable_fit_check(x, n);
    if (status != StableFitStatus::ok) return status;
    std::vector<double> sorted(x, x + n);
    std::sort(sorted.begin(), sorted.end());
    return QuantileEstimate(sorted, estimate) ? StableFitStatus::ok : StableFitStatus::noSpread;
}

// Numbers of points K and L of the two regressions for index alpha and n
// values. Koutrouvelis's K points t_k = pi*k/25 run up to the t where the
// law's |phi| = exp(-t^alpha) of standardised data falls to about exp(-2.5),
// a little further for large samples whose empirical phi is less noisy; the
// phase regression takes L = K points spaced pi/50, over the first half of
// that span, where the phase is least noisy.
void PointCounts(double alpha, std::int32_t n, std::int32_t* k, std::int32_t* l) {
    double const reach = 2.0 + 0.25 * std::log10(std::max(n, 100) / 100.0);
    double const last = std::pow(reach, 1.0 / alpha);
    double const points = 25.0 / kPi * last;
    *k = static_cast<std::int32_t>(std::clamp(std::round(points), 9.0, 134.0));
    *l = static_cast<std::int32_t>(std::clamp(std::round(points), 10.0, 80.0));
}

// The phase regressor of the S0 location form at u for scale c: the
// imaginary part of log phi is d*u + beta*PhaseTerm(alpha, c*u).
double PhaseTerm(double alpha, double cu) {
    if (alpha == 1.0) return -kTwoOverPi * cu * std::log(cu);
    return std::tan(kHalfPi * alpha) * cu * std::expm1((alpha - 1.0) * std::log(cu));
}

// Least squares through the origin of z on the two regressors u and g:
// z ~ d*u + b*g. False when the normal equations are singular.
bool LeastSquaresTwo(std::vector<double> const& u, std::vector<double> const& g,
                     std::vector<double> const& z, double* d, double* b) {
    double suu = 0, sug = 0, sgg = 0, suz = 0, sgz = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        suu += u[i] * u[i];
        sug += u[i] * g[i];
        sgg += g[i] * g[i];
        suz += u[i] * z[i];
        sgz += g[i] * z[i];
    }
    double const det = suu * sgg - sug * sug;
    if (!(std::fabs(det) > 1e-12 * suu * sgg)) return false;
    *d = (suz * sgg - sgz * sug) / det;
    *b = (sgz * suu - suz * sug) / det;
    return true;
}

// The characteristic function of standardised data y ~ S0(alpha, beta,
// scale, location) at t, for the covariances of the regressions.
struct Model {
    double alpha, beta, scale, location;
};

Complex ModelPhi(Model const& m, double t) {
    if (t == 0.0) return Complex{1.0, 0.0};
    double const ct = m.scale * std::fabs(t);
    double const phase =
        m.location * t + (t < 0.0 ? -1.0 : 1.0) * m.beta * PhaseTerm(m.alpha, ct);
    double const modulus = std::exp(-std::pow(ct, m.alpha));
    return Complex{modulus * std::cos(phase), modulus * std::sin(phase)};
}

// Covariance (times n) of a = gs.re*Re phi(s) + gs.im*Im phi(s) and the
// same for t, from cos(sY)cos(tY) = (cos((s-t)Y) + cos((s+t)Y))/2 and its
// kin.
double LinearCovariance(Model const& m, double s, Complex gs, double t, Complex gt) {
    Complex const ps = ModelPhi(m, s), pt = ModelPhi(m, t);
    Complex const sum = ModelPhi(m, s + t), difference = ModelPhi(m, s - t);
    double const rr = 0.5 * (difference.re + sum.re) - ps.re * pt.re;
    double const ii = 0.5 * (difference.re - sum.re) - ps.im * pt.im;
    double const ri = 0.5 * (sum.im - difference.im) - ps.re * pt.im;
    double const ir = 0.5 * (sum.im + difference.im) - ps.im * pt.re;
    return gs.re * gt.re * rr + gs.re * gt.im * ri + gs.im * gt.re * ir + gs.im * gt.im * ii;
}

// Generalised least squares through the origin, z ~ d*u + b*g, for errors of
// covariance omega (m by m, row-major): the Cholesky factor of omega whitens
// the three columns, then ordinary least squares. False when omega or the
// normal equations are singular.
bool GeneralisedLeastSquaresTwo(std::vector<double> omega, std::vector<double> u,
                                std::vector<double> g, std::vector<double> z, double* d,
                                double* b) {
    std::size_t const m = z.size();
    double trace = 0;
    for (std::size_t i = 0; i < m; ++i) trace += omega[i * m + i];
    // Neighbouring points are nearly collinear: a small ridge keeps the
    // factor well defined without changing the weights that matter.
    double const ridge = 1e-9 * trace / static_cast<double>(m);
    for (std::size_t i = 0; i < m; ++i) omega[i * m + i] += ridge;
    for (std::size_t j = 0; j < m; ++j) {
        double pivot = omega[j * m + j];
        for (std::size_t p = 0; p < j; ++p) pivot -= omega[j * m + p] * omega[j * m + p];
        if (!(pivot > 0.0)) return false;
        double const root = std::sqrt(pivot);
        omega[j * m + j] = root;
        for (std::size_t i = j + 1; i < m; ++i) {
            double v = omega[i * m + j];
            for (std::size_t p = 0; p < j; ++p) v -= omega[i * m + p] * omega[j * m + p];
            omega[i * m + j] = v / root;
        }
    }
    for (std::vector<double>* column : {&u, &g, &z}) {
        std::vector<double>& c = *column;
        for (std::size_t i = 0; i < m; ++i) {
            double v = c[i];
            for (std::size_t p = 0; p < i; ++p) v -= omega[i * m + p] * c[p];
            c[i] = v / omega[i * m + i];
        }
    }
    return LeastSquaresTwo(u, g, z, d, b);
}

// z ~ d*u + b*g by generalised least squares, for regressions on values of
// the empirical phi at the points times whose first-order errors are
// gradients[i] . (d Re phi, d Im phi) under the law model. Leaves d and b as
// they are when the weighted fit fails.
void WeightedFit(Model const& model, std::vector<double> const& times,
                 std::vector<Complex> const& gradients, std::vector<double> const& u,
                 std::vector<double> const& g, std::vector<double> const& z, double* d,
                 double* b) {
    std::size_t const m = times.size();
    std::vector<double> omega(m * m);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j <= i; ++j)
            omega[i * m + j] = omega[j * m + i] =
                LinearCovariance(model, times[i], gradients[i], times[j], gradients[j]);
    double weightedD = 0, weightedB = 0;
    if (GeneralisedLeastSquaresTwo(std::move(omega), u, g, z, &weightedD, &weightedB) &&
        std::isfinite(weightedD) && std::isfinite(weightedB)) {
        *d = weightedD;
        *b = weightedB;
    }
}

constexpr double kPhaseStep = kPi / 50.0;  // u_l = l*pi/50; t_k = 2k*pi/50
constexpr int kMaxRounds = 8;

}  // namespace

StableFitStatus stable_fit_check(double const* x, std::int32_t n) {
    if (n <= 0) return StableFitStatus::empty;
    for (std::int32_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return StableFitStatus::notFinite;
    if (n < kStableFitMinCount) return StableFitStatus::tooFew;
    return StableFitStatus::ok;
}

StableFitStatus stable_fit_quantile(double const* x, std::int32_t n, StableS1* fit) {
    Estimate estimate{};
    StableFitStatus const status = QuantileStart(x, n, &estimate);
    if (status == StableFitStatus::ok) *fit = ToS1(estimate);
    return status;
}

StableFitStatus stable_fit_regression(double const* x, std::int32_t n, StableS1* fit) {
    Estimate estimate{};
    StableFitStatus const status = QuantileStart(x, n, &estimate);
    if (status != StableFitStatus::ok) return status;
    double const noiseFloor = 4.0 / static_cast<double>(n);
    std::vector<double> y(static_cast<std::size_t>(n));
    std::vector<Complex> phi;
    std::vector<double> logT, logMinusLog, u, g, phase;
    // Far below the sampling error, which is near 1/sqrt(n) for all four.
    double const converged = 0.05 / std::sqrt(static_cast<double>(n));
    std::int32_t k = 0, l = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        for (std::int32_t i = 0; i < n; ++i) y[i] = (x[i] - estimate.zeta) / estimate.scale;
        // The counts follow the first regression's alpha, then stay: a count
        // that changes from round to round would keep the rounds from settling.
        if (round < 2) PointCounts(estimate.alpha, n, &k, &l);
        std::int32_t const points = std::max(2 * k, l);
        phi.resize(static_cast<std::size_t>(points));
        stable_phiemp_grid(kPhaseStep, points, y.data(), n, phi.data());

        // 1. alpha and the scale from the modulus.
        logT.clear();
        logMinusLog.clear();
        // On the phase's grid, twice as dense as t_k = pi*k/25 over the same
        // span: with the weighted line the extra points cost nothing in
        // accuracy, and the one below t_1 tells most about a heavy tail.
        for (std::int32_t j = 1; j <= 2 * k; ++j) {
            Complex const p = phi[j - 1];
            double const squared = p.re * p.re + p.im * p.im;
            if (!(squared > noiseFloor && squared < 1.0)) continue;
            logT.push_back(std::log(j * kPhaseStep));
            logMinusLog.push_back(std::log(-std::log(squared)));
        }
        if (logT.size() < 3) break;
        double intercept = 0, slope = 0, interceptError = 0, slopeError = 0;
        stable_reg(logT.data(), logMinusLog.data(), static_cast<std::int32_t>(logT.size()), 0,
                   &intercept, &slope, &interceptError, &slopeError);
        if (!std::isfinite(slope) || !std::isfinite(intercept)) break;
        {
            // The points' errors are strongly correlated (they share one
            // sample): the line again, weighted by their covariance under the
            // law just fitted.
            double const a = std::clamp(slope, 0.1, 2.0);
            Model const model{a, estimate.beta, std::pow(std::exp(intercept) / 2.0, 1.0 / a), 0.0};
            std::vector<double> times(logT.size());
            std::vector<Complex> gradients(logT.size());
            for (std::size_t i = 0; i < logT.size(); ++i) {
                times[i] = std::exp(logT[i]);
                Complex const p = ModelPhi(model, times[i]);
                double const squared = p.re * p.re + p.im * p.im;
                double const factor = 2.0 / (squared * std::log(squared));  // d log(-log|phi|^2)
                gradients[i] = Complex{factor * p.re, factor * p.im};
            }
            std::vector<double> const ones(logT.size(), 1.0);
            WeightedFit(model, times, gradients, ones, logT, logMinusLog, &intercept, &slope);
        }
        double const alpha = std::clamp(slope, 0.1, 2.0);
        double const scale = std::pow(std::exp(intercept) / 2.0, 1.0 / alpha);

        // 2. beta and the location from the phase.
        u.clear();
        g.clear();
        phase.clear();
        for (std::int32_t j = 1; j <= l; ++j) {
            double const uj = j * kPhaseStep;
            u.push_back(uj);
            g.push_back(PhaseTerm(alpha, scale * uj));
            phase.push_back(std::atan2(phi[j - 1].im, phi[j - 1].re));
        }
        double location = 0, beta = estimate.beta;
        if (!LeastSquaresTwo(u, g, phase, &location, &beta)) {
            // alpha = 2: the phase holds no skewness, only the location.
            double sz = 0, suu = 0;
            for (std::size_t i = 0; i < u.size(); ++i) {
                sz += u[i] * phase[i];
                suu += u[i] * u[i];
            }
            location = sz / suu;
            beta = 0.0;
        }
        if (std::isfinite(location) && std::isfinite(beta)) {
            // As in step 1: again, weighted by the covariance of the phases.
            Model const model{alpha, std::clamp(beta, -1.0, 1.0), scale, location};
            std::vector<Complex> gradients(u.size());
            for (std::size_t i = 0; i < u.size(); ++i) {
                Complex const p = ModelPhi(model, u[i]);
                double const squared = p.re * p.re + p.im * p.im;
                gradients[i] = Complex{-p.im / squared, p.re / squared};  // d arg phi
            }
            WeightedFit(model, u, gradients, u, g, phase, &location, &beta);
        }
        if (!std::isfinite(scale) || !std::isfinite(location) || !std::isfinite(beta)) break;

        estimate.alpha = alpha;
        estimate.beta = std::clamp(beta, -1.0, 1.0);
        estimate.zeta += estimate.scale * location;
        estimate.scale *= scale;
        if (std::fabs(scale - 1.0) < converged && std::fabs(location) < converged) break;
    }
    *fit = ToS1(estimate);
    return StableFitStatus::ok;
}

// Block by block, so that the running powers stay in the first-level cache,
// with eight partial sums per part whose order does not depend on how the
// compiler vectorises the lanes.
void stable_phiemp_grid(double step, std::int32_t count, double const* x, std::int32_t n,
                        Complex* phi) {
    constexpr std::int32_t kBlock = 512;
    constexpr int kLanes = 8;
    for (std::int32_t k = 0; k < count; ++k) phi[k] = Complex{0.0, 0.0};
    alignas(64) double stepRe[kBlock], stepIm[kBlock], powRe[kBlock], powIm[kBlock];
    for (std::int32_t begin = 0; begin < n; begin += kBlock) {
        std::int32_t const size = std::min(kBlock, n - begin);
        std::int32_t const padded = (size + kLanes - 1) / kLanes * kLanes;
        for (std::int32_t i = 0; i < size; ++i) {
            double const angle = step * x[begin + i];
            stepRe[i] = std::cos(angle);
            stepIm[i] = std::sin(angle);
            powRe[i] = 1.0;
            powIm[i] = 0.0;
        }
        // Padding lanes stay at 0 and add nothing.
        for (std::int32_t i = size; i < padded; ++i) stepRe[i] = stepIm[i] = powRe[i] = powIm[i] = 0.0;
        for (std::int32_t k = 0; k < count; ++k) {
            double sumRe[kLanes] = {}, sumIm[kLanes] = {};
            for (std::int32_t i = 0; i < padded; i += kLanes) {
                for (int lane = 0; lane < kLanes; ++lane) {
                    double const a = powRe[i + lane], b = powIm[i + lane];
                    double const c = stepRe[i + lane], d = stepIm[i + lane];
                    double const re = a * c - b * d;
                    double const im = a * d + b * c;
                    powRe[i + lane] = re;
                    powIm[i + lane] = im;
                    sumRe[lane] += re;
                    sumIm[lane] += im;
                }
            }
            double re = 0.0, im = 0.0;
            for (int lane = 0; lane < kLanes; ++lane) {
                re += sumRe[lane];
                im += sumIm[lane];
            }
            phi[k].re += re;
            phi[k].im += im;
        }
    }
    double const total = static_cast<double>(n);
    for (std::int32_t k = 0; k < count; ++k) phi[k] = stable_Cquo(phi[k], total);
}

StableS1 stable_s1_from_levwalk(LevwalkArgs args) {
    double const alpha = args.alpha;
    if (alpha == 2.0) return StableS1{2.0, 0.0, args.sigma, args.mu};
    if (alpha == 1.0)
        return StableS1{1.0, args.beta, args.sigma,
                        args.mu - kTwoOverPi * args.beta * args.sigma * std::log(args.sigma)};
    double const theta = args.beta * kHalfPi * (1.0 - std::fabs(1.0 - alpha));
    return StableS1{alpha, std::tan(theta) / std::tan(kHalfPi * alpha),
                    args.sigma * std::pow(std::cos(theta), 1.0 / alpha), args.mu};
}

LevwalkArgs stable_levwalk_from_s1(StableS1 law) {
    double const alpha = law.alpha;
    if (alpha == 2.0) return LevwalkArgs{2.0, 0.0, law.mu, law.sigma};
    if (alpha == 1.0)
        return LevwalkArgs{1.0, law.beta,
                           law.mu + kTwoOverPi * law.beta * law.sigma * std::log(law.sigma),
                           law.sigma};
    double const theta = std::atan(law.beta * std::tan(kHalfPi * alpha));
    return LevwalkArgs{alpha, theta / (kHalfPi * (1.0 - std::fabs(1.0 - alpha))), law.mu,
                       law.sigma / std::pow(std::cos(theta), 1.0 / alpha)};
}
