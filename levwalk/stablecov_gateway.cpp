// c = stablecov(x, y, k, p): the covariation estimate of the bivariate sample
// (x(i), y(i)) from its k points of largest modulus (stable_cov).
#include "interface/matrix_interface.h"
#include "levwalk/gateway_checks.h"
#include "levwalk/stable_library.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The texts that name one coordinate of the sample.
struct CoordinateMessages {
    char const* notReal;
    char const* empty;
    char const* notVector;
    char const* notFinite;
};

// One coordinate: a real, non-empty vector of finite values. Returns its
// element count, which fits an int32 since one side is 1.
std::int32_t CheckCoordinate(ConstMatrix m, CoordinateMessages const& messages) {
    if (!MatrixIsReal(m)) InterfError(messages.notReal);
    if (MatrixGetHeight(m) == 0 || MatrixGetWidth(m) == 0) InterfError(messages.empty);
    if (!IsVector(m)) InterfError(messages.notVector);
    std::int32_t const count = MatrixGetHeight(m) * MatrixGetWidth(m);
    if (!AllFinite(MatrixGetPr(m), count)) InterfError(messages.notFinite);
    return count;
}

}  // namespace

void LAB_stablecov() {
    if (Interf.nrhs != 4)
        InterfError("stablecov : you must give 4 input parameters, x, y, k and p\n");
    ConstMatrix const xMatrix = Interf.prhs[0];
    ConstMatrix const yMatrix = Interf.prhs[1];
    ConstMatrix const order = Interf.prhs[2];
    ConstMatrix const exponent = Interf.prhs[3];

    std::int32_t const n = CheckCoordinate(
        xMatrix, {"stablecov : x must be a real numeric vector\n",
                  "stablecov : x must not be empty\n", "stablecov : x must be a vector\n",
                  "stablecov : x must not hold NaN or Inf\n"});
    std::int32_t const yCount = CheckCoordinate(
        yMatrix, {"stablecov : y must be a real numeric vector\n",
                  "stablecov : y must not be empty\n", "stablecov : y must be a vector\n",
                  "stablecov : y must not hold NaN or Inf\n"});
    if (yCount != n) InterfError("stablecov : x and y must have the same number of elements\n");

    if (!MatrixIsScalar(order)) InterfError("stablecov : k must be a real numeric scalar\n");
    double const kValue = MatrixGetScalar(order);
    if (!IsWholeNumber(kValue) || kValue < 1.0)
        InterfError("stablecov : k must be a whole number, 1 or more\n");
    // The scale is the (k+1)-th largest modulus.
    if (kValue >= static_cast<double>(n))
        InterfError("stablecov : x and y must hold more than k points\n");
    auto const k = static_cast<std::int32_t>(kValue);

    if (!MatrixIsScalar(exponent)) InterfError("stablecov : p must be a real numeric scalar\n");
    double const p = MatrixGetScalar(exponent);
    // Below 1 the weight |sin t|^(p-1) is infinite at angle 0.
    if (!(p >= 1.0) || !std::isfinite(p))
        InterfError("stablecov : the exponent p must be a finite number, 1 or more\n");

    double const* const x = MatrixGetPr(xMatrix);
    double const* const y = MatrixGetPr(yMatrix);
    // stable_cov reads the moduli ascending in positions 1 ... n; slot 0 is
    // never read. They are the kernel's own, so that its threshold test
    // compares like with like.
    std::vector<double> moduli(static_cast<std::size_t>(n) + 1, 0.0);
    for (std::int32_t i = 0; i < n; ++i)
        moduli[static_cast<std::size_t>(i) + 1] = stable_modu(x, y, i);
    if (!AllFinite(moduli.data() + 1, n))
        InterfError("stablecov : x and y are too large: the modulus of a point overflows\n");
    std::sort(moduli.begin() + 1, moduli.end());
    if (!(moduli[static_cast<std::size_t>(n - k + 1)] > 0.0))
        InterfError("stablecov : x and y must hold at least k points away from the origin\n");

    Matrix const covariation = MatrixCreate(1, 1, "real");
    MatrixGetPr(covariation)[0] = stable_cov(x, y, n, moduli.data(), k, p);
    ReturnParam(covariation);
}
