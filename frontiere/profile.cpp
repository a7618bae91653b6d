/*
 * Turns an interval [low, high] into the start and end arguments of Alpha_1 or Alpha_2 and runs
 * that search. The bounds are centred on the interval and negated for Alpha_2, whose output
 * negates them back.
 */
#include "frontiere/profile.h"

#include "frontiere/frontier.h"

SearchBounds ProfileSearchBounds(ProfileSearch search, double low, double high) {
    // Halves first: the centre of any two finite bounds is finite.
    double const centre = 0.5 * low + 0.5 * high;
    double const width = high - low;
    // For example, low = 0 and high = 1 give (0.5, 1.5) for Alpha_1, which covers [0, 1]. They
    // give (-0.5, 0.5) for Alpha_2, which covers [-1, 0], and its negated output is again [0, 1].
    double const lower = search == ProfileSearch::fallOff ? centre : -centre;
    return {lower, lower + width};
}

int ExponentProfile(double const* transform, double const* frequencies, double* output,
                    std::int32_t N, std::int32_t n, double epsilon, double low, double high,
                    std::int32_t steps, ProfileSearch search, bool addExponent) {
    SearchBounds const bounds = ProfileSearchBounds(search, low, high);
    auto const run = search == ProfileSearch::fallOff ? Alpha_1 : Alpha_2;
    return run(transform, frequencies, output, N, n, bounds.lower, bounds.upper, steps, epsilon,
               addExponent ? 1 : 0);
}
