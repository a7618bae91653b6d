#include "levwalk/stable_library.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kArcs = 101.0;

// Positions such as n-2k+1 are formed in 64 bits so that extreme counts
// cannot overflow before the caller's bounds are in question.
std::int64_t Position(std::int64_t p) { return p; }

double Modulus(double re, double im) { return std::sqrt(re * re + im * im); }

// Angle m of the covariation grid: the even integer as a double, times pi,
// over the number of arcs. Grid angle 101 is exactly 2*pi.
double GridAngle(int m) { return (static_cast<double>(2 * m) * kPi) / kArcs; }

// K(theta): points at angle <= theta whose modulus reaches r[n-k+1]. The
// comparisons are ordered, so NaN angles or moduli are never counted. Both
// tests are pure, so the cheap modulus test goes first: most points lie below
// the threshold and then need no arc cosine.
double CountInArc(double const* re, double const* im, std::int32_t n,
                  double theta, double const* r, std::int32_t k) {
    double count = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (stable_modu(re, im, i) >= r[Position(n) - k + 1] &&
            theta >= stable_arg(re, im, i)) {
            count += 1.0;
        }
    }
    return count;
}

double SpectralMeasure(double const* re, double const* im, std::int32_t n,
                       double theta, double const* r, std::int32_t k,
                       double p) {
    return (std::pow(r[Position(n) - k], p) * CountInArc(re, im, n, theta, r, k)) /
           static_cast<double>(n);
}

}  // namespace

// --- sample utilities ---------------------------------------------------------

double stable_E(double const* x, std::int32_t n) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) sum += x[i];
    return sum / static_cast<double>(n);
}

double stable_aggre(double const* x, std::int32_t m, std::int32_t j) {
    double sum = 0.0;
    std::int64_t const first = (Position(j) - 1) * m;
    std::int64_t const past = Position(j) * m;
    for (std::int64_t i = first; i < past; ++i) sum += x[i];
    return sum / static_cast<double>(m);
}

void stable_sort(std::int32_t n, double* x) {
    for (std::int32_t i = 1; i < n; ++i) {
        double const key = x[i];
        std::int32_t hole = i;
        while (hole > 0 && x[hole - 1] > key) {
            x[hole] = x[hole - 1];
            --hole;
        }
        x[hole] = key;
    }
}

void stable_root(double const* x, std::int32_t n, double v, double* d,
                 std::int32_t* k) {
    *k = 0;
    *d = std::fabs(x[0] - v);
    for (std::int32_t i = 0; i < n; ++i) {
        double const e = std::fabs(x[i] - v);
        if (*d > e) {
            *d = e;
            *k = i;
        }
    }
}

void stable_bilint(double const* xs, double const* ys, double const* const* z,
                   std::int32_t nx, std::int32_t ny, double x0, double y0,
                   double* out) {
    for (std::int32_t i = 0; i + 1 < nx; ++i) {
        if (!(xs[i] <= x0 && x0 <= xs[i + 1])) continue;
        for (std::int32_t j = 0; j + 1 < ny; ++j) {
            if (!(ys[j] <= y0 && y0 <= ys[j + 1])) continue;
            double const t = (x0 - xs[i]) / (xs[i + 1] - xs[i]);
            double const u = (y0 - ys[j]) / (ys[j + 1] - ys[j]);
            *out = (1 - t) * (1 - u) * z[i][j] + (1 - u) * t * z[i + 1][j] +
                   t * u * z[i + 1][j + 1] + u * (1 - t) * z[i][j + 1];
        }
    }
}

void stable_reg(double const* x, double const* y, std::int32_t end,
                std::int32_t start, double* b, double* a, double* sb,
                double* sa) {
    *a = 0.0;
    double const m = static_cast<double>(Position(end) - start);
    double sx = 0.0;
    double sy = 0.0;
    for (std::int32_t i = start; i < end; ++i) {
        sx += x[i];
        sy += y[i];
    }
    double const mean = sx / m;
    double sxx = 0.0;
    for (std::int32_t i = start; i < end; ++i) {
        double const dx = x[i] - mean;
        sxx += dx * dx;
        *a += dx * y[i];
    }
    *a = *a / sxx;
    *b = (sy - *a * sx) / m;
    *sb = std::sqrt(((sx * sx) / (sxx * m) + 1) / m);
    *sa = std::sqrt(1 / sxx);
}

// --- complex values -------------------------------------------------------------

Complex stable_Complex(double re, double im) { return Complex{re, im}; }

double stable_Cabs(Complex z) {
    double const a = std::fabs(z.re);
    double const b = std::fabs(z.im);
    if (a == 0) return b;
    if (b == 0) return a;
    if (a > b) {
        double const q = b / a;
        return a * std::sqrt(q * q + 1);
    }
    double const q = a / b;
    return b * std::sqrt(q * q + 1);
}

Complex stable_Cadd(Complex z1, Complex z2) {
    return Complex{z1.re + z2.re, z1.im + z2.im};
}

Complex stable_Cquo(Complex z, double d) { return Complex{z.re / d, z.im / d}; }

Complex stable_phiemp(double t, double const* x, std::int32_t n) {
    double sum_cos = 0.0;
    double sum_sin = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        double const tx = t * x[i];
        sum_cos += std::cos(tx);
        sum_sin += std::sin(tx);
    }
    double const count = static_cast<double>(n);
    return Complex{sum_cos / count, sum_sin / count};
}

// --- tail index and spectral measure ---------------------------------------

double stable_alpha(double const* x, std::int32_t k, std::int32_t n) {
    double const l0 = std::log(2.0);
    double const l1 = std::log(x[Position(n) - k + 1]);
    double const l2 = std::log(x[Position(n) - 2 * Position(k) + 1]);
    return l0 / (l1 - l2);
}

double stable_modu(double const* re, double const* im, std::int32_t i) {
    return Modulus(re[i], im[i]);
}

double stable_arg(double const* re, double const* im, std::int32_t i) {
    double const c = re[i] / Modulus(re[i], im[i]);
    if (im[i] >= 0) return std::acos(c);
    return kTwoPi - std::acos(c);
}

double stable_mspect(double const* re, double const* im, std::int32_t n,
                     double theta, double const* r, std::int32_t k) {
    return CountInArc(re, im, n, theta, r, k) / static_cast<double>(k);
}

double stable_dspect(double const* re, double const* im, std::int32_t n,
                     double theta, double const* r, std::int32_t k, double p) {
    return SpectralMeasure(re, im, n, theta, r, k, p);
}

double stable_cov(double const* re, double const* im, std::int32_t n,
                  double const* r, std::int32_t k, double p) {
    double sum = 0.0;
    // G at the end of one arc is G at the start of the next: both come from
    // the same grid angle, so computing it once changes no bit.
    double g_start = SpectralMeasure(re, im, n, GridAngle(0), r, k, p);
    for (int m = 0; m <= 100; ++m) {
        double const theta_start = GridAngle(m);
        double const s = std::sin(theta_start);
        double const c = std::cos(theta_start);
        double const sign = s < 0 ? -1.0 : 1.0;
        double const weight = sign * (std::pow(std::fabs(s), p - 1) * c);
        double const g_end = SpectralMeasure(re, im, n, GridAngle(m + 1), r, k, p);
        sum += weight * (g_end - g_start);
        g_start = g_end;
    }
    return sum;
}
