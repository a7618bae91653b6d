/*
 * Computes one rugmap measure for a band of image rows [y0, y1), radius by radius. Load copies the
 * band and its margin rows from the strided source into raw_, derives the per-pixel quantities and
 * sizes the buffers. Grow(k) extends each quantity's row and column segments, and for the halves
 * method its quarter blocks, from those of radius k - 1, so it is called for k = 0, 1, 2 ... in
 * turn. Row(k, y, ...) then writes one output row at that radius. Centred measures reduce square
 * grains of side 2k + 1 ring by ring; halves measures compare means of half windows built from
 * quarter blocks of side k + 1.
 */
#include "rugmap/band_measure.h"

#include "rugmap/regularity_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rugmap_engine {

namespace {

// Pixels of a row of per-grain work kept in the first-level cache at once.
constexpr Index grainChunk = 256;

}  // namespace

BandMeasure::BandMeasure(Measure measure, int width, int height, int nres)
    : measure_(measure), recipe_(RecipeOf(measure)), width_(width), height_(height),
      nres_(nres) {}

// Counts per-pixel arrays: heldArrays span all held rows, bandArrays only the band rows. For
// example, two quantities, a raw value and a square, with a centred method: 1 + 4 + 1 = 6 held
// arrays and 2 band arrays.
BandFootprint BandMeasure::Footprint(Measure measure) {
    Recipe const r = RecipeOf(measure);
    BandFootprint f;
    f.heldArrays = 1 + 2 * r.quantities;  // raw values, row and column segments
    for (int j = 0; j < r.quantities; ++j)
        if (r.quantity[j] != Quantity::value) ++f.heldArrays;
    if (r.method == Method::halves)
        f.heldArrays += r.quantities;  // quarter blocks
    f.bandArrays = r.quantities;  // grain sums, or the split grains' kept half means
    return f;
}

// Rows are held from y0 - nres - 1 to y1 + nres - 1, clipped to the image. The extra row above
// serves SplitRow, whose upper block starts side = k + 1 rows above y. For y0 = 10, y1 = 20, nres
// = 3: rows 6 to 22 are held, 17 rows.
void BandMeasure::Load(Source const& src, int y0, int y1, Index columns) {
    width_ = columns;
    Index const w = width_;
    y0_ = y0;
    firstHeld_ = std::max<Index>(0, Index{y0} - nres_ - 1);
    Index const endHeld = std::min<Index>(height_, Index{y1} + nres_);
    heldRows_ = endHeld - firstHeld_;
    Index const held = heldRows_ * w;
    raw_.resize(static_cast<std::size_t>(held));
    // A source whose columns step less than its rows is read row by row; otherwise the tiled loop
    // below is used.
    if (std::abs(src.colStride) < std::abs(src.rowStride)) {
        for (Index r = 0; r < heldRows_; ++r) {
            double const* s = src.data + (firstHeld_ + r) * src.rowStride;
            double* d = raw_.data() + r * w;
            for (Index x = 0; x < w; ++x) d[x] = s[x * src.colStride];
        }
    } else {
        // Columns a few at a time: each is read along its length while the
        // rows are written in runs.
        constexpr Index tile = 8;
        for (Index xt = 0; xt < w; xt += tile) {
            Index const xe = std::min(w, xt + tile);
            for (Index r = 0; r < heldRows_; ++r) {
                double const* s = src.data + (firstHeld_ + r) * src.rowStride;
                double* d = raw_.data() + r * w;
                for (Index x = xt; x < xe; ++x) d[x] = s[x * src.colStride];
            }
        }
    }
    bool const split = recipe_.method == Method::halves;
    Index const bandRows = Index{y1} - y0;
    for (int j = 0; j < recipe_.quantities; ++j) {
        Quantity const q = recipe_.quantity[j];
        // A plain value quantity keeps no array of its own.
        if (q == Quantity::value) {
            quantity_[j].clear();
        } else {
            quantity_[j].resize(static_cast<std::size_t>(held));
            double* const d = quantity_[j].data();
            double const* const v = raw_.data();
            // The powers in loops of their own, which vectorise.
            switch (q) {
            case Quantity::square: for (Index i = 0; i < held; ++i) d[i] = MesSquare(v[i]); break;
            case Quantity::cube: for (Index i = 0; i < held; ++i) d[i] = MesCube(v[i]); break;
            case Quantity::aboveFloor:
                for (Index i = 0; i < held; ++i) d[i] = QuantityOf(Quantity::aboveFloor, v[i]);
                break;
            case Quantity::notNaN:
                for (Index i = 0; i < held; ++i) d[i] = QuantityOf(Quantity::notNaN, v[i]);
                break;
            default: for (Index i = 0; i < held; ++i) d[i] = QuantityOf(q, v[i]); break;
            }
        }
        rowSegments_[j].resize(static_cast<std::size_t>(held));
        columnSegments_[j].resize(static_cast<std::size_t>(held));
        // Halves blocks are needed at every held top row, because SplitRow reads blocks starting
        // side rows above y. Centred grain sums are needed only for the band rows, which RingRow
        // writes at y - y0_.
        Index const blockRows = split ? heldRows_ : bandRows;
        blocks_[j].resize(static_cast<std::size_t>(blockRows * w));
    }
    // meansBelow_ and meansKept_ have one entry per band row and start empty. ups_ and across_ are
    // scratch space for a single row.
    if (split) {
        meansBelow_.resize(static_cast<std::size_t>(bandRows * w));
        ups_.resize(static_cast<std::size_t>(w));
        across_.resize(static_cast<std::size_t>(w));
        meansKept_.assign(static_cast<std::size_t>(bandRows), MeansKept());
    }
    if (recipe_.method == Method::againstMean) {
        mean_.resize(static_cast<std::size_t>(w));
        pass_.resize(static_cast<std::size_t>(w));
        tolerance_.resize(static_cast<std::size_t>(w));
    }
}

