/*
 * Evaluates each measure directly, one grain at a time, for one radius and cell size. RunMes sends
 * a measure number to its Alpha...Grain function, which hands a per-grain lambda to ScanCentred or
 * ScanSplit. The scan visits, at the given steps, the pixels whose grain fits inside the image,
 * copies each grain or half into the shared window win, and writes the lambda's result at the
 * pixel's own index. Sums are taken in window order, row by row, and handed to the formulas of
 * measures.h. InitWin sizes the window beforehand and ReleaseWin frees it, but WindowFor grows it
 * on demand in any case.
 */
#include "rugmap/measures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

// The single window that every scan in this file copies grains into, so its contents hold only
// until the next grain is copied.
std::vector<double> win;

namespace {

// Bounds of one scan; empty when nothing is to be evaluated.
struct ScanBounds {
    // Starts empty, so that every early return from Bounds yields a scan that writes nothing.
    bool empty = true;
    std::int64_t top = 0, bottom = 0, left = 0, right = 0;  // first and last y, x
};

// Rows top, top + stepy, ... <= bottom; columns left, ... <= right: the
// pixels whose block, reaching `before` cells up/left and `after` cells
// down/right of (y, x) counted in cells, lies inside the image. Computed in
// 64 bits so that no radius or cell size can overflow.
ScanBounds Bounds(int width, int height, std::int64_t beforeCells, std::int64_t afterCells,
                  int cellw, int cellh, int stepx, int stepy) {
    ScanBounds b;
    // Negative sizes, a negative reach, or a cell or step below 1 leave the bounds empty.
    if (width < 0 || height < 0 || beforeCells < 0 || cellw < 1 || cellh < 1 || stepx < 1 ||
        stepy < 1)
        return b;
    // The first pixel sits as many cells from the edge as the block reaches up or left, and the
    // last leaves afterCells cells from its own on. Example: height 10, radius 2, 1-pixel cells in
    // a centred scan give top 2 and bottom 10 - 3 = 7, so grains run from rows 0 ... 4 up to rows
    // 5 ... 9.
    b.top = beforeCells * cellh;
    b.left = beforeCells * cellw;
    b.bottom = std::int64_t{height} - afterCells * cellh;
    b.right = std::int64_t{width} - afterCells * cellw;
    // An image too small for the block, such as height 4 at radius 2 (top 2, bottom 1), gives an
    // empty scan.
    b.empty = b.top > b.bottom || b.left > b.right;
    return b;
}

// The window's data, grown first if a caller skipped InitWin or sized it
// for smaller grains: no block ever goes past its end.
double* WindowFor(std::size_t values) {
    // Only grows, so a later, smaller grain reuses the storage already there.
    if (win.size() < values) win.resize(values);
    return win.data();
}

// Copies the rows x cols block whose top-left pixel is (y0, x0) into w, row
// by row, and returns the block's sum taken in that order divided by its
// count.
double BlockMean(double const* image, int width, std::int64_t y0, std::int64_t x0,
                 std::size_t rows, std::size_t cols, double* w) {
    // y0 and x0 are never negative for the callers here, since each scan starts at its bounds.
    double const* src = image + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x0);
    for (std::size_t row = 0; row < rows; ++row, src += width)
        std::memcpy(w + row * cols, src, cols * sizeof(double));
    std::size_t const n = rows * cols;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += w[i];
    // n is at least 1 for every caller, because each half spans at least one cell of at least one
    // pixel.
    return sum / static_cast<double>(n);
}

// The scan of centred grains: value(w, n) evaluates one grain copied into
// w[0 ... n-1] and its result goes to the pixel's own index.
template <class Value>
void ScanCentred(double const* image, double* out, int width, int height, int radius,
                 int cellw, int cellh, int stepx, int stepy, Value value) {
    // A negative radius evaluates nothing and leaves out untouched.
    if (radius < 0) return;
    // Cells before the pixel's cell: radius; cells from it to the bottom/right: radius + 1.
    ScanBounds const b = Bounds(width, height, radius, std::int64_t{radius} + 1, cellw, cellh,
                                stepx, stepy);
    if (b.empty) return;
    // The grain is radius cells on either side of the pixel's cell plus that cell: b.left is
    // radius * cellw, so cols is (2 * radius + 1) * cellw. At radius 2 with 1-pixel cells the
    // grain is 5 x 5, n = 25.
    std::size_t const cols = static_cast<std::size_t>(2 * b.left + cellw);
    std::size_t const rows = static_cast<std::size_t>(2 * b.top + cellh);
    std::size_t const n = rows * cols;
    double* const w = WindowFor(n);
    std::size_t const stride = static_cast<std::size_t>(width);
    for (std::int64_t y = b.top; y <= b.bottom; y += stepy) {
        for (std::int64_t x = b.left; x <= b.right; x += stepx) {
            // y - b.top and x - b.left are the grain's top-left corner, never negative because y
            // and x start at the bounds.
            double const* src = image + static_cast<std::size_t>(y - b.top) * stride +
                                static_cast<std::size_t>(x - b.left);
            for (std::size_t row = 0; row < rows; ++row, src += stride)
                std::memcpy(w + row * cols, src, cols * sizeof(double));
            // Only scanned pixels are written; pixels too near the edge, and those skipped by the
            // steps, keep whatever out already held.
            out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                value(static_cast<double const*>(w), n);
        }
    }
}

