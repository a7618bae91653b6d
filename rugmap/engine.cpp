#include "rugmap/engine.h"

#include "rugmap/measures.h"
#include "rugmap/regularity_map.h"
#include "rugmap/vector_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>


namespace {

using Index = std::ptrdiff_t;

constexpr double fitFloor = 1e-10;
constexpr double minFloor = 1e-7;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Per-pixel quantities whose grain sums (or minima, maxima) the measures use.
enum class Quantity { value, square, cube, fourth, logValue, logSquare, power, logPower,
                      aboveFloor, notNaN };
enum class Combine { sum, min, max };

struct Recipe {
    bool split = false;
    Combine combine = Combine::sum;
    int count = 1;  // quantities used, 1 or 2
    Quantity quantity[2] = {Quantity::value, Quantity::value};
};

Recipe RecipeOf(int measure) {
    Recipe r;
    auto two = [&r](Quantity a, Quantity b) {
        r.count = 2;
        r.quantity[0] = a;
        r.quantity[1] = b;
    };
    switch (measure) {
    case 1: r.quantity[0] = Quantity::square; break;
    case 3: r.quantity[0] = Quantity::aboveFloor; r.combine = Combine::min; break;
    case 4: r.quantity[0] = Quantity::notNaN; r.combine = Combine::max; break;
    case 7: two(Quantity::square, Quantity::cube); break;
    case 8: two(Quantity::square, Quantity::fourth); break;
    case 9: two(Quantity::value, Quantity::square); break;
    case 10: two(Quantity::value, Quantity::logValue); break;
    case 11: two(Quantity::logValue, Quantity::logSquare); break;
    case 12: two(Quantity::value, Quantity::logValue); break;
    case 13: two(Quantity::value, Quantity::power); break;
    case 14: two(Quantity::logValue, Quantity::logPower); break;
    default: r.split = MesUsesSplitGrain(measure); break;
    }
    return r;
}

// The same expression as the per-grain definition for one value; values
// that a sum skips there contribute 0.0 here, which changes no sum.
double QuantityOf(Quantity q, double v) {
    switch (q) {
    case Quantity::value: return v;
    case Quantity::square: return v * v;
    case Quantity::cube: return v * (v * v);
    case Quantity::fourth: return v * (v * v * v);
    case Quantity::logValue: return v > 0.0 ? std::log(v) : 0.0;
    case Quantity::logSquare:
        if (v > 0.0) {
            double const l = std::log(v);
            return l * l;
        }
        return 0.0;
    case Quantity::power: return v > 0.0 ? std::pow(v, RugmapParam) : 0.0;
    case Quantity::logPower: return v > 0.0 ? std::pow(std::log(v), RugmapParam) : 0.0;
    case Quantity::aboveFloor: return v > minFloor ? v : infinity;
    case Quantity::notNaN: return std::isnan(v) ? -infinity : v;
    }
    return v;
}

template <Combine c>
inline double Join(double a, double b) {
    if constexpr (c == Combine::sum) return a + b;
    else if constexpr (c == Combine::min) return b < a ? b : a;
    else return b > a ? b : a;
}


// --- vectorised per-grain passes ("ecart", "iso", "riso") -----------------

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define RUGMAP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define RUGMAP_CLONES
#endif

RUGMAP_CLONES
void AddDeviations(double* acc, double const* v, double const* mean, Index count) {
    for (Index i = 0; i < count; ++i) acc[i] += std::fabs(v[i] - mean[i]);
}

RUGMAP_CLONES
void AddSquaredDeviations(double* acc, double const* v, double const* mean, Index count) {
    for (Index i = 0; i < count; ++i) {
        double const d = v[i] - mean[i];
        acc[i] += d * d;
    }
}

RUGMAP_CLONES
void CountClose(double* acc, double const* v, double const* mean, double tolerance,
                Index count) {
    for (Index i = 0; i < count; ++i)
        acc[i] += std::fabs(v[i] - mean[i]) < tolerance ? 1.0 : 0.0;
}

RUGMAP_CLONES
void CountCloseEach(double* acc, double const* v, double const* mean, double const* tolerance,
                    Index count) {
    for (Index i = 0; i < count; ++i)
        acc[i] += std::fabs(v[i] - mean[i]) < tolerance[i] ? 1.0 : 0.0;
}

// --- vectorised row kernels of the growth, the finishing and the fit -------
//
// Additions, minima, maxima and divisions round alike at any vector width
// (no contraction), so every clone gives the same bits.

RUGMAP_CLONES
void JoinOne(Combine c, double* out, double const* prev, double const* a, Index count) {
    switch (c) {
    case Combine::sum: for (Index i = 0; i < count; ++i) out[i] = Join<Combine::sum>(prev[i], a[i]); break;
    case Combine::min: for (Index i = 0; i < count; ++i) out[i] = Join<Combine::min>(prev[i], a[i]); break;
    case Combine::max: for (Index i = 0; i < count; ++i) out[i] = Join<Combine::max>(prev[i], a[i]); break;
    }
}

template <Combine c>
inline __attribute__((always_inline)) void JoinTwoBody(double* out, double const* prev,
                                                        double const* a, double const* b,
                                                        Index count) {
    for (Index i = 0; i < count; ++i) out[i] = Join<c>(Join<c>(prev[i], a[i]), b[i]);
}

RUGMAP_CLONES
void JoinTwo(Combine c, double* out, double const* prev, double const* a, double const* b,
             Index count) {
    switch (c) {
    case Combine::sum: JoinTwoBody<Combine::sum>(out, prev, a, b, count); break;
    case Combine::min: JoinTwoBody<Combine::min>(out, prev, a, b, count); break;
    case Combine::max: JoinTwoBody<Combine::max>(out, prev, a, b, count); break;
    }
}

template <Combine c>
inline __attribute__((always_inline)) void JoinRingBody(double* out, double const* prev,
                                                         double const* top, double const* bottom,
                                                         double const* left, double const* right,
                                                         Index count) {
    for (Index i = 0; i < count; ++i)
        out[i] = Join<c>(Join<c>(Join<c>(Join<c>(prev[i], top[i]), bottom[i]), left[i]), right[i]);
}

RUGMAP_CLONES
void JoinRing(Combine c, double* out, double const* prev, double const* top, double const* bottom,
              double const* left, double const* right, Index count) {
    switch (c) {
    case Combine::sum: JoinRingBody<Combine::sum>(out, prev, top, bottom, left, right, count); break;
    case Combine::min: JoinRingBody<Combine::min>(out, prev, top, bottom, left, right, count); break;
    case Combine::max: JoinRingBody<Combine::max>(out, prev, top, bottom, left, right, count); break;
    }
}

RUGMAP_CLONES
void DivideRow(double* out, double const* sums, double n, Index count) {
    for (Index i = 0; i < count; ++i) out[i] = sums[i] / n;
}

// One radius of the plain fit: sw += a (ln P_k - ln P_0).
RUGMAP_CLONES
void AddFitTerm(double* sw, double const* logs, double const* firstLog, double a, Index count) {
    for (Index i = 0; i < count; ++i) sw[i] += a * (logs[i] - firstLog[i]);
}

// The plain fit's exponents of a row from its sums: 0 where P_0 or P_nres
// is at most the floor, NaN where the sum is not finite (s - s is 0 exactly
// for finite s).
RUGMAP_CLONES
void FinishPlainRow(double* out, double const* first, double const* last, double const* sw,
                    double count, double varSide, Index n) {
    for (Index i = 0; i < n; ++i) {
        double const e = sw[i] - sw[i] == 0.0 ? (sw[i] / count) / varSide : notANumber;
        out[i] = first[i] > fitFloor && last[i] > fitFloor ? e : 0.0;
    }
}

// Half means of the split grains. With B(r, c) the quarter blocks of one
// radius (s by s, top-left corner at row r, column c) and n the half's
// size, pixel (y, x) has up = P(y - s, x), down = P(y, x), left =
// Q(y, x - s) and right = Q(y, x), where P(r, c) = (B(r, c - s) + B(r, c)) / n
// (two blocks side by side) and Q(r, c) = (B(r - s, c) + B(r, c)) / n (one
// above the other): the definition's sums in its order, and every half mean
// serves two pixels, so it is computed once.
RUGMAP_CLONES
void PairMeans(double* out, double const* first, double const* second, double n, Index count) {
    for (Index i = 0; i < count; ++i) out[i] = (first[i] + second[i]) / n;
}

// Without short-circuits, so that loops using it vectorise.
inline int OneSign(double a, double b) {
    return (int{a > 0.0} & int{b > 0.0}) | (int{a < 0.0} & int{b < 0.0});
}

// "frontmax" (larger) and "frontmin": of a/b and b/a, with a and b of one
// sign and neither 0 nor NaN, the quotient of the larger magnitude by the
// smaller is at least 1 and the other at most 1, both rounded, so one
// division gives the pair's larger (or smaller) quotient exactly. Pixels
// with other halves (rare) take both divisions, as the definition does.
template <bool larger>
inline __attribute__((always_inline)) void FrontierRatiosBody(double* out, double const* ups,
                                                               double const* downs,
                                                               double const* across, Index side,
                                                               Index x0, Index x1) {
    std::int64_t odd = 0;
    for (Index x = x0; x < x1; ++x) {
        double const up = ups[x], down = downs[x], left = across[x - side], right = across[x];
        bool const upBig = std::fabs(up) >= std::fabs(down);
        bool const leftBig = std::fabs(left) >= std::fabs(right);
        double const upOrDown = upBig ? up : down, downOrUp = upBig ? down : up;
        double const leftOrRight = leftBig ? left : right, rightOrLeft = leftBig ? right : left;
        if constexpr (larger)
            out[x] = MesLarger(upOrDown / downOrUp, leftOrRight / rightOrLeft);
        else
            out[x] = MesSmaller(downOrUp / upOrDown, rightOrLeft / leftOrRight);
        odd |= 1 - (OneSign(up, down) & OneSign(left, right));
    }
    if (odd == 0) return;
    for (Index x = x0; x < x1; ++x) {
        double const up = ups[x], down = downs[x], left = across[x - side], right = across[x];
        if (OneSign(up, down) & OneSign(left, right)) continue;
        out[x] = larger ? MesFrontMax(up, down, left, right) : MesFrontMin(up, down, left, right);
    }
}

// The finishing formulas of the split grains over pixels x0 ... x1-1, from
// their half means: ups[x], downs[x], across[x - side] (left) and across[x]
// (right); a measure reads only the halves it uses.
RUGMAP_CLONES
void SplitMeasureRow(int measure, double* out, double const* ups, double const* downs,
                     double const* across, Index side, Index x0, Index x1) {
    switch (measure) {
    case 15: FrontierRatiosBody<true>(out, ups, downs, across, side, x0, x1); break;
    case 16: FrontierRatiosBody<false>(out, ups, downs, across, side, x0, x1); break;
    case 17:
        for (Index x = x0; x < x1; ++x) out[x] = MesNormDiff(across[x - side], across[x]);
        break;
    case 18:
        for (Index x = x0; x < x1; ++x) out[x] = MesNormDiff(ups[x], downs[x]);
        break;
    case 19:
        for (Index x = x0; x < x1; ++x)
            out[x] = MesNormDiffMin(ups[x], downs[x], across[x - side], across[x]);
        break;
    case 20:
        for (Index x = x0; x < x1; ++x)
            out[x] = MesNormDiffMax(ups[x], downs[x], across[x - side], across[x]);
        break;
    }
}

// Pixels of a row of per-grain work kept in the first-level cache at once.
constexpr Index grainChunk = 256;

// --- one measure over one band --------------------------------------------

// Pixel (y, x) of the caller's image.
struct Source {
    double const* data;
    Index rowStride, colStride;
};

// The grain sums of one measure over one band of output rows, radius after
// radius. Rows r0 ... r1 - 1 of the image are held (the band with its
// halo); arrays over held rows are indexed (row - r0) * width + x.
class BandMeasure {
public:
    BandMeasure(int measure, int width, int height, int nres)
        : measure_(measure), recipe_(RecipeOf(measure)), width_(width), height_(height),
          nres_(nres) {}