void BandMeasure::Grow(int k) {
    if (k == 0) return;  // radius 0: the quantities themselves
    if (recipe_.method == Method::halves) {
        GrowSplit(k);
        return;
    }
    switch (recipe_.reduction) {
    case Reduction::sum: GrowCentred<Reduction::sum>(k); break;
    case Reduction::min: GrowCentred<Reduction::min>(k); break;
    case Reduction::max: GrowCentred<Reduction::max>(k); break;
    }
}

// A row segment starting at x covers x to x + len - 1, so growing it from 2k - 1 to 2k + 1 adds
// the two values at offsets len - 2 and len - 1. For k = 2, the segment of 5 is the segment of 3
// plus q[x + 3] + q[x + 4]. Column segments stay two shorter: the ring's side columns exclude the
// corners, which the top and bottom row segments already cover. When the row segment is wider than
// the band, the row growth is skipped.
template <Reduction r>
void BandMeasure::GrowCentred(int k) {
    Index const w = width_;
    for (int j = 0; j < recipe_.quantities; ++j) {
        double const* q = QuantityRows(j);
        double* rows = rowSegments_[j].data();
        double* columns = columnSegments_[j].data();
        // Row segments from length 2k-1 to 2k+1.
        Index const len = 2 * Index{k} + 1;
        double const* rowsBefore = RowSegments(j, k - 1);
        if (len <= w)
            for (Index row = 0; row < heldRows_; ++row) {
                double const* a = q + row * w + len - 2;
                double const* b = q + row * w + len - 1;
                ReduceTwo(r, rows + row * w, rowsBefore + row * w, a, b, w - len + 1);
            }
        // Column segments from length 2k-3 to 2k-1.
        Index const columnLen = 2 * Index{k} - 1;
        if (k > 1) {
            double const* columnsBefore = ColumnSegments(j, k - 1);
            for (Index top = 0; top + columnLen <= heldRows_; ++top) {
                double const* a = q + (top + columnLen - 2) * w;
                double const* b = q + (top + columnLen - 1) * w;
                ReduceTwo(r, columns + top * w, columnsBefore + top * w, a, b, w);
            }
        }
    }
}

