// [frontier, grid] = Frontiere(cwt, freq, x, epsilon)
#include "frontiere/frontier.h"
#include "interface/matrix_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The grid handed to Frontiere: 100 exponents starting at 0 with step (2 - 0)/100 = 0.02, so the
// last one is 1.98 and 2 is never reached.
constexpr int kGridSize = 100;
constexpr double kGridLower = 0.0;
constexpr double kGridUpper = 2.0;

// floor(N*x) as a 32-bit index. NaN and values below the range map to the
// lowest index, whose neighbourhood is empty for every half-width the
// estimator can form; values above the range are clamped to the highest.
std::int32_t PositionIndex(int N, double x) {
    // Both bounds are held as doubles so that floor(N*x) can be compared before the cast. For
    // example, N = 1000 and x = 0.25 give 250, while NaN fails the first test and maps to the
    // lowest index.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    double const a = std::floor(N * x);
    if (!(a > lowest)) return std::numeric_limits<std::int32_t>::min();
    if (a >= highest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(a);
}

// A row or a column with at least one element.
bool IsVector(ConstMatrix m) {
    int const width = MatrixGetWidth(m);
    int const height = MatrixGetHeight(m);
    // The smaller dimension must be 1. A 1x1 matrix passes through the height test, and 0x5 or 0x0
    // fail because the smaller side is 0.
    return width < height ? width == 1 : height == 1;
}

// For a vector, the larger dimension is its number of elements.
int Length(ConstMatrix m) { return std::max(MatrixGetWidth(m), MatrixGetHeight(m)); }

}  // namespace

void LAB_frontiere() {
    if (Interf.nrhs != 4) InterfError("Frontiere: il faut 4 parametre");

    ConstMatrix const cwt = Interf.prhs[0];
    if (!MatrixIsNumeric(cwt) || !MatrixIsReal(cwt))
        InterfError("Frontiere: The first parameter (cwt) must be a real matrix\n");
    // Positions are the columns and frequencies are the rows, as frontier.h expects.
    int const N = MatrixGetWidth(cwt);
    int const n = MatrixGetHeight(cwt);
    double const* const transform = MatrixGetPr(cwt);

    ConstMatrix const freq = Interf.prhs[1];
    if (!IsVector(freq))
        InterfError("Frontiere : The second parameter (freq) must be a (1xN) or (Nx1) matrix\n");
    if (Length(freq) != n)
        InterfError("Frontiere : The second parameter (freq) must be of the same height than cwt\n");
    double const* const frequencies = MatrixGetPr(freq);

    if (!MatrixIsScalar(Interf.prhs[2]))
        InterfError("Frontiere : The third parameter (x) must be a scalar\n");
    double const x = MatrixGetScalar(Interf.prhs[2]);

    if (!MatrixIsScalar(Interf.prhs[3]))
        InterfError("Frontiere : The fourth parameter (epsilon) must be a scalar\n");
    double const epsilon = MatrixGetScalar(Interf.prhs[3]);

    Matrix const frontier = MatrixCreate(kGridSize, 1, "real");
    double* const fallOff = MatrixGetPr(frontier);
    Matrix const grid = MatrixCreate(kGridSize, 1, "real");
    double* const exponents = MatrixGetPr(grid);
    // The returned grid is computed directly as i*0.02 (i = 50 gives 1.0), while Frontiere reaches
    // its h by repeated addition.
    for (int i = 0; i < kGridSize; ++i) exponents[i] = (i + i) / 100.0;

    // InterfError throws and never returns, so both results are freed first because nothing has
    // been handed to the host yet.
    if (Frontiere(transform, frequencies, fallOff, N, n, PositionIndex(N, x), kGridLower,
                  kGridUpper, kGridSize, epsilon) != 0) {
        MatrixFree(frontier);
        MatrixFree(grid);
        InterfError("Frontiere : Not enough memory\n");
    }
    // The results come out in the order [frontier, grid]. ReturnParam keeps only as many as the
    // caller has slots for, with at least one.
    ReturnParam(frontier);
    ReturnParam(grid);
}