    // Holds rows y0 - nres - 1 ... y1 + nres - 1 (within the image) of the
    // `columns` columns of src from its column 0 on; they are the band's
    // width from then on.
    void Load(Source const& src, int y0, int y1, Index columns);
    // Brings the segment and block sums to radius k; k = 0, 1, ... in turn
    // after each Load.
    void Grow(int k);
    // Writes the measure at radius k for the pixels xa ... xb-1 of row y
    // (y0 <= y < y1) into out[xa ... xb-1], 0.0 where the grain does not
    // fit. For each pixel, called for k = 0, 1, ... in turn after Grow(k).
    void Row(int k, int y, double* out, Index xa, Index xb);

private:
    double const* Quant(int j) const { return quantity_[j].empty() ? raw_.data() : quantity_[j].data(); }
    // The segments and blocks of one pixel are the quantity itself (radius 0
    // rows and blocks, radius 1 columns): read there rather than copied.
    double const* RowSums(int j, int k) const { return k == 0 ? Quant(j) : rowSums_[j].data(); }
    double const* ColSums(int j, int k) const { return k == 1 ? Quant(j) : colSums_[j].data(); }
    double const* CentredSums(int j, int k, Index y) const {
        return k == 0 ? Quant(j) + (y - r0_) * width_ : blocks_[j].data() + (y - y0_) * width_;
    }
    double const* SplitBlocks(int j, int k) const { return k == 0 ? Quant(j) : blocks_[j].data(); }
    template <Combine c> void GrowCentred(int k);
    template <Combine c> void GrowSplit(int k);
    template <Combine c> void RingRow(int k, int y, Index x0, Index x1);
    void CentredRow(int k, int y, double* out, Index x0, Index x1);
    void PerGrainRow(int k, int y, double* out, Index x0, Index x1);
    void SplitRow(int k, int y, double* out, Index xa, Index xb);

