// Timing a kernel beside its literal form in one run, and the line that
// reports the pair: both times, the ratio, and whether the outputs are the
// same bits.
#ifndef BENCH_SIDE_BY_SIDE_H
#define BENCH_SIDE_BY_SIDE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

// The shortest of `repetitions` runs: the least disturbed by a busy machine.
inline double BestSeconds(int repetitions, std::function<void()> const& run) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        auto const start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Prints one line; true when the two outputs hold the same bits.
inline bool Report(char const* what, double literal, double fast, std::vector<double> const& a,
                   std::vector<double> const& b) {
    bool const same = a.size() == b.size() &&
                      std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    std::printf("%-44s literal %9.3f ms   kernel %8.3f ms   ratio %6.1fx   %s\n", what,
                literal * 1e3, fast * 1e3, literal / fast, same ? "identical" : "OUTPUT DIFFERS");
    return same;
}

#endif