// Which halves of a split grain a measure needs.
enum class Halves { vertical, horizontal, both };

// The scan of split grains: the half means are taken in the order upper,
// lower, left, right (those the measure needs) and value(U, D, L, R) gives
// the pixel's value; means not taken are passed as 0.
template <class Value>
void ScanSplit(double const* image, double* out, int width, int height, int radius,
               int cellw, int cellh, int stepx, int stepy, Halves halves, Value value) {
    if (radius < 0) return;
    // Each quarter is span cells on a side, one cell more than the radius, so at radius 0 with
    // 1-pixel cells each quarter is one pixel and each half is 1 x 2 or 2 x 1.
    std::int64_t const span = std::int64_t{radius} + 1;
    // The pixel's cell is the first of the lower-right quarter: span cells
    // before it, span from it on, and one more row and column that the scan
    // keeps clear of.
    ScanBounds const b = Bounds(width, height, span, span + 1, cellw, cellh, stepx, stepy);
    if (b.empty) return;
    // rw and rh are a quarter's width and height in pixels.
    std::size_t const rw = static_cast<std::size_t>(b.left);
    std::size_t const rh = static_cast<std::size_t>(b.top);
    // 2 * rw * rh holds either half shape, rh x 2rw or 2rh x rw, one at a time.
    double* const w = WindowFor(2 * rw * rh);
    bool const vertical = halves != Halves::horizontal;
    bool const horizontal = halves != Halves::vertical;
    std::size_t const stride = static_cast<std::size_t>(width);
    for (std::int64_t y = b.top; y <= b.bottom; y += stepy) {
        for (std::int64_t x = b.left; x <= b.right; x += stepx) {
            // Halves the measure does not need stay 0, the value passed to lambdas that ignore
            // them.
            double up = 0.0, down = 0.0, left = 0.0, right = 0.0;
            if (vertical) {
                // The upper half covers rows y - rh ... y - 1 and the lower half rows y ... y + rh
                // - 1, both over columns x - rw ... x + rw - 1; each call overwrites the window,
                // so a mean is taken before the next copy.
                up = BlockMean(image, width, y - b.top, x - b.left, rh, 2 * rw, w);
                down = BlockMean(image, width, y, x - b.left, rh, 2 * rw, w);
            }
            if (horizontal) {
                // The left half covers columns x - rw ... x - 1 and the right half columns x ... x
                // + rw - 1, both over rows y - rh ... y + rh - 1.
                left = BlockMean(image, width, y - b.top, x - b.left, 2 * rh, rw, w);
                right = BlockMean(image, width, y - b.top, x, 2 * rh, rw, w);
            }
            out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                value(up, down, left, right);
        }
    }
}

// The sum of quantity(v_i) in window order.
template <class Quantity>
double SumOf(double const* v, std::size_t n, Quantity quantity) {
    // Adds in index order, which is the window's row-by-row order, so the result depends on that
    // order only through rounding.
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += quantity(v[i]);
    return sum;
}

double Value(double v) { return v; }

double Sum(double const* v, std::size_t n) { return SumOf(v, n, Value); }

// The grain mean goes through MesMean, the same division the formulas of measures.h use.
double Mean(double const* v, std::size_t n) { return MesMean(Sum(v, n), static_cast<double>(n)); }

}  // namespace

// --- registry -------------------------------------------------------------

int GetMes(char const* name) {
    // A null name matches no measure, as does any name not in the table.
    if (!name) return -1;
    // Linear search with exact, case-sensitive comparison; the first matching index is the measure
    // number.
    for (int measure = 0; measure < MeasureCount; ++measure)
        if (std::strcmp(name, MeasureNames[measure]) == 0) return measure;
    return -1;
}

// nullptr for any number that MesValid rejects, so the table is never indexed out of range.
char const* MesName(int measure) { return MesValid(measure) ? MeasureNames[measure] : nullptr; }

