// Stable-law random variates and the random walk of levwalk, together with
// the stable-law estimation library (stable_library.h).
//
// The law of stable_s(alpha, beta). With U uniform on [-pi/2, pi/2) and W
// standard exponential (Chambers-Mallows-Stuck):
// - alpha != 1: in the common S1 parameterisation the variate has index
//   alpha, skewness beta1 = tan(theta) / tan(pi*alpha/2) and scale
//   sigma1 = cos(theta)^(1/alpha), with theta = beta*(pi/2)*(1 - |1 - alpha|).
//   So beta = 1 with alpha > 1 is skewed to the left. alpha = 2 gives
//   2*sqrt(W)*sin(U), a normal law of variance 2; alpha = 1/2 with beta = 1
//   gives 1/(2*W*(1 - sin(U))), S1(1/2, 1, 1/2, 0), the Levy law with
//   distribution function erfc(1/(2*sqrt(x))) for x > 0.
// - alpha = 1: S1(1, beta, 1, 0); beta = 0 gives tan(U), standard Cauchy.
#ifndef LEVWALK_STABLE_H
#define LEVWALK_STABLE_H

#include <cstdint>

#include "levwalk/stable_library.h"

// The POSIX 48-bit linear congruential generator: for the same seed it gives
// exactly the values of srand48 / drand48, and it can jump ahead in O(log n).
class Rand48 {
public:
    Rand48() = default;
    explicit Rand48(std::int64_t seed) { Seed(seed); }
    // As srand48(seed): the low 32 bits of seed above 0x330E.
    void Seed(std::int64_t seed);
    // The next value in [0, 1), as drand48.
    double Next();
    // Skips count values, as if Next had been called count times.
    void Jump(std::uint64_t count);
    std::uint64_t State() const { return state_; }
    void SetState(std::uint64_t state) { state_ = state & kMask; }

private:
    static constexpr std::uint64_t kMultiplier = 0x5DEECE66Dull;
    static constexpr std::uint64_t kIncrement = 0xB;
    static constexpr std::uint64_t kMask = (1ull << 48) - 1;
    std::uint64_t state_ = 0x1234ABCD330Eull;  // srand48's state before any seeding
};

// The process-wide stream of the host functions: levwalk passes it to
// stable_walk, and the forms of stable_s, stable_uniform and stable_expo
// without a stream draw from it. It is seeded once per process, the first
// time it is used, from the clock mixed with the process id; every later call
// continues it, so consecutive calls give different walks. Neither function
// guards it against other threads: callers on several threads give each
// thread a Rand48 of its own instead.
Rand48& stable_stream();
// Seeds the stream by hand, as srand48(seed): for reproducible sequences.
void stable_seed(std::int64_t seed);

// One standard stable variate for index alpha and skewness beta, without
// shift or scale. Takes exactly four values from the stream and uses the
// second (for U) and the fourth (for W). alpha is compared exactly with 2 and
// with 1; any other value, NaN included, takes the general formula.
double stable_s(Rand48& stream, double alpha, double beta);
// (d - 0.5)*pi for one value d of the stream: uniform on [-pi/2, pi/2).
double stable_uniform(Rand48& stream);
// -log(1 - d) for one value d of the stream: standard exponential.
double stable_expo(Rand48& stream);
// The same three on stable_stream().
double stable_s(double alpha, double beta);
double stable_uniform();
double stable_expo();

// The walk of n increments X_i*sigma + mu (X_i = stable_s(stream, alpha,
// beta)): increments[0..n-1] and walk[0..n], walk[0] = 0 and walk[k+1] =
// increments[k] + walk[k]. The values are those of n sequential stable_s
// calls on stream, which they advance by 4n values; they are drawn from
// jumped copies of stream on at most `threads` threads (fewer for short
// walks; below 1 counts as 1), and do not depend on how many. Writes nothing
// else and touches no state but stream and the two arrays, so threads may
// draw walks at once, each from its own stream.
// Throws std::bad_alloc when a thread's storage cannot be had, after joining
// the threads already started, with stream as it was (the arrays then partly
// written); a thread the system refuses only leaves its share to the
// calling thread.
void stable_walk(Rand48& stream, int threads, double alpha, double beta, double mu, double sigma,
                 std::int32_t n, double* walk, double* increments);

#endif
