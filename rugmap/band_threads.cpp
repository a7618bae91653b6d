#include "rugmap/band_threads.h"

namespace rugmap_engine {

int ThreadCount(EngineOptions const& options) {
    if (options.threads > 0) return options.threads;
    unsigned const cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

Index BandRows(EngineOptions const& options, Index width, int nres, Index heldArrays,
               Index bandArrays, Index rows) {
    if (options.bandRows > 0) return options.bandRows;
    // About 1.5 MB a thread, near a core's own cache, and at least 64 rows so
    // that the halo rows do not outweigh the band.
    double const budget = 1.5 * 1024 * 1024 / 8.0 / static_cast<double>(std::max<Index>(width, 1));
    double const fit = (budget - static_cast<double>(heldArrays) * (2.0 * nres + 2.0)) /
                       static_cast<double>(heldArrays + bandArrays);
    Index const chosen = fit < 64.0 ? 64 : static_cast<Index>(fit);
    return std::max<Index>(1, std::min(chosen, rows));
}

// At least 256 columns and 16 margins, so that the margins recomputed on
// both sides stay near a tenth of the work; tiles of a row of bands share
// the columns evenly.
Index TileColumns(int nres, Index columns) {
    Index const least = std::max<Index>(256, 16 * (Index{nres} + 1));
    Index const tiles = std::max<Index>(1, columns / least);
    return std::max<Index>(1, (columns + tiles - 1) / tiles);
}

}  // namespace rugmap_engine
