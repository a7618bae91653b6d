// h = exponentprofile(cwt, freq [, epsilon, interval, steps, search, flag]):
// one exponent per position of a wavelet transform's modulus (profile.h).
// An optional argument given as [] takes its default.
#include "frontiere/profile.h"
#include "interface/matrix_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// With kDefaultHigh, the default interval [low high] is [0, 2].
constexpr double kDefaultLow = 0.0;
constexpr double kDefaultHigh = 2.0;
constexpr std::int32_t kDefaultSteps = 16;
// One neighbour on each side: floor(N * 1.5/N) = 1 for every N.
constexpr double kDefaultNeighbours = 1.5;

// A matrix with a zero dimension, as [] gives, marks an argument that takes its default.
bool IsEmpty(ConstMatrix m) { return MatrixGetWidth(m) == 0 || MatrixGetHeight(m) == 0; }

// Argument i when given and not [].
bool Given(std::int32_t i) { return Interf.nrhs > i && !IsEmpty(Interf.prhs[i]); }

// One row or one column; a 1x1 matrix counts as both.
bool IsVector(ConstMatrix m) { return MatrixGetWidth(m) == 1 || MatrixGetHeight(m) == 1; }

std::int32_t Length(ConstMatrix m) { return std::max(MatrixGetWidth(m), MatrixGetHeight(m)); }

// NaN fails every comparison, and infinities fail the range, so both are rejected.
bool IsWholeNumberIn(double value, double lowest, double highest) {
    return value >= lowest && value <= highest && std::trunc(value) == value;
}

// A real scalar argument, or raises text.
double ReadScalar(std::int32_t i, char const* text) {
    if (!MatrixIsScalar(Interf.prhs[i])) InterfError(text);
    return MatrixGetScalar(Interf.prhs[i]);
}

}  // namespace

void LAB_exponentprofile() {
    // cwt and freq are required, followed by at most five optional arguments in fixed positions.
    if (Interf.nrhs < 2 || Interf.nrhs > 7)
        InterfError("exponentprofile : give cwt and freq, then at most epsilon, [low high], "
                    "steps, search and flag\n");

    ConstMatrix const cwt = Interf.prhs[0];
    // The complex check comes first so that a complex transform gets the message asking for its
    // modulus.
    if (MatrixIsComplex(cwt))
        InterfError("exponentprofile : cwt must be real: pass the modulus, abs(cwt)\n");
    if (!MatrixIsReal(cwt)) InterfError("exponentprofile : cwt must be a real matrix\n");
    // Rows are frequencies and columns are positions.
    std::int32_t const n = MatrixGetHeight(cwt);
    std::int32_t const N = MatrixGetWidth(cwt);
    if (n < 2 || N < 1)
        InterfError("exponentprofile : cwt must have at least 2 rows (frequencies) and 1 column "
                    "(position)\n");

    ConstMatrix const freq = Interf.prhs[1];
    if (!MatrixIsReal(freq) || !IsVector(freq) || Length(freq) != n)
        InterfError("exponentprofile : freq must be a real vector with one frequency per row "
                    "of cwt\n");
    double const* const frequencies = MatrixGetPr(freq);
    // Frequencies must lie in (0, 0.5] cycles per sample; NaN fails f > 0.
    if (!std::all_of(frequencies, frequencies + n, [](double f) { return f > 0.0 && f <= 0.5; }))
        InterfError("exponentprofile : freq must be in cycles per sample, above 0 and at most "
                    "0.5\n");

    // The default makes floor(N * epsilon) = 1; e.g. for N = 65536, floor(65536 * 1.5/65536) = 1.
    double epsilon = kDefaultNeighbours / N;
    if (Given(2)) {
        epsilon = ReadScalar(2, "exponentprofile : epsilon must be a real scalar\n");
        // 0 is allowed, while NaN, infinities and negative values are rejected.
        if (!(std::isfinite(epsilon) && epsilon >= 0.0))
            InterfError("exponentprofile : epsilon must be a finite number, 0 or more\n");
    }

    double low = kDefaultLow, high = kDefaultHigh;
    if (Given(3)) {
        ConstMatrix const interval = Interf.prhs[3];
        if (!MatrixIsReal(interval) || !IsVector(interval) || Length(interval) != 2)
            InterfError("exponentprofile : the interval must be a real pair [low high]\n");
        double const* const bounds = MatrixGetPr(interval);
        low = bounds[0];
        high = bounds[1];
        // NaN bounds fail low < high; e.g. [0 Inf] passes low < high but fails the
        // finite-difference test.
        if (!(low < high && std::isfinite(high - low)))
            InterfError("exponentprofile : the interval [low high] must be finite with "
                        "low < high\n");
    }

    std::int32_t steps = kDefaultSteps;
    if (Given(4)) {
        double const value = ReadScalar(4, "exponentprofile : steps must be a real scalar\n");
        // The range check keeps the cast to int32 exact.
        if (!IsWholeNumberIn(value, 0, std::numeric_limits<std::int32_t>::max()))
            InterfError("exponentprofile : steps must be a whole number, 0 or more\n");
        steps = static_cast<std::int32_t>(value);
    }

    ProfileSearch search = ProfileSearch::fallOff;
    if (Given(5)) {
        double const value = ReadScalar(5, "exponentprofile : search must be 1 or 2\n");
        if (value != 1.0 && value != 2.0) InterfError("exponentprofile : search must be 1 or 2\n");
        // Search 1 selects fallOff and search 2 selects scaleSlope.
        search = value == 1.0 ? ProfileSearch::fallOff : ProfileSearch::scaleSlope;
    }

    bool addExponent = false;
    if (Given(6)) {
        double const value = ReadScalar(6, "exponentprofile : flag must be 0 or 1\n");
        if (value != 0.0 && value != 1.0) InterfError("exponentprofile : flag must be 0 or 1\n");
        addExponent = value == 1.0;
    }

    // One exponent per position, returned as a 1 x N row.
    Matrix const profile = MatrixCreateToFill(1, N);
    // A nonzero return is reported as lack of memory, and the output matrix is released first.
    if (ExponentProfile(MatrixGetPr(cwt), frequencies, MatrixGetPr(profile), N, n, epsilon, low,
                        high, steps, search, addExponent) != 0) {
        MatrixFree(profile);
        InterfError("exponentprofile : Not enough memory\n");
    }
    ReturnParam(profile);
}
