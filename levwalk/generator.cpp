#include "levwalk/stable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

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

bool streamSeeded = false;
Rand48 stream;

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
    if (!streamSeeded) {
        stream.SetState(FreshState());
        streamSeeded = true;
    }
    return stream;
}

void stable_seed(std::int64_t seed) {
    stream.Seed(seed);
    streamSeeded = true;
}

double stable_s(double alpha, double beta) { return Variate(MakeLaw(alpha, beta), stable_stream()); }

double stable_uniform() { return (stable_stream().Next() - 0.5) * kPi; }

double stable_expo() { return -std::log(1.0 - stable_stream().Next()); }

void stable_walk(double alpha, double beta, double mu, double sigma, std::int32_t n,
                 double* walk, double* increments) {
    Rand48& source = stable_stream();
    StableLaw const law = MakeLaw(alpha, beta);
    walk[0] = 0.0;
    // The first share also sums its walk, which starts from 0; the others
    // only touch their part of the walk, so that the memory is made ready in
    // parallel for the sequential sums that follow.
    auto fill = [&law, mu, sigma, increments, walk](Rand48 chunkStream, std::int32_t begin,
                                                     std::int32_t end) {
        for (std::int32_t i = begin; i < end; ++i)
            increments[i] = Variate(law, chunkStream) * sigma + mu;
        if (begin == 0)
            for (std::int32_t i = 0; i < end; ++i) walk[i + 1] = increments[i] + walk[i];
        else
            std::fill(walk + begin + 1, walk + end + 1, 0.0);
    };

    unsigned const cores = std::max(1u, std::thread::hardware_concurrency());
    std::int32_t const threads = static_cast<std::int32_t>(
        std::min<std::int64_t>(cores, std::max<std::int64_t>(1, n / kVariatesPerThread)));
    // Each share starts where the sequential stream would be at its first
    // variate, so the values do not depend on the number of threads.
    auto share = [&](std::int32_t t) {
        std::int32_t const begin =
            static_cast<std::int32_t>(static_cast<std::int64_t>(n) * t / threads);
        std::int32_t const end =
            static_cast<std::int32_t>(static_cast<std::int64_t>(n) * (t + 1) / threads);
        Rand48 chunkStream = source;
        chunkStream.Jump(4ull * static_cast<std::uint64_t>(begin));
        return std::make_tuple(chunkStream, begin, end);
    };
    std::vector<std::thread> workers;
    std::int32_t drawnHere = threads;  // shares from here on get no thread
    for (std::int32_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back([&fill, &share, t] { std::apply(fill, share(t)); });
        } catch (std::system_error const&) {
            drawnHere = t;  // no thread to be had: the rest is drawn here
            break;
        }
    }
    std::apply(fill, share(0));
    for (std::int32_t t = drawnHere; t < threads; ++t) std::apply(fill, share(t));
    for (std::thread& worker : workers) worker.join();
    source.Jump(4ull * static_cast<std::uint64_t>(std::max<std::int32_t>(n, 0)));

    for (std::int32_t i = std::get<2>(share(0)); i < n; ++i)
        walk[i + 1] = increments[i] + walk[i];
}