void BandMeasure::GrowSplit(int k) {
    constexpr Reduction r = Reduction::sum;
    Index const w = width_;
    for (int j = 0; j < recipe_.quantities; ++j) {
        double const* q = QuantityRows(j);
        double* rows = rowSegments_[j].data();
        double* columns = columnSegments_[j].data();
        double* blocks = blocks_[j].data();
        Index const side = Index{k} + 1;  // quarter side from k to k+1
        if (side > w || side > heldRows_) {
            // Too large for the band from now on; later radii skip it too,
            // and the blocks must not stay read from the quantity.
            if (k == 1) std::copy(q, q + heldRows_ * w, blocks);
            continue;
        }
        double const* rowsBefore = RowSegments(j, k - 1);
        // Row segments of length side are grown from side - 1 by adding the value at offset side -
        // 1. Column segments have length side - 1 and gain row top + side - 2. At k = 1 that
        // length is 1, so no column update is made.
        for (Index row = 0; row < heldRows_; ++row)
            ReduceOne(r, rows + row * w, rowsBefore + row * w, q + row * w + side - 1,
                      w - side + 1);
        if (k > 1) {
            double const* columnsBefore = ColumnSegments(j, k - 1);
            for (Index top = 0; top + side - 1 <= heldRows_; ++top)
                ReduceOne(r, columns + top * w, columnsBefore + top * w,
                          q + (top + side - 2) * w, w);
        }
        // The block grows by its new bottom row and its new right column.
        double const* blocksBefore = QuarterBlocks(j, k - 1);
        double const* columnsNow = ColumnSegments(j, k);
        // Block (top, x) of side s is the block of side s - 1, plus the row segment of length s on
        // row top + s - 1, plus the column segment of length s - 1 on column x + s - 1. For k = 1
        // this sums the four pixels of a 2 by 2 block.
        for (Index top = 0; top + side <= heldRows_; ++top) {
            double const* bottom = rows + (top + side - 1) * w;
            double const* right = columnsNow + top * w + side - 1;
            ReduceTwo(r, blocks + top * w, blocksBefore + top * w, bottom, right, w - side + 1);
        }
    }
}

// Grain sums for band row y at radius k add a ring to the radius k - 1 sums. The ring has a top
// row segment on row y - k and a bottom one on row y + k, each of 2k + 1 values starting at x - k.
// Its left and right column segments on columns x - k and x + k start at row y - k + 1. The
// -radius offsets let index x address the segment that starts at x - radius.
template <Reduction r>
void BandMeasure::RingRow(int k, Index y, Index x0, Index x1) {
    if (k == 0) return;
    Index const w = width_;
    Index const radius = k;
    for (int j = 0; j < recipe_.quantities; ++j) {
        double* grains = blocks_[j].data() + (y - y0_) * w;
        double const* before = CentredSums(j, k - 1, y);
        double const* rows = rowSegments_[j].data();
        double const* top = rows + (y - radius - firstHeld_) * w - radius;
        double const* bottom = rows + (y + radius - firstHeld_) * w - radius;
        double const* columns = ColumnSegments(j, k);
        double const* left = columns + (y - radius + 1 - firstHeld_) * w - radius;
        double const* right = columns + (y - radius + 1 - firstHeld_) * w + radius;
        ReduceRing(r, grains + x0, before + x0, top + x0, bottom + x0, left + x0, right + x0,
                   x1 - x0);
    }
}

void BandMeasure::Row(int k, int y, double* out, Index xa, Index xb) {
    Index const w = width_;
    if (recipe_.method == Method::halves) {
        SplitRow(k, y, out, xa, xb);
        return;
    }
    Index const radius = k;
    // A pixel whose grain would cross the image's top or bottom edge gets 0. So does every pixel
    // when the grain is wider than the band.
    if (y < radius || y >= height_ - radius || 2 * radius + 1 > w) {
        std::fill(out + xa, out + xb, 0.0);
        return;
    }
    // Only [x0, x1) is computed; the parts of [xa, xb) within radius of either side are zeroed.
    // For w = 100, k = 3, xa = 0, xb = 50: 0 to 2 are zeroed and x0 = 3, x1 = 50.
    Index const x0 = std::max(xa, radius), x1 = std::min(xb, w - radius);
    std::fill(out + xa, out + std::max(xa, std::min(xb, radius)), 0.0);
    std::fill(out + std::min(xb, std::max(xa, w - radius)), out + xb, 0.0);
    if (x0 >= x1) return;
    switch (recipe_.reduction) {
    case Reduction::sum: RingRow<Reduction::sum>(k, y, x0, x1); break;
    case Reduction::min: RingRow<Reduction::min>(k, y, x0, x1); break;
    case Reduction::max: RingRow<Reduction::max>(k, y, x0, x1); break;
    }
    if (recipe_.method == Method::againstMean)
        AgainstMeanRow(k, y, out, x0, x1);
    else
        CentredRow(k, y, out, x0, x1);
}

