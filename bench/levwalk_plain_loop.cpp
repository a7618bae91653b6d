// The baseline levwalk is measured against: the stable walk written as one
// plain single-threaded loop over drand48, storing increments and walk.
// Usage: levwalk_plain_loop [n] [repeats]; prints the median rate.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Times the stable walk `repeats` times over `n` variates, by default 10,000,000 variates and 3
// repeats, and reports the median time.
int main(int argc, char** argv) {
    long const n = argc > 1 ? std::atol(argv[1]) : 10000000;
    int const repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    double const alpha = 1.5, beta = 0.5, mu = 0, sigma = 1, pi = 3.141592653589793;
    std::vector<double> walk(n + 1), increments(n), seconds;
    for (int r = 0; r < repeats; ++r) {
        auto const start = std::chrono::steady_clock::now();
        // Each repeat reseeds with its own seed (1, 2, 3, …), so every repeat is reproducible and
        // draws a different sequence.
        srand48(r + 1);
        walk[0] = 0;
        for (long i = 0; i < n; ++i) {
            drand48();
            // u is uniform over (-pi/2, pi/2).
            double const u = (drand48() - 0.5) * pi;
            drand48();
            // w is exponential with mean 1; drand48 lies in [0, 1), so 1 - drand48() lies in (0,
            // 1] and the logarithm stays finite.
            double const w = -std::log(1 - drand48());
            double const p = std::pow(std::cos(u), 1 / alpha);
            double const e = (1 - alpha) / alpha;
            // With alpha 1.5 and beta 0.5: 0.5 * (0.5 * -pi/2) / 1.5 = -pi/12, about -0.2618.
            double const phi0 = (1 - std::fabs(1 - alpha)) * (beta * -1.5707963267948966) / alpha;
            double const a = (u - phi0) * alpha;
            // e is (1 - 1.5) / 1.5 = -1/3.
            double const x = (std::sin(a) / p) * std::pow(std::cos(u - a) / w, e);
            increments[i] = x * sigma + mu;
            // The walk is the running sum of the increments, starting from walk[0] = 0.
            walk[i + 1] = increments[i] + walk[i];
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // The middle of the sorted times: with 3 repeats, index 1.
    double const median = seconds[seconds.size() / 2];
    std::printf("plain loop: %ld variates in %.3f s (median of %d): %.3g variates/s, last %g\n", n,
                median, repeats, n / median, walk[n]);
}
