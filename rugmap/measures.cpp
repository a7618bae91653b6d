#include "rugmap/measures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

std::vector<double> win;

namespace {

char const* const measureNames[MeasureCount] = {
    "sum",     "var",     "ecart",  "min",      "max",      "iso",   "riso",
    "asym",    "aplat",   "contrast", "lognorm", "varlog",  "rho",   "pow",
    "logpow",  "frontmax", "frontmin", "diffh",  "diffv",    "diffmin", "diffmax"};

// Threshold below which "min" ignores a value.
constexpr double minFloor = 1e-7;

// Bounds of one scan; empty when nothing is to be evaluated.
struct ScanBounds {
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
    if (width < 0 || height < 0 || beforeCells < 0 || cellw < 1 || cellh < 1 || stepx < 1 ||
        stepy < 1)
        return b;
    b.top = beforeCells * cellh;
    b.left = beforeCells * cellw;
    b.bottom = std::int64_t{height} - afterCells * cellh;
    b.right = std::int64_t{width} - afterCells * cellw;
    b.empty = b.top > b.bottom || b.left > b.right;
    return b;
}

// The window's data, grown first if a caller skipped InitWin or sized it
// for smaller grains: no block ever goes past its end.
double* WindowFor(std::size_t values) {
    if (win.size() < values) win.resize(values);
    return win.data();
}

// Copies the rows x cols block whose top-left pixel is (y0, x0) into w, row
// by row, and returns the block's sum taken in that order divided by its
// count.
double BlockMean(double const* image, int width, std::int64_t y0, std::int64_t x0,
                 std::size_t rows, std::size_t cols, double* w) {
    double const* src = image + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x0);
    for (std::size_t row = 0; row < rows; ++row, src += width)
        std::memcpy(w + row * cols, src, cols * sizeof(double));
    std::size_t const n = rows * cols;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += w[i];
    return sum / static_cast<double>(n);
}

// The scan of centred grains: value(w, n) evaluates one grain copied into
// w[0 ... n-1] and its result goes to the pixel's own index.
template <class Value>
void ScanCentred(double const* image, double* out, int width, int height, int radius,
                 int cellw, int cellh, int stepx, int stepy, Value value) {
    if (radius < 0) return;
    // Cells before the pixel's cell: radius; cells from it to the bottom/right: radius + 1.
    ScanBounds const b = Bounds(width, height, radius, std::int64_t{radius} + 1, cellw, cellh,
                                stepx, stepy);
    if (b.empty) return;
    std::size_t const cols = static_cast<std::size_t>(2 * b.left + cellw);
    std::size_t const rows = static_cast<std::size_t>(2 * b.top + cellh);
    std::size_t const n = rows * cols;
    double* const w = WindowFor(n);
    std::size_t const stride = static_cast<std::size_t>(width);
    for (std::int64_t y = b.top; y <= b.bottom; y += stepy) {
        for (std::int64_t x = b.left; x <= b.right; x += stepx) {
            double const* src = image + static_cast<std::size_t>(y - b.top) * stride +
                                static_cast<std::size_t>(x - b.left);
            for (std::size_t row = 0; row < rows; ++row, src += stride)
                std::memcpy(w + row * cols, src, cols * sizeof(double));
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
    std::int64_t const span = std::int64_t{radius} + 1;
    // The pixel's cell is the first of the lower-right quarter: span cells
    // before it, span from it on, and one more row and column that the scan
    // keeps clear of.
    ScanBounds const b = Bounds(width, height, span, span + 1, cellw, cellh, stepx, stepy);
    if (b.empty) return;
    std::size_t const rw = static_cast<std::size_t>(b.left);
    std::size_t const rh = static_cast<std::size_t>(b.top);
    double* const w = WindowFor(2 * rw * rh);
    bool const vertical = halves != Halves::horizontal;
    bool const horizontal = halves != Halves::vertical;
    std::size_t const stride = static_cast<std::size_t>(width);
    for (std::int64_t y = b.top; y <= b.bottom; y += stepy) {
        for (std::int64_t x = b.left; x <= b.right; x += stepx) {
            double up = 0.0, down = 0.0, left = 0.0, right = 0.0;
            if (vertical) {
                up = BlockMean(image, width, y - b.top, x - b.left, rh, 2 * rw, w);
                down = BlockMean(image, width, y, x - b.left, rh, 2 * rw, w);
            }
            if (horizontal) {
                left = BlockMean(image, width, y - b.top, x - b.left, 2 * rh, rw, w);
                right = BlockMean(image, width, y - b.top, x, 2 * rh, rw, w);
            }
            out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                value(up, down, left, right);
        }
    }
}

double Mean(double const* v, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += v[i];
    return sum / static_cast<double>(n);
}

double MeanSquare(double const* v, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += v[i] * v[i];
    return sum / static_cast<double>(n);
}

// Sum of ln v_i over the positive values.
double LogSum(double const* v, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        if (v[i] > 0.0) sum += std::log(v[i]);
    return sum;
}

}  // namespace

// --- registry -------------------------------------------------------------

int GetMes(char const* name) {
    if (!name) return -1;
    for (int measure = 0; measure < MeasureCount; ++measure)
        if (std::strcmp(name, measureNames[measure]) == 0) return measure;
    return -1;
}

char const* MesName(int measure) {
    return measure >= 0 && measure < MeasureCount ? measureNames[measure] : nullptr;
}

bool MesUsesSplitGrain(int measure) { return measure >= 15 && measure < MeasureCount; }

void InitWin(int maxradius, int cellw, int cellh) {
    std::size_t const r = static_cast<std::size_t>(std::max(maxradius, 0));
    std::size_t const cells =
        static_cast<std::size_t>(std::max(cellw, 0)) * static_cast<std::size_t>(std::max(cellh, 0));
    // r < 2^31, so both squares fit in 64 bits; only the product with the
    // cell count can leave the range.
    std::size_t const centred = (2 * r + 1) * (2 * r + 1);
    std::size_t const half = 2 * (r + 1) * (r + 1);
    std::size_t const perCell = std::max(centred, half);
    std::size_t const limit = std::numeric_limits<std::size_t>::max() / sizeof(double);
    if (cells != 0 && perCell > limit / cells) throw std::bad_alloc();
    std::vector<double>(perCell * cells).swap(win);
}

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
                [](double const* v, std::size_t n) { return MeanSquare(v, n); });
}