// The measures' formulas (measures.h) on the grown sums.
void BandMeasure::CentredRow(int k, Index y, double* out, Index x0, Index x1) {
    Index const w = width_;
    Index const radius = k;
    // The pixel count of the grain: k = 2 gives 25.
    double const n = static_cast<double>((2 * radius + 1) * (2 * radius + 1));
    double const* first = CentredSums(0, k, y);
    double const* second = recipe_.quantities > 1 ? CentredSums(1, k, y) : nullptr;
    // Top-left value of each grain, for "min" and "max".
    double const* corner = raw_.data() + (y - radius - firstHeld_) * w - radius;
    switch (measure_) {
    case Measure::sum:
    case Measure::var:
        DivideRow(out + x0, first + x0, n, x1 - x0);
        break;
    case Measure::min:
    case Measure::max:
        RunningEndsRow(recipe_.reduction, out + x0, first + x0, corner + x0, MesMinFloor,
                       x1 - x0);
        break;
    case Measure::asym:
        for (Index x = x0; x < x1; ++x) out[x] = MesAsym(first[x], second[x], n);
        break;
    case Measure::aplat:
        for (Index x = x0; x < x1; ++x) out[x] = MesAplat(first[x], second[x], n);
        break;
    case Measure::contrast:
        for (Index x = x0; x < x1; ++x) out[x] = MesContrast(first[x], second[x], n);
        break;
    case Measure::lognorm:
        for (Index x = x0; x < x1; ++x) out[x] = MesLognorm(first[x], second[x], n);
        break;
    case Measure::varlog:
        for (Index x = x0; x < x1; ++x) out[x] = MesVarlog(first[x], second[x], n);
        break;
    case Measure::rho:
        for (Index x = x0; x < x1; ++x) out[x] = MesRho(first[x], second[x], n);
        break;
    case Measure::pow:
        for (Index x = x0; x < x1; ++x) out[x] = MesPow(first[x], second[x], n, RugmapParam);
        break;
    case Measure::logpow:
        for (Index x = x0; x < x1; ++x)
            out[x] = MesLogpow(first[x], second[x], n, RugmapParam);
        break;
    case Measure::ecart: case Measure::iso: case Measure::riso:
    case Measure::frontmax: case Measure::frontmin: case Measure::diffh:
    case Measure::diffv: case Measure::diffmin: case Measure::diffmax:
        break;  // AgainstMeanRow and SplitRow
    }
}

// "ecart", "iso", "riso": every grain value against the grain mean, in
// window order for each pixel, a chunk of neighbouring pixels at a time.
void BandMeasure::AgainstMeanRow(int k, Index y, double* out, Index xa, Index xb) {
    Index const w = width_;
    Index const radius = k;
    Index const side = 2 * radius + 1;
    double const n = static_cast<double>(side * side);
    double const* sums = CentredSums(0, k, y);
    double* mean = mean_.data();
    double* pass = pass_.data();
    double* tolerance = tolerance_.data();
    // The grain of pixel x starts at grainTop + x.
    double const* grainTop = raw_.data() + (y - radius - firstHeld_) * w - radius;
    for (Index x0 = xa; x0 < xb; x0 += grainChunk) {
        Index const count = std::min(grainChunk, xb - x0);
        for (Index x = x0; x < x0 + count; ++x) mean[x] = MesMean(sums[x], n);
        auto overGrain = [&](auto add) {
            std::fill(pass + x0, pass + x0 + count, 0.0);
            for (Index dy = 0; dy < side; ++dy)
                for (Index dx = 0; dx < side; ++dx) add(grainTop + dy * w + dx + x0);
        };
        switch (measure_) {
        case Measure::ecart:
            overGrain([&](double const* v) { AddDeviations(pass + x0, v, mean + x0, count); });
            break;
        case Measure::iso:
            overGrain([&](double const* v) {
                CountClose(pass + x0, v, mean + x0, RugmapParam, count);
            });
            break;
        case Measure::riso:
            overGrain([&](double const* v) {
                AddSquaredDeviations(pass + x0, v, mean + x0, count);
            });
            // riso needs the tolerance before the second pass, because overGrain zeroes pass again
            // before counting.
            for (Index x = x0; x < x0 + count; ++x)
                tolerance[x] = MesRIsoTolerance(pass[x], n, RugmapParam);
            overGrain([&](double const* v) {
                CountCloseEach(pass + x0, v, mean + x0, tolerance + x0, count);
            });
            break;
        case Measure::sum: case Measure::var: case Measure::min: case Measure::max:
        case Measure::asym: case Measure::aplat: case Measure::contrast:
        case Measure::lognorm: case Measure::varlog: case Measure::rho: case Measure::pow:
        case Measure::logpow: case Measure::frontmax: case Measure::frontmin:
        case Measure::diffh: case Measure::diffv: case Measure::diffmin:
        case Measure::diffmax:
            break;  // CentredRow and SplitRow
        }
        for (Index x = x0; x < x0 + count; ++x) out[x] = pass[x] / n;
    }
}

