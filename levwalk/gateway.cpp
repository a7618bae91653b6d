// levwalk(alpha, beta, mu, sigma, n): a random walk with stable increments.
#include "interface/matrix_interface.h"
#include "levwalk/stable.h"

#include <cmath>
#include <cstdint>
#include <limits>

void LAB_levwalk() {
    if (Interf.nrhs != 5) InterfError("levwalk : you must give 5 input parameters\n");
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

    Matrix const walk = MatrixCreateToFill(n + 1, 1);
    Matrix const increments = MatrixCreateToFill(n, 1);
    stable_walk(alpha, beta, mu, sigma, n, MatrixGetPr(walk), MatrixGetPr(increments));
    ReturnParam(walk);
    ReturnParam(increments);
}
