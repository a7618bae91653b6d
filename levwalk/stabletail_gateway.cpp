// alpha = stabletail(x, k): the stability index read from the k-th and the
// 2k-th largest values of the sample x (stable_alpha).
#include "interface/matrix_interface.h"
#include "levwalk/gateway_checks.h"
#include "levwalk/stable_library.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

void LAB_stabletail() {
    if (Interf.nrhs != 2) InterfError("stabletail : you must give 2 input parameters, x and k\n");
    ConstMatrix const sample = Interf.prhs[0];
    ConstMatrix const order = Interf.prhs[1];

    if (!MatrixIsReal(sample)) InterfError("stabletail : x must be a real numeric vector\n");
    if (MatrixGetHeight(sample) == 0 || MatrixGetWidth(sample) == 0)
        InterfError("stabletail : x must not be empty\n");
    if (!IsVector(sample)) InterfError("stabletail : x must be a vector\n");
    // One side is 1, so the count is a width or a height: an int32.
    std::int32_t const n = MatrixGetHeight(sample) * MatrixGetWidth(sample);
    double const* const x = MatrixGetPr(sample);
    if (!AllFinite(x, n)) InterfError("stabletail : x must not hold NaN or Inf\n");

    if (!MatrixIsScalar(order)) InterfError("stabletail : k must be a real numeric scalar\n");
    double const kValue = MatrixGetScalar(order);
    if (!IsWholeNumber(kValue) || kValue < 1.0)
        InterfError("stabletail : k must be a whole number, 1 or more\n");
    if (2.0 * kValue > static_cast<double>(n))
        InterfError("stabletail : x must hold at least 2k values\n");
    auto const k = static_cast<std::int32_t>(kValue);

    // stable_alpha reads an ascending copy in positions 1 ... n; slot 0 is
    // never read. The caller's x stays as it is.
    std::vector<double> sorted(static_cast<std::size_t>(n) + 1, 0.0);
    std::copy(x, x + n, sorted.begin() + 1);
    std::sort(sorted.begin() + 1, sorted.end());
    // The 2k-th largest is the smaller of the two values read.
    if (!(sorted[static_cast<std::size_t>(n - 2 * k + 1)] > 0.0))
        InterfError("stabletail : the 2k largest values of x must be positive (pass abs (x) "
                    "for a two-sided sample)\n");

    Matrix const alpha = MatrixCreate(1, 1, "real");
    MatrixGetPr(alpha)[0] = stable_alpha(sorted.data(), k, n);
    ReturnParam(alpha);
}
