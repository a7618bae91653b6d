// The exponent profile of a signal: one exponent per position, read from the
// modulus of a continuous wavelet transform by one of the halving searches
// of frontier.h, with the interval to search given as [low, high].
//
// The searches start at their `lower` argument and move by a quarter, an
// eighth, ... of upper - lower, so they cover lower +- (upper - lower)/2,
// and Alpha_2 returns its exponent negated. ProfileSearchBounds turns
// [low, high] into the arguments that cover it; after k steps a position
// reads the middle of a bracket of width (high - low)/2^k: a criterion that
// keeps one sign throughout reads low + (high - low)/2^(k+1) or
// high - (high - low)/2^(k+1).
//
// The transform and its conventions (n rows of frequencies in cycles per
// sample, N columns of positions, column-major) are those of frontier.h.
#ifndef FRONTIERE_PROFILE_H
#define FRONTIERE_PROFILE_H

#include <cstdint>

// Which search reads the exponent of a position.
enum class ProfileSearch : std::int32_t {
    fallOff = 1,     // Alpha_1: where the steepest fall-off changes sign
    scaleSlope = 2,  // Alpha_2: where the slope across scales changes sign
};

struct SearchBounds {
    double lower;
    double upper;
};

// The lower and upper arguments with which `search` covers [low, high]:
// centre c = low/2 + high/2 and width W = high - low give (c, c + W) for
// Alpha_1 and (-c, -c + W) for Alpha_2.
SearchBounds ProfileSearchBounds(ProfileSearch search, double low, double high);

// ExponentProfile: for every position, the exponent that `search` reads over
// [low, high] in `steps` halving steps, with the neighbourhood half-width
// floor(N*epsilon) and, when addExponent, the exponent added to the
// criterion (the searches' flag). output[i] is written for i = 0 .. N-1.
//
// Returns 0 on success, 1 when working memory could not be taken (nothing
// written then).
int ExponentProfile(double const* transform, double const* frequencies, double* output,
                    std::int32_t N, std::int32_t n, double epsilon, double low, double high,
                    std::int32_t steps, ProfileSearch search, bool addExponent);

#endif