    int measure_;
    Recipe recipe_;
    Index width_, height_;
    int nres_;
    Index y0_ = 0, r0_ = 0, rows_ = 0;  // first output row, first held row, held rows
    std::vector<double> raw_;
    std::vector<double> quantity_[2];    // empty where the quantity is the value itself
    std::vector<double> rowSums_[2];     // centred: H of length 2k+1; split: length k+1
    std::vector<double> colSums_[2];     // centred: V of length 2k-1; split: length k
    std::vector<double> blocks_[2];      // centred: grain sums per output row; split: quarter blocks per held row
    std::vector<double> mean_, pass_, tolerance_;
    // Split grains: lower-half means of the band's rows at the radius and
    // columns recorded for each row; per-row upper-half and left/right means.
    struct MeansKept {
        int radius = -1;
        Index begin = 0, end = 0;
    };
    std::vector<double> meansBelow_, ups_, across_;
    std::vector<MeansKept> meansKept_;
};

void BandMeasure::Load(Source const& src, int y0, int y1, Index columns) {
    width_ = columns;
    Index const w = width_;
    y0_ = y0;
    r0_ = std::max<Index>(0, Index{y0} - nres_ - 1);
    Index const r1 = std::min<Index>(height_, Index{y1} + nres_);
    rows_ = r1 - r0_;
    Index const held = rows_ * w;
    raw_.resize(static_cast<std::size_t>(held));
    if (std::abs(src.colStride) < std::abs(src.rowStride)) {
        for (Index r = 0; r < rows_; ++r) {
            double const* s = src.data + (r0_ + r) * src.rowStride;
            double* d = raw_.data() + r * w;
            for (Index x = 0; x < w; ++x) d[x] = s[x * src.colStride];
        }
    } else {
        // Columns a few at a time: each is read along its length while the
        // rows are written in runs.
        constexpr Index tile = 8;
        for (Index xt = 0; xt < w; xt += tile) {
            Index const xe = std::min(w, xt + tile);
            for (Index r = 0; r < rows_; ++r) {
                double const* s = src.data + (r0_ + r) * src.rowStride;
                double* d = raw_.data() + r * w;
                for (Index x = xt; x < xe; ++x) d[x] = s[x * src.colStride];
            }
        }
    }
    for (int j = 0; j < recipe_.count; ++j) {
        Quantity const q = recipe_.quantity[j];
        if (q == Quantity::value) {
            quantity_[j].clear();
        } else {
            quantity_[j].resize(static_cast<std::size_t>(held));
            double* const d = quantity_[j].data();
            double const* const v = raw_.data();
            // The powers in loops of their own, which vectorise; the same
            // expressions as QuantityOf.
            switch (q) {
            case Quantity::square: for (Index i = 0; i < held; ++i) d[i] = v[i] * v[i]; break;
            case Quantity::cube: for (Index i = 0; i < held; ++i) d[i] = v[i] * (v[i] * v[i]); break;
            default: for (Index i = 0; i < held; ++i) d[i] = QuantityOf(q, v[i]); break;
            }
        }
        rowSums_[j].resize(static_cast<std::size_t>(held));
        colSums_[j].resize(static_cast<std::size_t>(held));
        Index const blockRows = recipe_.split ? rows_ : Index{y1} - y0;
        blocks_[j].resize(static_cast<std::size_t>(blockRows * w));
    }
    if (recipe_.split) {
        meansBelow_.resize(static_cast<std::size_t>((Index{y1} - y0) * w));
        ups_.resize(static_cast<std::size_t>(w));
        across_.resize(static_cast<std::size_t>(w));
        meansKept_.assign(static_cast<std::size_t>(Index{y1} - y0), MeansKept());
    }
    if (measure_ == 2 || measure_ == 5 || measure_ == 6) {
        mean_.resize(static_cast<std::size_t>(w));
        pass_.resize(static_cast<std::size_t>(w));
        tolerance_.resize(static_cast<std::size_t>(w));
    }
}

void BandMeasure::Grow(int k) {
    if (recipe_.split) {
        GrowSplit<Combine::sum>(k);
        return;
    }
    switch (recipe_.combine) {
    case Combine::sum: GrowCentred<Combine::sum>(k); break;
    case Combine::min: GrowCentred<Combine::min>(k); break;
    case Combine::max: GrowCentred<Combine::max>(k); break;
    }
}

template <Combine c>
void BandMeasure::GrowCentred(int k) {
    Index const w = width_;
    for (int j = 0; j < recipe_.count; ++j) {
        if (k == 0) continue;
        double const* q = Quant(j);
        double* h = rowSums_[j].data();
        double* v = colSums_[j].data();
        // Row segments from length 2k-1 to 2k+1.
        Index const len = 2 * Index{k} + 1;
        double const* hPrev = RowSums(j, k - 1);
        if (len <= w)
            for (Index r = 0; r < rows_; ++r) {
                double* hr = h + r * w;
                double const* hp = hPrev + r * w;
                double const* a = q + r * w + len - 2;
                double const* b = q + r * w + len - 1;
                JoinTwo(c, hr, hp, a, b, w - len + 1);
            }
        // Column segments from length 2k-3 to 2k-1.
        Index const vlen = 2 * Index{k} - 1;
        if (k > 1) {
            double const* vPrev = ColSums(j, k - 1);
            for (Index s = 0; s + vlen <= rows_; ++s) {
                double* vs = v + s * w;
                double const* vp = vPrev + s * w;
                double const* a = q + (s + vlen - 2) * w;
                double const* b = q + (s + vlen - 1) * w;
                JoinTwo(c, vs, vp, a, b, w);
            }
        }
    }
}

template <Combine c>
void BandMeasure::GrowSplit(int k) {
    Index const w = width_;
    for (int j = 0; j < recipe_.count; ++j) {
        if (k == 0) continue;
        double const* q = Quant(j);
        double* h = rowSums_[j].data();
        double* v = colSums_[j].data();
        double* blk = blocks_[j].data();
        Index const side = Index{k} + 1;  // quarter side from k to k+1
        if (side > w || side > rows_) {
            // Too large for the band from now on; later radii skip it too,
            // and the blocks must not stay read from the quantity.
            if (k == 1) std::copy(q, q + rows_ * w, blk);
            continue;
        }
        double const* hPrev = RowSums(j, k - 1);
        for (Index r = 0; r < rows_; ++r) {
            double* hr = h + r * w;
            double const* hp = hPrev + r * w;
            double const* a = q + r * w + side - 1;
            JoinOne(c, hr, hp, a, w - side + 1);
        }
        if (k > 1) {
            double const* vPrev = ColSums(j, k - 1);
            for (Index s = 0; s + side - 1 <= rows_; ++s) {
                double* vs = v + s * w;
                double const* vp = vPrev + s * w;
                double const* a = q + (s + side - 2) * w;
                JoinOne(c, vs, vp, a, w);
            }
        }
        double const* bPrev = SplitBlocks(j, k - 1);
        double const* vNow = ColSums(j, k);
        for (Index s = 0; s + side <= rows_; ++s) {
            double* bs = blk + s * w;
            double const* bp = bPrev + s * w;
            double const* bottom = h + (s + side - 1) * w;
            double const* right = vNow + s * w + side - 1;
            JoinTwo(c, bs, bp, bottom, right, w - side + 1);
        }
    }
}

template <Combine c>
void BandMeasure::RingRow(int k, int y, Index x0, Index x1) {
    if (k == 0) return;
    Index const w = width_;
    Index const kk = k;
    for (int j = 0; j < recipe_.count; ++j) {
        double* g = blocks_[j].data() + (y - y0_) * w;
        double const* before = CentredSums(j, k - 1, y);
        double const* top = rowSums_[j].data() + (y - kk - r0_) * w - kk;
        double const* bottom = rowSums_[j].data() + (y + kk - r0_) * w - kk;
        double const* columns = ColSums(j, k);
        double const* left = columns + (y - kk + 1 - r0_) * w - kk;
        double const* right = columns + (y - kk + 1 - r0_) * w + kk;
        JoinRing(c, g + x0, before + x0, top + x0, bottom + x0, left + x0, right + x0, x1 - x0);
    }
}

void BandMeasure::Row(int k, int y, double* out, Index xa, Index xb) {
    Index const w = width_;
    if (recipe_.split) {
        SplitRow(k, y, out, xa, xb);
        return;
    }
    Index const kk = k;
    if (y < kk || y >= height_ - kk || 2 * kk + 1 > w) {
        std::fill(out + xa, out + xb, 0.0);
        return;
    }
    Index const x0 = std::max(xa, kk), x1 = std::min(xb, w - kk);
    std::fill(out + xa, out + std::max(xa, std::min(xb, kk)), 0.0);
    std::fill(out + std::min(xb, std::max(xa, w - kk)), out + xb, 0.0);
    if (x0 >= x1) return;
    switch (recipe_.combine) {
    case Combine::sum: RingRow<Combine::sum>(k, y, x0, x1); break;
    case Combine::min: RingRow<Combine::min>(k, y, x0, x1); break;
    case Combine::max: RingRow<Combine::max>(k, y, x0, x1); break;
    }
    if (measure_ == 2 || measure_ == 5 || measure_ == 6)
        PerGrainRow(k, y, out, x0, x1);
    else
        CentredRow(k, y, out, x0, x1);
}

// The finishing formulas of the per-grain definition, on the grown sums.
void BandMeasure::CentredRow(int k, int y, double* out, Index x0, Index x1) {
    Index const w = width_;
    Index const kk = k;
    double const n = static_cast<double>((2 * kk + 1) * (2 * kk + 1));
    double const* s0 = CentredSums(0, k, y);
    double const* s1 = recipe_.count > 1 ? CentredSums(1, k, y) : nullptr;
    // Top-left value of each grain, for "min" and "max".
    double const* corner = raw_.data() + (y - kk - r0_) * w - kk;
    switch (measure_) {
    case 0:
    case 1:
        DivideRow(out + x0, s0 + x0, n, x1 - x0);
        break;
    case 3:
        for (Index x = x0; x < x1; ++x) out[x] = corner[x] > minFloor ? s0[x] : corner[x];
        break;
    case 4:
        for (Index x = x0; x < x1; ++x) out[x] = std::isnan(corner[x]) ? corner[x] : s0[x];
        break;
    case 7:
        for (Index x = x0; x < x1; ++x) out[x] = (s1[x] / n) / std::pow(s0[x] / n, 1.5);
        break;
    case 8:
        for (Index x = x0; x < x1; ++x) {
            double const m2 = s0[x] / n;
            out[x] = (s1[x] / n) / (m2 * m2) - 3.0;
        }
        break;
    case 9:
        for (Index x = x0; x < x1; ++x) {
            double const m = s0[x] / n;
            out[x] = (s1[x] / n) / (m * m);
        }
        break;
    case 10:
        for (Index x = x0; x < x1; ++x) {
            double const m = s0[x] / n;
            out[x] = m > 0.0 ? s1[x] / n - std::log(m) : 0.0;
        }
        break;
    case 11:
        for (Index x = x0; x < x1; ++x) {
            double const meanLog = s0[x] / n;
            out[x] = s1[x] / n - meanLog * meanLog;
        }
        break;
    case 12:
        for (Index x = x0; x < x1; ++x) out[x] = (s0[x] / n) / std::exp(s1[x] / n);
        break;
    case 13:
        for (Index x = x0; x < x1; ++x) {
            double const m = s0[x] / n;
            out[x] = m > 0.0 ? (s1[x] / n) / std::pow(m, RugmapParam) : 1.0;
        }
        break;
    case 14:
        for (Index x = x0; x < x1; ++x)
            out[x] = s1[x] / n - std::pow(s0[x] / n, RugmapParam);
        break;
    default:
        std::fill(out + x0, out + x1, 0.0);
        break;
    }
}

// "ecart", "iso", "riso": every grain value against the grain mean, in
// window order for each pixel, a chunk of neighbouring pixels at a time.
void BandMeasure::PerGrainRow(int k, int y, double* out, Index xa, Index xb) {
    Index const w = width_;
    Index const kk = k;
    Index const side = 2 * kk + 1;
    double const n = static_cast<double>(side * side);
    double const* sums = CentredSums(0, k, y);
    double* mean = mean_.data();
    double* pass = pass_.data();
    double* tolerance = tolerance_.data();
    double const* grainTop = raw_.data() + (y - kk - r0_) * w - kk;  // grain of x starts at grainTop + x
    for (Index x0 = xa; x0 < xb; x0 += grainChunk) {
        Index const count = std::min(grainChunk, xb - x0);
        for (Index x = x0; x < x0 + count; ++x) mean[x] = sums[x] / n;
        auto overGrain = [&](auto add) {
            std::fill(pass + x0, pass + x0 + count, 0.0);
            for (Index dy = 0; dy < side; ++dy)
                for (Index dx = 0; dx < side; ++dx) add(grainTop + dy * w + dx + x0);
        };
        switch (measure_) {
        case 2:
            overGrain([&](double const* v) { AddDeviations(pass + x0, v, mean + x0, count); });
            for (Index x = x0; x < x0 + count; ++x) out[x] = pass[x] / n;
            break;
        case 5:
            overGrain([&](double const* v) {
                CountClose(pass + x0, v, mean + x0, RugmapParam, count);
            });
            for (Index x = x0; x < x0 + count; ++x) out[x] = pass[x] / n;
            break;
        case 6:
            overGrain([&](double const* v) {
                AddSquaredDeviations(pass + x0, v, mean + x0, count);
            });
            for (Index x = x0; x < x0 + count; ++x)
                tolerance[x] = std::sqrt(pass[x] / n) * RugmapParam;
            overGrain([&](double const* v) {
                CountCloseEach(pass + x0, v, mean + x0, tolerance + x0, count);
            });
            for (Index x = x0; x < x0 + count; ++x) out[x] = pass[x] / n;
            break;
        }
    }
}

void BandMeasure::SplitRow(int k, int y, double* out, Index xa, Index xb) {
    Index const w = width_;
    Index const side = Index{k} + 1;
    if (y < side || y > height_ - side - 1 || 2 * side + 1 > w) {
        std::fill(out + xa, out + xb, 0.0);
        return;
    }
    Index const x0 = std::max(xa, side), x1 = std::min(xb, w - side);
    std::fill(out + xa, out + std::max(xa, std::min(xb, side)), 0.0);
    std::fill(out + std::min(xb, std::max(xa, w - side)), out + xb, 0.0);
    if (x0 >= x1) return;
    double const n = static_cast<double>(2 * side * side);
    double const* blocks = SplitBlocks(0, k);
    double const* lower = blocks + (y - r0_) * w;
    double const* upper = blocks + (y - side - r0_) * w;
    bool const vertical = measure_ != 17, horizontal = measure_ != 18;
    double const* ups = nullptr;
    double* downs = nullptr;
    if (vertical) {
        // This row's lower halves are the upper halves of the row `side`
        // below: kept for it, at this radius.
        Index const row = y - y0_;
        MeansKept& kept = meansKept_[static_cast<std::size_t>(row)];
        downs = meansBelow_.data() + row * w;
        PairMeans(downs + x0, lower + x0 - side, lower + x0, n, x1 - x0);
        if (kept.radius == k && kept.end == x0)
            kept.end = x1;
        else
            kept = MeansKept{k, x0, x1};
        Index const above = y - side - y0_;
        MeansKept const* aboveKept =
            above >= 0 ? &meansKept_[static_cast<std::size_t>(above)] : nullptr;
        if (aboveKept && aboveKept->radius == k && aboveKept->begin <= x0 && x1 <= aboveKept->end) {
            ups = meansBelow_.data() + above * w;
        } else {
            PairMeans(ups_.data() + x0, upper + x0 - side, upper + x0, n, x1 - x0);
            ups = ups_.data();
        }
    }
    if (horizontal)
        PairMeans(across_.data() + x0 - side, upper + x0 - side, lower + x0 - side, n,
                  x1 - x0 + side);
    SplitMeasureRow(measure_, out, ups, downs, across_.data(), side, x0, x1);
}

// --- the band driver ------------------------------------------------------

// Output rows and columns that need measuring; everything else is 0.
struct Region {
    Index top = 0, bottom = 0, left = 0, right = 0;  // half-open
    bool Empty() const { return top >= bottom || left >= right; }
};

// Pixels measured at every radius 0 ... radius.
Region MeasuredAt(int measure, Index width, Index height, int radius) {
    // Split grains reach radius + 1 pixels up and left of the pixel and
    // radius + 1 down and right of the pixel's own row and column.
    Index const margin = MesUsesSplitGrain(measure) ? Index{radius} + 1 : radius;
    Region r;
    r.top = margin;
    r.left = margin;
    r.bottom = height - margin;
    r.right = width - margin;
    return r;
}

Region Intersect(Region a, Region b) {
    return {std::max(a.top, b.top), std::min(a.bottom, b.bottom), std::max(a.left, b.left),
            std::min(a.right, b.right)};
}

// Storage of one thread: the measures' bands and the fit's running sums.
struct Worker {
    BandMeasure image, reference;
    std::vector<double> row, refRow, logs, refLogs;
    std::vector<double> sums;  // fit sums, several arrays of band size
    Worker(int measure, int refmeasure, int width, int height, int nres)
        : image(measure, width, height, nres), reference(refmeasure, width, height, nres) {}
};

// Number of held-row and band-row arrays of doubles a band needs, for
// choosing the band height.
void BandArrays(int measure, Index& heldArrays, Index& bandArrays) {
    Recipe const r = RecipeOf(measure);
    heldArrays += 1 + 2 * r.count;  // raw values, row and column segments
    for (int j = 0; j < r.count; ++j)
        if (r.quantity[j] != Quantity::value) ++heldArrays;
    if (r.split)
        heldArrays += r.count;
    bandArrays += r.count;  // grain sums, or the split grains' kept half means
}

// Work items are bands of rows, each cut into `tiles` column tiles; body
// gets (thread, first row, end row, tile).
template <class Body>
void ForBands(Index top, Index bottom, Index bandRows, Index tiles, int threads, Body body) {
    Index const bandCount = (bottom - top + bandRows - 1) / bandRows;
    Index const bands = bandCount * tiles;
    if (bands <= 0) return;
    std::atomic<Index> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](int thread) {
        try {
            for (Index b = next++; b < bands; b = next++) {
                Index const y0 = top + (b / tiles) * bandRows;
                body(thread, static_cast<int>(y0), static_cast<int>(std::min(bottom, y0 + bandRows)),
                     b % tiles);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = bands;
        }
    };
    int const helpers = static_cast<int>(std::min<Index>(threads, bands)) - 1;
    std::vector<std::thread> pool;
    try {
        for (int t = 0; t < helpers; ++t) pool.emplace_back(work, t + 1);
    } catch (...) {
        // No thread to be had: the calling thread does all the bands.
    }
    work(0);
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

int ThreadCount(EngineOptions const& options) {
    if (options.threads > 0) return options.threads;
    unsigned const cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

Index BandRows(EngineOptions const& options, Index width, int nres, Index held, Index band,
               Index rows) {
    if (options.bandRows > 0) return options.bandRows;
    // About 1.5 MB a thread, near a core's own cache, and at least 64 rows so
    // that the halo rows do not outweigh the band.
    double const budget = 1.5 * 1024 * 1024 / 8.0 / static_cast<double>(std::max<Index>(width, 1));
    double const fit = (budget - static_cast<double>(held) * (2.0 * nres + 2.0)) /
                       static_cast<double>(held + band);
    Index const chosen = fit < 64.0 ? 64 : static_cast<Index>(fit);
    return std::max<Index>(1, std::min(chosen, rows));
}

// Output columns per tile: at least 256 and 16 margins, so that the margins
// recomputed on both sides stay near a tenth of the work; tiles of a row of
// bands share the columns evenly.
Index TileColumns(int nres, Index columns) {
    Index const least = std::max<Index>(256, 16 * (Index{nres} + 1));
    Index const tiles = std::max<Index>(1, columns / least);
    return std::max<Index>(1, (columns + tiles - 1) / tiles);
}

// Pixels of a row measured and fitted together, kept in the first-level cache.
constexpr Index fitChunk = 512;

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

// Centred log sides of the definition: a_k = x_k - X, and Vx; the
// logarithms are those of the fit, so that a measure growing exactly as the
// grain side gives exactly 1.
void LogSides(int nres, LogRowFunction logRow, std::vector<double>& centred, double& varSide) {
    std::size_t const radii = static_cast<std::size_t>(nres) + 1;
    double const count = static_cast<double>(radii);
    std::vector<double> sides(radii), logSide(radii);
    for (std::size_t k = 0; k < radii; ++k) sides[k] = static_cast<double>(2 * k + 1);
    logRow(sides.data(), logSide.data(), static_cast<Index>(radii));
    double sumSide = 0.0;
    for (std::size_t k = 0; k < radii; ++k) sumSide += logSide[k];
    double const meanSide = sumSide / count;
    double spread = 0.0;
    for (std::size_t k = 0; k < radii; ++k)
        spread += (logSide[k] - meanSide) * (logSide[k] - meanSide);
    varSide = spread / count;
    centred.resize(radii);
    for (std::size_t k = 0; k < radii; ++k) centred[k] = logSide[k] - meanSide;
}

}  // namespace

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
    // As in the definition: no grain of radius nres fits, every exponent is 0.
    if (2 * std::int64_t{nres} + 1 > std::min(width, height)) {
        zero(Region{});
        return;
    }
    bool const reference = refimage != nullptr;
    // Plain mode fits only where the largest grain fits (P_nres is 0
    // elsewhere); reference mode wherever both radius-0 values exist.
    Region const fitted = reference ? Intersect(MeasuredAt(measure, w, h, 0),
                                                MeasuredAt(refmeasure, w, h, 0))
                                    : MeasuredAt(measure, w, h, nres);
    zero(fitted);
    if (fitted.Empty()) return;

    Index held = 0, band = reference ? 8 : 3;
    BandArrays(measure, held, band);
    if (reference) BandArrays(refmeasure, held, band);
    int const threads = ThreadCount(options);
    // Column tiles: a tile's rows and sums stay in a core's own cache
    // across the radii, at the cost of recomputing a margin of nres + 1
    // columns on each side (split grains reach one column further).
    Index const margin = Index{nres} + 1;
    Index const tileColumns = TileColumns(nres, fitted.right - fitted.left);
    Index const tiles = (fitted.right - fitted.left + tileColumns - 1) / tileColumns;
    Index const bandRows = BandRows(options, std::min(w, tileColumns + 2 * margin), nres, held,
                                    band, fitted.bottom - fitted.top);
    LogRowFunction const logRow = ChooseLogRow();
    std::vector<double> centred;
    double varSide = 0.0;
    LogSides(nres, logRow, centred, varSide);
    double const count = static_cast<double>(nres + 1);
    Source const src{image, rowStride, colStride};
    Source const refsrc{refimage, rowStride, colStride};

    std::vector<Worker> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) workers.emplace_back(measure, refmeasure, width, height, nres);

