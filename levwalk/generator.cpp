#include "levwalk/stable.h"

#include "levwalk/run_shares.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <unistd.h>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kMinusHalfPi = -1.5707963267948966;
constexpr double kTwoOverPi = 0.6366197723675814;

// What stable_s derives from alpha and beta alone, computed once per walk.
// Each value is the same double the formula would compute per variate.
struct StableLaw {
    double alpha, beta;
    double inverseAlpha;  // 1/alpha
    double exponent;      // (1 - alpha)/alpha
    double phi0;          // (1 - |1 - alpha|)*(beta*(-pi/2))/alpha
};

StableLaw MakeLaw(double alpha, double beta) {
    return {alpha, beta, 1.0 / alpha, (1.0 - alpha) / alpha,
            (1.0 - std::fabs(1.0 - alpha)) * (beta * kMinusHalfPi) / alpha};
}

double Variate(StableLaw const& law, Rand48& stream) {
    stream.Next();
    double const d2 = stream.Next();
    stream.Next();
    double const d4 = stream.Next();
    double const u = (d2 - 0.5) * kPi;
    double const w = -std::log(1.0 - d4);
    double const alpha = law.alpha, beta = law.beta;

    if (alpha == 2.0) return (std::sqrt(w) + std::sqrt(w)) * std::sin(u);
    if (alpha == 1.0) {
        // Chambers-Mallows-Stuck for alpha = 1: 2/pi multiplies the whole
        // bracket. With beta = 0 the first term is exactly tan(U), and the
        // logarithm is skipped so that W = 0 cannot turn it into NaN.
        double const t = beta * u + kHalfPi;
        double const first = (t * kTwoOverPi) * std::tan(u);
        if (beta == 0.0) return first;
        return first - (kTwoOverPi * beta) * std::log(std::cos(u) * (kHalfPi * w) / t);
    }
    double const p = std::pow(std::cos(u), law.inverseAlpha);
    if (beta != 0.0) {
        double const a = (u - law.phi0) * alpha;
        return (std::sin(a) / p) * std::pow(std::cos(u - a) / w, law.exponent);
    }
    double const au = alpha * u;
    return (std::sin(au) / p) * std::pow(std::cos(u - au) / w, law.exponent);
}

// Mixes the clock, the process and an address so that processes started in
// the same instant still get different streams.
std::uint64_t FreshState() {
    std::uint64_t x = static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    x ^= static_cast<std::uint64_t>(::getpid()) << 32;
    x ^= reinterpret_cast<std::uintptr_t>(&x);
    // splitmix64 finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The host functions' stream (stable_stream); the kernels take theirs as an
// argument and never touch this one.
bool processStreamSeeded = false;
Rand48 processStream;

// Below this many variates a second thread costs more than it saves.
constexpr std::int32_t kVariatesPerThread = 1 << 15;

}  // namespace

void Rand48::Seed(std::int64_t seed) {
    state_ = ((static_cast<std::uint64_t>(seed) & 0xFFFFFFFFull) << 16) | 0x330Eull;
}

double Rand48::Next() {
    state_ = (kMultiplier * state_ + kIncrement) & kMask;
    // 48 bits fit a double's mantissa: the scaling by 2^-48 is exact.
    return static_cast<double>(state_) * 0x1p-48;
}

void Rand48::Jump(std::uint64_t count) {
    // Compose the affine step x -> a*x + c with itself by squaring.
    std::uint64_t a = kMultiplier, c = kIncrement;
    std::uint64_t totalA = 1, totalC = 0;
    while (count) {
        if (count & 1) {
            totalA = (totalA * a) & kMask;
            totalC = (totalC * a + c) & kMask;
        }
        c = ((a + 1) * c) & kMask;
        a = (a * a) & kMask;
        count >>= 1;
    }
    state_ = (totalA * state_ + totalC) & kMask;
}

Rand48& stable_stream() {
    if (!processStreamSeeded) {
        processStream.SetState(FreshState());
        processStreamSeeded = true;
    }
    return processStream;
}

void stable_seed(std::int64_t seed) {
    processStream.Seed(seed);
    processStreamSeeded = true;
}

double stable_s(Rand48& stream, double alpha, double beta) {
    return Variate(MakeLaw(alpha, beta), stream);
}

double stable_uniform(Rand48& stream) { return (stream.Next() - 0.5) * kPi; }

double stable_expo(Rand48& stream) { return -std::log(1.0 - stream.Next()); }

double stable_s(double alpha, double beta) { return stable_s(stable_stream(), alpha, beta); }

double stable_uniform() { return stable_uniform(stable_stream()); }

double stable_expo() { return stable_expo(stable_stream()); }

void stable_walk(Rand48& stream, int threads, double alpha, double beta, double mu, double sigma,
                 std::int32_t n, double* walk, double* increments) {
    StableLaw const law = MakeLaw(alpha, beta);
    std::int32_t const shares = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::max(threads, 1), std::max<std::int64_t>(1, n / kVariatesPerThread)));
    // Share t starts where the sequential stream would be at its first
    // variate, so the values do not depend on the number of shares. The first
    // share also sums its walk, which starts from 0; the others only touch
    // their part of the walk, so that the memory is made ready in parallel
    // for the sequential sums that follow.
    auto const begin = [n, shares](std::int32_t t) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(n) * t / shares);
    };
    auto const fill = [&law, &stream, &begin, mu, sigma, increments, walk](std::int32_t t) {
        std::int32_t const first = begin(t), end = begin(t + 1);
        Rand48 shareStream = stream;
        shareStream.Jump(4ull * static_cast<std::uint64_t>(first));
        for (std::int32_t i = first; i < end; ++i)
            increments[i] = Variate(law, shareStream) * sigma + mu;
        if (t == 0) {
            walk[0] = 0.0;
            for (std::int32_t i = 0; i < end; ++i) walk[i + 1] = increments[i] + walk[i];
        } else {
            std::fill(walk + first + 1, walk + end + 1, 0.0);
        }
    };
    RunShares(shares, fill);
    stream.Jump(4ull * static_cast<std::uint64_t>(std::max<std::int32_t>(n, 0)));

    for (std::int32_t i = begin(1); i < n; ++i) walk[i + 1] = increments[i] + walk[i];
}
