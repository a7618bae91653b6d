#include "rugmap/engine.h"

#include "rugmap/band_measure.h"
#include "rugmap/band_threads.h"
#include "rugmap/measures.h"
#include "rugmap/radius_fit.h"
#include "rugmap/row_kernels.h"
#include "rugmap/vector_log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using rugmap_engine::Index;
using rugmap_engine::BandMeasure;
using rugmap_engine::Source;

// Output rows and columns that need measuring; everything else is 0.
struct Region {
    Index top = 0, bottom = 0, left = 0, right = 0;  // half-open
    bool Empty() const { return top >= bottom || left >= right; }
};

// Pixels measured at every radius 0 ... radius: those at least the halo
// away from every edge.
Region MeasuredAt(Measure measure, Index width, Index height, int radius) {
    Index const halo = RugmapHalo(MesId(measure), radius);
    return Region{halo, height - halo, halo, width - halo};
}

Region Intersect(Region a, Region b) {
    return {std::max(a.top, b.top), std::min(a.bottom, b.bottom), std::max(a.left, b.left),
            std::min(a.right, b.right)};
}

// Storage of one thread: the measures' bands, one row of each measure and
// of its logarithms, and the fit's running sums.
struct Worker {
    BandMeasure image;
    std::optional<BandMeasure> reference;
    std::vector<double> row, refRow, logs, refLogs;
    rugmap_engine::FitSums fit;
    Worker(Measure measure, std::optional<Measure> refmeasure, int width, int height, int nres)
        : image(measure, width, height, nres) {
        if (refmeasure) reference.emplace(*refmeasure, width, height, nres);
    }
};

// Writes rows y0 ... y1-1, columns x0 ... x1-1 of a band (row y at
// band + (y - y0) * width) into the caller's exponents; across the rows a
// few columns at a time where the caller's rows are not contiguous.
void PutBand(double const* band, Index width, Index y0, Index y1, Index x0, Index x1,
             double* exponents, Index outRowStride, Index outColStride) {
    if (std::abs(outColStride) <= std::abs(outRowStride)) {
        for (Index y = y0; y < y1; ++y) {
            double const* b = band + (y - y0) * width;
            double* e = exponents + y * outRowStride;
            for (Index x = x0; x < x1; ++x) e[x * outColStride] = b[x];
        }
        return;
    }
    constexpr Index tile = 8;
    for (Index xt = x0; xt < x1; xt += tile) {
        Index const xe = std::min(x1, xt + tile);
        for (Index y = y0; y < y1; ++y) {
            double const* b = band + (y - y0) * width;
            double* e = exponents + y * outRowStride;
            for (Index x = xt; x < xe; ++x) e[x * outColStride] = b[x];
        }
    }
}

// Pixels of a row measured and fitted together, kept in the first-level cache.
constexpr Index fitChunk = 512;

}  // namespace

std::int64_t RugmapHalo(int measure, int nres) {
    if (!MesValid(measure)) return 0;  // measures nothing: a map of zeros
    std::int64_t const radius = std::max(nres, 0);
    // A centred grain of radius r reaches r pixels on every side. A split
    // grain reaches r + 1 rows up and columns left and r down and right,
    // but a pixel is measured only with one more row below it and one more
    // column to its right in the image (the last row and column enter no
    // split grain): r + 1 on every side.
    return MesUsesSplitGrain(measure) ? radius + 1 : radius;
}

std::int64_t RugmapHalo(int measure, int refmeasure, int nres) {
    return std::max(RugmapHalo(measure, nres), RugmapHalo(refmeasure, nres));
}