void BandMeasure::SplitRow(int k, Index y, double* out, Index xa, Index xb) {
    Index const w = width_;
    Index const side = Index{k} + 1;
    // Halves windows reach side rows and columns from y and x, so pixels that close to an edge get
    // 0.
    if (y < side || y > height_ - side - 1 || 2 * side + 1 > w) {
        std::fill(out + xa, out + xb, 0.0);
        return;
    }
    Index const x0 = std::max(xa, side), x1 = std::min(xb, w - side);
    std::fill(out + xa, out + std::max(xa, std::min(xb, side)), 0.0);
    std::fill(out + std::min(xb, std::max(xa, w - side)), out + xb, 0.0);
    if (x0 >= x1) return;
    // The pixel count of two quarter blocks, which make a half window.
    double const n = static_cast<double>(2 * side * side);
    double const* blocks = QuarterBlocks(0, k);
    // The lower block covers rows y to y + side - 1, and the upper block covers rows y - side to y
    // - 1.
    double const* lower = blocks + (y - firstHeld_) * w;
    double const* upper = blocks + (y - side - firstHeld_) * w;
    bool const vertical = measure_ != Measure::diffh, horizontal = measure_ != Measure::diffv;
    double const* ups = nullptr;
    double* downs = nullptr;
    if (vertical) {
        // This row's lower halves are the upper halves of the row `side`
        // below: kept for it, at this radius.
        Index const row = y - y0_;
        MeansKept& kept = meansKept_[static_cast<std::size_t>(row)];
        downs = meansBelow_.data() + row * w;
        PairMeans(downs + x0, lower + x0 - side, lower + x0, n, x1 - x0);
        // A call that continues the same row at the same radius extends the kept column range; any
        // other call replaces it.
        if (kept.radius == k && kept.end == x0)
            kept.end = x1;
        else
            kept = MeansKept{k, x0, x1};
        Index const above = y - side - y0_;
        MeansKept const* aboveKept =
            above >= 0 ? &meansKept_[static_cast<std::size_t>(above)] : nullptr;
        // The lower-half means of row y - side are this row's upper-half means. They are reused
        // when that row is in the band, was computed at this radius and covers [x0, x1); otherwise
        // they are recomputed into ups_.
        if (aboveKept && aboveKept->radius == k && aboveKept->begin <= x0 &&
            x1 <= aboveKept->end) {
            ups = meansBelow_.data() + above * w;
        } else {
            PairMeans(ups_.data() + x0, upper + x0 - side, upper + x0, n, x1 - x0);
            ups = ups_.data();
        }
    }
    // Each across_ entry is the mean of the strip of width side formed by the upper and lower
    // blocks at one column. Entries run from x0 - side to x1 - 1, so that both the left and right
    // strips of every pixel are present; x0 >= side keeps the index at 0 or above.
    if (horizontal)
        PairMeans(across_.data() + x0 - side, upper + x0 - side, lower + x0 - side, n,
                  x1 - x0 + side);
    SplitMeasureRow(measure_, out, ups, downs, across_.data(), side, x0, x1);
}

}  // namespace rugmap_engine