void InitWin(int maxradius, int cellw, int cellh) {
    // Negative radii and cell sizes count as 0, giving an empty window when there are no cells.
    std::size_t const r = static_cast<std::size_t>(std::max(maxradius, 0));
    std::size_t const cells =
        static_cast<std::size_t>(std::max(cellw, 0)) * static_cast<std::size_t>(std::max(cellh, 0));
    // r < 2^31, so both squares fit in 64 bits; only the product with the
    // cell count can leave the range.
    std::size_t const centred = (2 * r + 1) * (2 * r + 1);
    // A centred grain needs (2r + 1)^2 values per cell and a split scan needs 2 (r + 1)^2 for one
    // half; the larger wins. For r = 2 that is 25 against 18, for r = 0 it is 1 against 2.
    std::size_t const half = 2 * (r + 1) * (r + 1);
    std::size_t const perCell = std::max(centred, half);
    std::size_t const limit = std::numeric_limits<std::size_t>::max() / sizeof(double);
    // Refuses sizes whose byte count would overflow size_t, reporting them as a failed allocation.
    if (cells != 0 && perCell > limit / cells) throw std::bad_alloc();
    // Swapping in a fresh vector replaces the old storage outright rather than keeping its
    // capacity.
    std::vector<double>(perCell * cells).swap(win);
}

// Swapping with an empty vector gives the storage back, which clear alone would not do.
void ReleaseWin() { std::vector<double>().swap(win); }

// --- centred grains -------------------------------------------------------

void AlphaMoyGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) { return Mean(v, n); });
}

void AlphaVarGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    return MesMean(SumOf(v, n, MesSquare), static_cast<double>(n));
                });
}

void AlphaEcartGrain(double const* image, double* out, int width, int height, int /*nres*/,
                     int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    // Mean absolute deviation: the average of |v - m| around the window-order
                    // mean.
                    double const m = Mean(v, n);
                    double deviation = 0.0;
                    for (std::size_t i = 0; i < n; ++i) deviation += std::fabs(v[i] - m);
                    return deviation / static_cast<double>(n);
                });
}

void AlphaMinGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    // Starting from v[0] and testing from i = 0 gives the top-left rule: if v[0]
                    // is NaN or at most MesMinFloor, no value can be both above the floor and
                    // below it, so v[0] comes back. With v = {0.5, NaN, 0.2} the NaN fails the
                    // test and the result is 0.2.
                    double least = v[0];
                    for (std::size_t i = 0; i < n; ++i)
                        if (v[i] > MesMinFloor && v[i] < least) least = v[i];
                    return least;
                });
}

void AlphaMaxGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    // A NaN v[0] makes every later comparison false and is returned as is; a later
                    // NaN is passed over, so {1, NaN, 3} gives 3.
                    double largest = v[0];
                    for (std::size_t i = 1; i < n; ++i)
                        if (v[i] > largest) largest = v[i];
                    return largest;
                });
}

void AlphaIsoGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [param](double const* v, std::size_t n) {
                    double const m = Mean(v, n);
                    std::size_t close = 0;
                    for (std::size_t i = 0; i < n; ++i)
                        if (std::fabs(v[i] - m) < param) ++close;
                    return static_cast<double>(close) / static_cast<double>(n);
                });
}

void AlphaRIsoGrain(double const* image, double* out, int width, int height, int /*nres*/,
                    int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [param](double const* v, std::size_t n) {
                    double const m = Mean(v, n);
                    double squares = 0.0;
                    for (std::size_t i = 0; i < n; ++i) squares += (v[i] - m) * (v[i] - m);
                    // The tolerance comes from the sum of squared deviations, the count and param;
                    // the second pass then counts as "iso" does.
                    double const tolerance =
                        MesRIsoTolerance(squares, static_cast<double>(n), param);
                    std::size_t close = 0;
                    for (std::size_t i = 0; i < n; ++i)
                        if (std::fabs(v[i] - m) < tolerance) ++close;
                    return static_cast<double>(close) / static_cast<double>(n);
                });
}

void AlphaAsymGrain(double const* image, double* out, int width, int height, int /*nres*/,
                    int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    // Raw power sums, not centred ones, are handed to the formula with the count.
                    return MesAsym(SumOf(v, n, MesSquare), SumOf(v, n, MesCube),
                                   static_cast<double>(n));
                });
}

void AlphaAplaGrain(double const* image, double* out, int width, int height, int /*nres*/,
                    int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    return MesAplat(SumOf(v, n, MesSquare), SumOf(v, n, MesFourth),
                                    static_cast<double>(n));
                });
}

void AlphaContGrain(double const* image, double* out, int width, int height, int /*nres*/,
                    int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    return MesContrast(Sum(v, n), SumOf(v, n, MesSquare), static_cast<double>(n));
                });
}

void AlphaLognormGrain(double const* image, double* out, int width, int height, int /*nres*/,
                       int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    // No logarithm of the values unless the mean is above 0.
                    double const values = Sum(v, n);
                    // The negated test also catches a NaN mean, so such a grain gives 0 without
                    // any logarithm being taken.
                    if (!(MesMean(values, static_cast<double>(n)) > 0.0)) return 0.0;
                    return MesLognorm(values, SumOf(v, n, MesLogOf), static_cast<double>(n));
                });
}