void MultiRadiusMap(double const* image, double const* refimage, int width, int height,
                    std::ptrdiff_t rowStride, std::ptrdiff_t colStride, int measure,
                    int refmeasure, int nres, double* exponents, std::ptrdiff_t outRowStride,
                    std::ptrdiff_t outColStride, EngineOptions options) {
    if (width <= 0 || height <= 0) return;
    if (nres < 0) nres = 0;
    Index const w = width, h = height;
    auto put = [&](Index y, Index x, double e) { exponents[y * outRowStride + x * outColStride] = e; };
    auto zero = [&](Region keep) {
        for (Index y = 0; y < h; ++y)
            for (Index x = 0; x < w; ++x)
                if (y < keep.top || y >= keep.bottom || x < keep.left || x >= keep.right)
                    put(y, x, 0.0);
    };
    bool const reference = refimage != nullptr;
    // As in the definition: a measure that measures nothing leaves its
    // radius-0 plane at 0, and no grain of radius nres fitting leaves plane
    // nres at 0; either way every exponent is 0.
    if (!MesValid(measure) || (reference && !MesValid(refmeasure)) ||
        2 * std::int64_t{nres} + 1 > std::min(width, height)) {
        zero(Region{});
        return;
    }
    Measure const mes = static_cast<Measure>(measure);
    std::optional<Measure> const refmes =
        reference ? std::optional<Measure>(static_cast<Measure>(refmeasure)) : std::nullopt;
    // Plain mode fits only where the largest grain fits (P_nres is 0
    // elsewhere); reference mode wherever both radius-0 values exist.
    Region const fitted = reference ? Intersect(MeasuredAt(mes, w, h, 0),
                                                MeasuredAt(*refmes, w, h, 0))
                                    : MeasuredAt(mes, w, h, nres);
    zero(fitted);
    if (fitted.Empty()) return;

    rugmap_engine::BandFootprint footprint = BandMeasure::Footprint(mes);
    if (reference) {
        rugmap_engine::BandFootprint const ref = BandMeasure::Footprint(*refmes);
        footprint.heldArrays += ref.heldArrays;
        footprint.bandArrays += ref.bandArrays;
    }
    footprint.bandArrays += rugmap_engine::FitSums::Arrays(reference);
    int const threads = rugmap_engine::ThreadCount(options);
    // Column tiles: a tile's rows and sums stay in a core's own cache
    // across the radii, at the cost of recomputing the halo's columns on
    // each side.
    Index const margin = reference ? RugmapHalo(measure, refmeasure, nres)
                                   : RugmapHalo(measure, nres);
    Index const tileColumns = rugmap_engine::TileColumns(nres, fitted.right - fitted.left);
    Index const tiles = (fitted.right - fitted.left + tileColumns - 1) / tileColumns;
    Index const bandRows =
        rugmap_engine::BandRows(options, std::min(w, tileColumns + 2 * margin), nres,
                                footprint.heldArrays, footprint.bandArrays,
                                fitted.bottom - fitted.top);
    LogRowFunction const logRow = ChooseLogRow();
    rugmap_engine::SideWeights const sides = rugmap_engine::LogSides(nres, logRow);
    double const radii = static_cast<double>(nres + 1);
    Source const src{image, rowStride, colStride};
    Source const refsrc{refimage, rowStride, colStride};
    bool const direct = outColStride == 1;

    std::vector<Worker> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) workers.emplace_back(mes, refmes, width, height, nres);

    rugmap_engine::ForBands(fitted.top, fitted.bottom, bandRows, tiles, threads,
                            [&](int thread, int y0, int y1, Index tile) {
        Worker& worker = workers[static_cast<std::size_t>(thread)];
        // Output columns t0 ... t1-1, held columns c0 ... c1-1; the band's
        // arrays are indexed by the column less c0, tileWidth being their width.
        Index const t0 = fitted.left + tile * tileColumns;
        Index const t1 = std::min(fitted.right, t0 + tileColumns);
        Index const c0 = std::max<Index>(0, t0 - margin), c1 = std::min(w, t1 + margin);
        Index const tileWidth = c1 - c0;
        worker.row.resize(static_cast<std::size_t>(tileWidth));
        worker.logs.resize(static_cast<std::size_t>(tileWidth));
        worker.image.Load(Source{src.data + c0 * src.colStride, src.rowStride, src.colStride},
                          y0, y1, tileWidth);
        if (reference) {
            worker.refRow.resize(static_cast<std::size_t>(tileWidth));
            worker.refLogs.resize(static_cast<std::size_t>(tileWidth));
            worker.reference->Load(Source{refsrc.data + c0 * refsrc.colStride,
                                          refsrc.rowStride, refsrc.colStride},
                                   y0, y1, tileWidth);
        }
        worker.fit.Resize(reference, Index{y1} - y0, tileWidth);
        Index const x0 = t0 - c0, x1 = t1 - c0;
        // Exponents go straight into the caller's rows where their elements
        // are contiguous (one pass over the output less); elsewhere into the
        // fit's block, put across afterwards.
        auto finished = [&](double* block, int y) {
            return direct ? exponents + y * outRowStride + c0 : block;
        };
        for (int k = 0; k <= nres; ++k) {
            worker.image.Grow(k);
            if (reference) worker.reference->Grow(k);
            double const a = sides.centred[static_cast<std::size_t>(k)];
            for (int y = y0; y < y1; ++y) {
                // A piece of the row at a time, measured, its logarithms
                // taken and added to the fit while it is in the first-level
                // cache.
                for (Index xa = x0; xa < x1; xa += fitChunk) {
                    Index const xb = std::min(x1, xa + fitChunk);
                    double* const p = worker.row.data();
                    double* const logs = worker.logs.data();
                    worker.image.Row(k, y, p, xa, xb);
                    logRow(p + xa, logs + xa, xb - xa);
                    if (!reference) {
                        rugmap_engine::PlainFitRow const sums = worker.fit.Plain(y - y0);
                        rugmap_engine::AddPlainRadius(sums, k, p, logs, a, xa, xb);
                        if (k == nres)
                            rugmap_engine::FinishPlainRow(sums, p, radii, sides.variance,
                                                          finished(sums.first, y), xa, xb);
                        continue;
                    }
                    double* const q = worker.refRow.data();
                    double* const refLogs = worker.refLogs.data();
                    worker.reference->Row(k, y, q, xa, xb);
                    logRow(q + xa, refLogs + xa, xb - xa);
                    rugmap_engine::ReferenceFitRow const sums = worker.fit.Reference(y - y0);
                    rugmap_engine::AddReferenceRadius(sums, k, p, q, logs, refLogs, xa, xb);
                    if (k == nres)
                        rugmap_engine::FinishReferenceRow(sums, radii, finished(sums.firstP, y),
                                                          xa, xb);
                }
            }
        }
        if (!direct)
            PutBand(worker.fit.Exponents(), tileWidth, y0, y1, x0, x1,
                    exponents + c0 * outColStride, outRowStride, outColStride);
    });
}