void AlphaEcartGrain(double const* image, double* out, int width, int height, int /*nres*/,
                     int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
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
                    double least = v[0];
                    for (std::size_t i = 0; i < n; ++i)
                        if (v[i] > minFloor && v[i] < least) least = v[i];
                    return least;
                });
}

void AlphaMaxGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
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
                    double const tolerance = std::sqrt(squares / static_cast<double>(n)) * param;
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
                    double const m2 = MeanSquare(v, n);
                    double cubes = 0.0;
                    for (std::size_t i = 0; i < n; ++i) cubes += v[i] * (v[i] * v[i]);
                    return (cubes / static_cast<double>(n)) / std::pow(m2, 1.5);
                });
}

void AlphaAplaGrain(double const* image, double* out, int width, int height, int /*nres*/,
                    int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    double const m2 = MeanSquare(v, n);
                    double fourths = 0.0;
                    for (std::size_t i = 0; i < n; ++i) fourths += v[i] * (v[i] * v[i] * v[i]);
                    return (fourths / static_cast<double>(n)) / (m2 * m2) - 3.0;
                });
}

void AlphaContGrain(double const* image, double* out, int width, int height, int /*nres*/,
                    int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    double const m = Mean(v, n);
                    return MeanSquare(v, n) / (m * m);
                });
}

void AlphaLognormGrain(double const* image, double* out, int width, int height, int /*nres*/,
                       int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    double const m = Mean(v, n);
                    if (!(m > 0.0)) return 0.0;
                    return LogSum(v, n) / static_cast<double>(n) - std::log(m);
                });
}

void AlphaVarlogGrain(double const* image, double* out, int width, int height, int /*nres*/,
                      int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    double const meanLog = LogSum(v, n) / static_cast<double>(n);
                    double squares = 0.0;
                    for (std::size_t i = 0; i < n; ++i)
                        if (v[i] > 0.0) {
                            double const l = std::log(v[i]);
                            squares += l * l;
                        }
                    return squares / static_cast<double>(n) - meanLog * meanLog;
                });
}

void AlphaRhoGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [](double const* v, std::size_t n) {
                    double const m = Mean(v, n);
                    return m / std::exp(LogSum(v, n) / static_cast<double>(n));
                });
}

void AlphaPowGrain(double const* image, double* out, int width, int height, int /*nres*/,
                   int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [param](double const* v, std::size_t n) {
                    double const m = Mean(v, n);
                    if (!(m > 0.0)) return 1.0;
                    double powers = 0.0;
                    for (std::size_t i = 0; i < n; ++i)
                        if (v[i] > 0.0) powers += std::pow(v[i], param);
                    return (powers / static_cast<double>(n)) / std::pow(m, param);
                });
}

void AlphaLogpowGrain(double const* image, double* out, int width, int height, int /*nres*/,
                      int radius, int cellw, int cellh, int stepx, int stepy, double param) {
    ScanCentred(image, out, width, height, radius, cellw, cellh, stepx, stepy,
                [param](double const* v, std::size_t n) {
                    double const meanLog = LogSum(v, n) / static_cast<double>(n);
                    double powers = 0.0;
                    for (std::size_t i = 0; i < n; ++i)
                        if (v[i] > 0.0) powers += std::pow(std::log(v[i]), param);
                    return powers / static_cast<double>(n) - std::pow(meanLog, param);
                });
}

// --- split grains ---------------------------------------------------------

void AlphaFrontMaxGrain(double const* image, double* out, int width, int height, int /*nres*/,
                        int radius, int cellw, int cellh, int stepx, int stepy) {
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
    ScanSplit(image, out, width, height, radius, cellw, cellh, stepx, stepy, Halves::horizontal,
              [](double, double, double left, double right) { return MesNormDiff(left, right); });
}

void AlphaNormDiffVertGrain(double const* image, double* out, int width, int height,
                            int /*nres*/, int radius, int cellw, int cellh, int stepx,
                            int stepy) {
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
    switch (measure) {
    case 0:
        AlphaMoyGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 1:
        AlphaVarGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 2:
        AlphaEcartGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 3:
        AlphaMinGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 4:
        AlphaMaxGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 5:
        AlphaIsoGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case 6:
        AlphaRIsoGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case 7:
        AlphaAsymGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 8:
        AlphaAplaGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 9:
        AlphaContGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 10:
        AlphaLognormGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 11:
        AlphaVarlogGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 12:
        AlphaRhoGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 13:
        AlphaPowGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case 14:
        AlphaLogpowGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy, param);
        return;
    case 15:
        AlphaFrontMaxGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 16:
        AlphaFrontMinGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 17:
        AlphaNormDiffHoriGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 18:
        AlphaNormDiffVertGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 19:
        AlphaNormDiffMinGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    case 20:
        AlphaNormDiffMaxGrain(image, out, width, height, nres, radius, cellw, cellh, stepx, stepy);
        return;
    default:
        return;
    }
}