void AlphaVarlogGrain(double const* image, double* out, int width, int height, int /*nres*/,
                      int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    return MesVarlog(SumOf(v, n, MesLogOf), SumOf(v, n, MesLogSquare),
                                     static_cast<double>(n));
                });
}

void AlphaRhoGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    return MesRho(Sum(v, n), SumOf(v, n, MesLogOf), static_cast<double>(n));
                });
}

void AlphaPowGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [param](double const* v, std::size_t n) {
                    // No power of the values unless the mean is above 0.
                    double const values = Sum(v, n);
                    // As with "lognorm", a mean that is not above 0, NaN included, short-cuts the
                    // measure, here to 1.
                    if (!(MesMean(values, static_cast<double>(n)) > 0.0)) return 1.0;
                    double const powers =
                        SumOf(v, n, [param](double x) { return MesPowerOf(x, param); });
                    // Both the plain sum and the sum of powers are passed, with the count and the
                    // exponent param.
                    return MesPow(values, powers, static_cast<double>(n), param);
                });
}

void AlphaLogpowGrain(double const* image, double* out, int width, int height, int /*nres*/,
                      int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [param](double const* v, std::size_t n) {
                    double const logPowers =
                        SumOf(v, n, [param](double x) { return MesLogPowerOf(x, param); });
                    // The sum of logarithms and the sum of their param-th powers, taken in window
                    // order, feed the formula.
                    return MesLogpow(SumOf(v, n, MesLogOf), logPowers, static_cast<double>(n),
                                     param);
                });
}

// --- split grains ---------------------------------------------------------

void AlphaFrontMaxGrain(double const* image, double* out, int width, int height, int /*nres*/,
                        int radius, int cellw, int cellh, int stepx, int stepy) {
    // Needs all four half means, so both half shapes are copied for each pixel.
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::both,
              MesFrontMax);
}

void AlphaFrontMinGrain(double const* image, double* out, int width, int height, int /*nres*/,
                        int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::both,
              MesFrontMin);
}

void AlphaNormDiffHoriGrain(double const* image, double* out, int width, int height,
                            int /*nres*/, int radius, int cellw, int cellh, int stepx,
                            int stepy) {
    // Only the left and right halves are copied; the upper and lower means arrive as 0 and are
    // ignored.
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::horizontal,
              [](double, double, double left, double right) { return MesNormDiff(left, right); });
}

void AlphaNormDiffVertGrain(double const* image, double* out, int width, int height,
                            int /*nres*/, int radius, int cellw, int cellh, int stepx,
                            int stepy) {
    // Only the upper and lower halves are copied; the left and right arguments are 0 and unused.
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::vertical,
              [](double up, double down, double, double) { return MesNormDiff(up, down); });
}

void AlphaNormDiffMinGrain(double const* image, double* out, int width, int height,
                           int /*nres*/, int radius, int cellw, int cellh, int stepx,
                           int stepy) {
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::both,
              MesNormDiffMin);
}

void AlphaNormDiffMaxGrain(double const* image, double* out, int width, int height,
                           int /*nres*/, int radius, int cellw, int cellh, int stepx,
                           int stepy) {
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::both,
              MesNormDiffMax);
}

// --- dispatch -------------------------------------------------------------

void RunMes(int measure, double const* image, double* out, int width, int height, int nres,
            int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    // A number outside the valid range writes nothing, leaving out as the caller prepared it.
    if (!MesValid(measure)) return;
    // Each case returns at once; param reaches only "iso", "riso", "pow" and "logpow", the
    // measures that read it.
    switch (static_cast<Measure>(measure)) {
    case Measure::sum:
        AlphaMoyGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::var:
        AlphaVarGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::ecart:
        AlphaEcartGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::min:
        AlphaMinGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::max:
        AlphaMaxGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::iso:
        AlphaIsoGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case Measure::riso:
        AlphaRIsoGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case Measure::asym:
        AlphaAsymGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::aplat:
        AlphaAplaGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::contrast:
        AlphaContGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::lognorm:
        AlphaLognormGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::varlog:
        AlphaVarlogGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::rho:
        AlphaRhoGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::pow:
        AlphaPowGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case Measure::logpow:
        AlphaLogpowGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case Measure::frontmax:
        AlphaFrontMaxGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::frontmin:
        AlphaFrontMinGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::diffh:
        AlphaNormDiffHoriGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::diffv:
        AlphaNormDiffVertGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::diffmin:
        AlphaNormDiffMinGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case Measure::diffmax:
        AlphaNormDiffMaxGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    }
}