void MultiRadiusPlanes(int measure, double const* image, int width, int height, int nres,
                       double* planes, EngineOptions options) {
    if (width <= 0 || height <= 0) return;
    if (nres < 0) nres = 0;
    Index const w = width, h = height, npix = w * h;
    if (!MesValid(measure)) {
        std::fill(planes, planes + (Index{nres} + 1) * npix, 0.0);
        return;
    }
    Measure const mes = static_cast<Measure>(measure);
    rugmap_engine::BandFootprint const footprint = BandMeasure::Footprint(mes);
    int const threads = rugmap_engine::ThreadCount(options);
    Index const bandRows = rugmap_engine::BandRows(options, w, nres, footprint.heldArrays,
                                                   footprint.bandArrays, h);
    Source const src{image, w, 1};
    std::vector<Worker> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) workers.emplace_back(mes, std::nullopt, width, height, nres);
    rugmap_engine::ForBands(0, h, bandRows, 1, threads, [&](int thread, int y0, int y1, Index) {
        Worker& worker = workers[static_cast<std::size_t>(thread)];
        worker.image.Load(src, y0, y1, w);
        for (int k = 0; k <= nres; ++k) {
            worker.image.Grow(k);
            for (int y = y0; y < y1; ++y)
                worker.image.Row(k, y, planes + k * npix + Index{y} * w, 0, w);
        }
    });
}
