// The per-radius definition of the regularity map (RegularityMap: one
// measure call per radius, every grain copied), timed on an image read from
// a file, for side-by-side runs with the engine.
// Usage: rugmap_compare_definition FILE WIDTH HEIGHT MEASURE NRES
//   FILE holds WIDTH * HEIGHT doubles, row after row. Prints the seconds of
//   one call and a checksum of the map.
#include "rugmap/measures.h"
#include "rugmap/regularity_map.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT MEASURE NRES\n", argv[0]);
        return 2;
    }
    int const width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    int const measure = GetMes(argv[4]), nres = std::atoi(argv[5]);
    if (width <= 0 || height <= 0 || measure < 0) {
        std::fprintf(stderr, "bad size or measure name\n");
        return 2;
    }
    std::vector<double> image(static_cast<std::size_t>(width) * height), map(image.size());
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f || std::fread(image.data(), sizeof(double), image.size(), f) != image.size()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::fclose(f);
    auto const start = std::chrono::steady_clock::now();
    RegularityMap(image.data(), nullptr, width, height, measure, 0, nres, map.data());
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double checksum = 0.0;
    for (double e : map)
        if (std::isfinite(e)) checksum += e;
    std::printf("%.6f %.10g\n", seconds, checksum);
    return 0;
}