    ForBands(fitted.top, fitted.bottom, bandRows, tiles, threads,
             [&](int thread, int y0, int y1, Index tile) {
        Worker& wk = workers[static_cast<std::size_t>(thread)];
        // Output columns t0 ... t1-1, held columns c0 ... c1-1; band arrays
        // are indexed by the column less c0, w being the tile's width.
        Index const t0 = fitted.left + tile * tileColumns;
        Index const t1 = std::min(fitted.right, t0 + tileColumns);
        Index const c0 = std::max<Index>(0, t0 - margin), c1 = std::min(w, t1 + margin);
        Index const w = c1 - c0;
        Index const rows = Index{y1} - y0;
        Index const plane = rows * w;
        wk.row.resize(static_cast<std::size_t>(w));
        wk.logs.resize(static_cast<std::size_t>(w));
        wk.image.Load(Source{src.data + c0 * src.colStride, src.rowStride, src.colStride}, y0, y1, w);
        if (reference) {
            wk.refRow.resize(static_cast<std::size_t>(w));
            wk.refLogs.resize(static_cast<std::size_t>(w));
            wk.reference.Load(Source{refsrc.data + c0 * refsrc.colStride, refsrc.rowStride,
                                     refsrc.colStride},
                              y0, y1, w);
        }
        wk.sums.resize(static_cast<std::size_t>(plane * band));
        double* const s = wk.sums.data();
        // The exponents of the band, row after row, before they go out; they
        // take the place of the radius-0 measure once it has been tested.
        double* const result = s;
        Index const x0 = t0 - c0, x1 = t1 - c0;
        for (int k = 0; k <= nres; ++k) {
            wk.image.Grow(k);
            if (reference) wk.reference.Grow(k);
            double const a = centred[static_cast<std::size_t>(k)];
            for (Index y = y0; y < y1; ++y) {
                Index const o = (y - y0) * w;
                // A piece of the row at a time, measured, its logarithms
                // taken and added to the fit while it is in the first-level
                // cache.
                for (Index xa = x0; xa < x1; xa += fitChunk) {
                    Index const xb = std::min(x1, xa + fitChunk);
                    double* const p = wk.row.data();
                    double* const logs = wk.logs.data();
                    wk.image.Row(k, static_cast<int>(y), p, xa, xb);
                    logRow(p + xa, logs + xa, xb - xa);
                    if (!reference) {
                        double* first = s + o;
                        double* firstLog = s + plane + o;
                        double* sw = s + 2 * plane + o;
                        if (k == 0)
                            for (Index x = xa; x < xb; ++x) {
                                first[x] = p[x];
                                firstLog[x] = logs[x];
                                sw[x] = a * (logs[x] - logs[x]);
                            }
                        else
                            AddFitTerm(sw + xa, logs + xa, firstLog + xa, a, xb - xa);
                        if (k == nres)
                            FinishPlainRow(result + o + xa, first + xa, p + xa, sw + xa, count,
                                           varSide, xb - xa);
                        continue;
                    }
                    double* const q = wk.refRow.data();
                    double* const refLogs = wk.refLogs.data();
                    wk.reference.Row(k, static_cast<int>(y), q, xa, xb);
                    logRow(q + xa, refLogs + xa, xb - xa);
                    double* firstP = s + o;
                    double* firstQ = s + plane + o;
                    double* logP = s + 2 * plane + o;
                    double* logQ = s + 3 * plane + o;
                    double* su = s + 4 * plane + o;
                    double* sw = s + 5 * plane + o;
                    double* suu = s + 6 * plane + o;
                    double* suw = s + 7 * plane + o;
                    for (Index x = xa; x < xb; ++x) {
                        if (k == 0) {
                            firstP[x] = p[x];
                            firstQ[x] = q[x];
                            logP[x] = logs[x];
                            logQ[x] = refLogs[x];
                            su[x] = sw[x] = suu[x] = suw[x] = 0.0;
                        }
                        double const u = refLogs[x] - logQ[x];
                        double const v = logs[x] - logP[x];
                        su[x] += u;
                        sw[x] += v;
                        suu[x] += u * u;
                        suw[x] += u * v;
                    }
                    if (k == nres)
                        for (Index x = xa; x < xb; ++x) {
                            double e = 0.0;
                            if (firstP[x] > fitFloor && firstQ[x] > fitFloor &&
                                std::isfinite(su[x])) {
                                double const meanU = su[x] / count;
                                double const spread = suu[x] - su[x] * meanU;
                                if (spread / count > fitFloor)
                                    e = std::isfinite(sw[x])
                                            ? ((suw[x] - meanU * sw[x]) / count) / (spread / count)
                                            : notANumber;
                            }
                            result[o + x] = e;
                        }
                }
            }
        }
        PutBand(result, w, y0, y1, x0, x1, exponents + c0 * outColStride, outRowStride,
                outColStride);
    });
}

void MultiRadiusPlanes(int measure, double const* image, int width, int height, int nres,
                       double* planes, EngineOptions options) {
    if (width <= 0 || height <= 0) return;
    if (nres < 0) nres = 0;
    Index const w = width, h = height, npix = w * h;
    Index held = 0, band = 0;
    BandArrays(measure, held, band);
    int const threads = ThreadCount(options);
    Index const bandRows = BandRows(options, w, nres, held, band, h);
    Source const src{image, w, 1};
    std::vector<Worker> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) workers.emplace_back(measure, measure, width, height, nres);
    ForBands(0, h, bandRows, 1, threads, [&](int thread, int y0, int y1, Index) {
        Worker& wk = workers[static_cast<std::size_t>(thread)];
        wk.image.Load(src, y0, y1, w);
        for (int k = 0; k <= nres; ++k) {
            wk.image.Grow(k);
            for (Index y = y0; y < y1; ++y)
                wk.image.Row(k, static_cast<int>(y), planes + k * npix + y * w, 0, w);
        }
    });
}
