// levwalk(alpha, beta, mu, sigma, n [, seed]): a random walk with stable
// increments.
#include "interface/matrix_interface.h"
#include "levwalk/gateway_checks.h"
#include "levwalk/stable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

// -2^63 is a double and an int64; 2^63 is a double but no int64.
bool FitsInt64(double value) { return value >= -0x1p63 && value < 0x1p63; }

std::int64_t ReadSeed(ConstMatrix seed) {
    if (!MatrixIsScalar(seed)) InterfError("levwalk : the seed must be a real numeric scalar\n");
    double const value = MatrixGetScalar(seed);
    if (!IsWholeNumber(value)) InterfError("levwalk : the seed must be a whole number\n");
    if (!FitsInt64(value))
        InterfError("levwalk : the seed must lie within the signed 64-bit range\n");
    return static_cast<std::int64_t>(value);
}

}  // namespace

void LAB_levwalk() {
    // The message names the five required arguments; the sixth, the seed, is
    // optional, and callers match this text as it stands.
    if (Interf.nrhs != 5 && Interf.nrhs != 6)
        InterfError("levwalk : you must give 5 input parameters\n");
    double const alpha = MatrixGetScalar(Interf.prhs[0]);
    double const beta = MatrixGetScalar(Interf.prhs[1]);
    double const mu = MatrixGetScalar(Interf.prhs[2]);
    double const sigma = MatrixGetScalar(Interf.prhs[3]);
    double const count = std::trunc(MatrixGetScalar(Interf.prhs[4]));

    // The walk holds n + 1 values, and its size is a signed 32-bit count.
    if (!(count >= 0.0))
        InterfError("levwalk : the number of steps n must be a number, 0 or more\n");
    if (count >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        InterfError("levwalk : the number of steps n is too large\n");
    auto const n = static_cast<std::int32_t>(count);

    // Read in full before the stream is touched: a bad seed leaves it as it was.
    bool const seeded = Interf.nrhs == 6;
    std::int64_t const seed = seeded ? ReadSeed(Interf.prhs[5]) : 0;

    Matrix const walk = MatrixCreateToFill(n + 1, 1);
    Matrix const increments = MatrixCreateToFill(n, 1);
    if (seeded) stable_seed(seed);
    // All cores; a std::bad_alloc from starting threads becomes the usual
    // out-of-memory error at the boundary, the stream then left as it was.
    int const cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    stable_walk(stable_stream(), cores, alpha, beta, mu, sigma, n, MatrixGetPr(walk),
                MatrixGetPr(increments));
    ReturnParam(walk);
    ReturnParam(increments);
}
