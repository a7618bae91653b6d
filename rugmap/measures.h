// Grain measures of the regularity map: the registry of the 21 measure
// names, the grain window, and the measure functions themselves.
//
// Image layout
//   Every function reads an image of width x height doubles held row after
//   row: pixel (y, x), y counted from the top and x from the left, both from
//   0, lies at index y * width + x. Output planes have the same layout.
//
// Grains
//   Grains are measured in cells of cellw columns by cellh rows (the map
//   uses 1 x 1 cells: a cell is one pixel).
//   - Centred grain of pixel (y, x) at radius r: rows y - r*cellh ...
//     y + (r+1)*cellh - 1 and columns x - r*cellw ... x + (r+1)*cellw - 1,
//     n = (2r+1)^2 * cellw * cellh values. With unit cells it is the
//     (2r+1) x (2r+1) square centred on the pixel, the pixel alone at r = 0.
//   - Split grain of pixel (y, x) at radius r, with RW = (r+1)*cellw and
//     RH = (r+1)*cellh: rows y - RH ... y + RH - 1 and columns x - RW ...
//     x + RW - 1, whose centre is the top-left corner of the pixel. Its
//     upper half is rows y - RH ... y - 1, its lower half rows y ... y+RH-1
//     (all its columns), its left half columns x - RW ... x - 1, its right
//     half columns x ... x + RW - 1 (all its rows); each half holds
//     N = 2 * RW * RH values.
//   A grain never leaves the image: a pixel whose grain would cross the
//   border is not evaluated, and its element of `out` is left untouched.
//
// Scan
//   Measures visit rows y = R0, R0 + stepy, ... and, in each row, columns
//   x = C0, C0 + stepx, ... while the grain fits (R0 = r*cellh, C0 = r*cellw
//   for centred grains; R0 = RH, C0 = RW for split grains). With unit cells
//   and steps these are the pixels with r <= y <= height-1-r and
//   r <= x <= width-1-r (centred), r+1 <= y <= height-r-2 and
//   r+1 <= x <= width-r-2 (split: the last row and column of the image enter
//   no split grain).
//   Output placement: the value of a visited pixel (y, x) is written at its
//   own index y * width + x, whatever the cells and steps; with steps above 1
//   the pixels that are stepped over keep their previous values. A call with
//   a negative width, height or radius, or a cell size or step below 1,
//   writes nothing.
//
// Arithmetic
//   Sums run in double precision from 0.0 in window order (grain rows from
//   the top, each from the left); every mean divides by the count of all
//   values copied, including those a sum skips. No measure rejects NaN or
//   infinite input: IEEE 754 arithmetic decides, and a comparison with a NaN
//   is false. The guards that a measure has are stated with it.
#ifndef RUGMAP_MEASURES_H
#define RUGMAP_MEASURES_H

#include <cmath>
#include <vector>

// --- registry -------------------------------------------------------------

// The grain measures by name; the numbers are the measure numbers a host
// passes (GetMes), so they never change.
enum class Measure : int {
    sum = 0, var = 1, ecart = 2, min = 3, max = 4, iso = 5, riso = 6,
    asym = 7, aplat = 8, contrast = 9, lognorm = 10, varlog = 11, rho = 12,
    pow = 13, logpow = 14,
    frontmax = 15, frontmin = 16, diffh = 17, diffv = 18, diffmin = 19, diffmax = 20,
};

// Number of grain measures; measure numbers run from 0 to MeasureCount - 1.
constexpr int MeasureCount = 21;

// The measure number of a measure, as a host passes it.
constexpr int MesId(Measure measure) { return static_cast<int>(measure); }

// True for a measure number that names a measure, 0 ... 20.
constexpr bool MesValid(int measure) { return measure >= 0 && measure < MeasureCount; }

// The names, indexed by measure number.
constexpr char const* MeasureNames[MeasureCount] = {
    "sum",    "var",      "ecart",    "min",   "max",   "iso",     "riso",
    "asym",   "aplat",    "contrast", "lognorm", "varlog", "rho",   "pow",
    "logpow", "frontmax", "frontmin", "diffh", "diffv", "diffmin", "diffmax"};

constexpr bool MesSameText(char const* a, char const* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool MesNamed(Measure measure, char const* name) {
    return MesSameText(MeasureNames[MesId(measure)], name);
}
static_assert(MesNamed(Measure::sum, "sum") && MesNamed(Measure::var, "var") &&
              MesNamed(Measure::ecart, "ecart") && MesNamed(Measure::min, "min") &&
              MesNamed(Measure::max, "max") && MesNamed(Measure::iso, "iso") &&
              MesNamed(Measure::riso, "riso") && MesNamed(Measure::asym, "asym") &&
              MesNamed(Measure::aplat, "aplat") && MesNamed(Measure::contrast, "contrast") &&
              MesNamed(Measure::lognorm, "lognorm") && MesNamed(Measure::varlog, "varlog") &&
              MesNamed(Measure::rho, "rho") && MesNamed(Measure::pow, "pow") &&
              MesNamed(Measure::logpow, "logpow") && MesNamed(Measure::frontmax, "frontmax") &&
              MesNamed(Measure::frontmin, "frontmin") && MesNamed(Measure::diffh, "diffh") &&
              MesNamed(Measure::diffv, "diffv") && MesNamed(Measure::diffmin, "diffmin") &&
              MesNamed(Measure::diffmax, "diffmax"),
              "measure numbers and names disagree");
static_assert(MesId(Measure::diffmax) == MeasureCount - 1, "a measure without a name");

// The measure number of a zero-terminated name, compared byte for byte with
// "sum", "var", "ecart", "min", "max", "iso", "riso", "asym", "aplat",
// "contrast", "lognorm", "varlog", "rho", "pow", "logpow", "frontmax",
// "frontmin", "diffh", "diffv", "diffmin", "diffmax" (numbers 0 to 20, in
// this order); -1 for any other text (case, blanks and prefixes count) and
// for a null pointer.
int GetMes(char const* name);

// The name of a measure number, or nullptr outside 0 ... 20.
char const* MesName(int measure);

// True for the six measures of split grains ("frontmax" ... "diffmax").
constexpr bool MesUsesSplitGrain(Measure measure) {
    switch (measure) {
    case Measure::sum: case Measure::var: case Measure::ecart: case Measure::min:
    case Measure::max: case Measure::iso: case Measure::riso: case Measure::asym:
    case Measure::aplat: case Measure::contrast: case Measure::lognorm:
    case Measure::varlog: case Measure::rho: case Measure::pow: case Measure::logpow:
        return false;
    case Measure::frontmax: case Measure::frontmin: case Measure::diffh:
    case Measure::diffv: case Measure::diffmin: case Measure::diffmax:
        return true;
    }
    return false;
}
// The same for a measure number; false outside 0 ... 20.
constexpr bool MesUsesSplitGrain(int measure) {
    return MesValid(measure) && MesUsesSplitGrain(static_cast<Measure>(measure));
}

// --- formulas -------------------------------------------------------------
//
// The per-grain functions below and the multi-radius engine (engine.h) take
// every value from these, so both round alike.

// Threshold at or below which "min" ignores a value.
constexpr double MesMinFloor = 1e-7;

// Per-value quantities whose grain sums the centred measures use. Where a
// sum skips a value (logarithms and powers of values not above 0) the
// quantity is 0.0, which leaves any sum unchanged.
inline double MesSquare(double v) { return v * v; }
inline double MesCube(double v) { return v * (v * v); }
inline double MesFourth(double v) { return v * (v * v * v); }
inline double MesLogOf(double v) { return v > 0.0 ? std::log(v) : 0.0; }
inline double MesLogSquare(double v) {
    if (!(v > 0.0)) return 0.0;
    double const l = std::log(v);
    return l * l;
}
inline double MesPowerOf(double v, double param) { return v > 0.0 ? std::pow(v, param) : 0.0; }
inline double MesLogPowerOf(double v, double param) {
    return v > 0.0 ? std::pow(std::log(v), param) : 0.0;
}

// The centred measures from the sums of their quantities over a grain of n
// values (n as a double).
// "sum" from the sum of values, "var" from the sum of squares.
inline double MesMean(double sum, double n) { return sum / n; }
inline double MesAsym(double squares, double cubes, double n) {
    return (cubes / n) / std::pow(squares / n, 1.5);
}
inline double MesAplat(double squares, double fourths, double n) {
    double const m2 = squares / n;
    return (fourths / n) / (m2 * m2) - 3.0;
}
inline double MesContrast(double values, double squares, double n) {
    double const m = values / n;
    return (squares / n) / (m * m);
}
inline double MesLognorm(double values, double logs, double n) {
    double const m = values / n;
    return m > 0.0 ? logs / n - std::log(m) : 0.0;
}
inline double MesVarlog(double logs, double logSquares, double n) {
    double const meanLog = logs / n;
    return logSquares / n - meanLog * meanLog;
}
inline double MesRho(double values, double logs, double n) {
    return (values / n) / std::exp(logs / n);
}
inline double MesPow(double values, double powers, double n, double param) {
    double const m = values / n;
    return m > 0.0 ? (powers / n) / std::pow(m, param) : 1.0;
}
inline double MesLogpow(double logs, double logPowers, double n, double param) {
    return logPowers / n - std::pow(logs / n, param);
}
// "riso"'s tolerance from the sum of squared deviations from the mean.
inline double MesRIsoTolerance(double squaredDeviations, double n, double param) {
    return std::sqrt(squaredDeviations / n) * param;
}

// The split grains' values from the means of their halves, for the
// per-grain functions and the multi-radius engine alike. Larger and smaller
// as the definition takes them: a NaN first gives the second value, a NaN
// second is kept.
inline double MesLarger(double a, double b) { return a > b ? a : b; }
inline double MesSmaller(double a, double b) { return a < b ? a : b; }
inline double MesFrontMax(double up, double down, double left, double right) {
    return MesLarger(MesLarger(up / down, down / up), MesLarger(left / right, right / left));
}
inline double MesFrontMin(double up, double down, double left, double right) {
    return MesSmaller(MesSmaller(up / down, down / up), MesSmaller(left / right, right / left));
}
// |a - b| / (a + b) of two opposite halves ("diffh": left, right; "diffv":
// up, down).
inline double MesNormDiff(double a, double b) { return std::fabs(a - b) / (a + b); }
inline double MesNormDiffMin(double up, double down, double left, double right) {
    return MesSmaller(MesNormDiff(up, down), MesNormDiff(left, right));
}
inline double MesNormDiffMax(double up, double down, double left, double right) {
    return MesLarger(MesNormDiff(up, down), MesNormDiff(left, right));
}

// --- grain window ---------------------------------------------------------

// Scratch into which a measure copies each grain, or each half of a split
// grain, before evaluating it. One per loaded plug-in; contents never
// survive from one grain to the next.
extern std::vector<double> win;

// Takes a new grain window that holds every block a measure copies at any
// radius up to maxradius with the given cells: the larger of
// (2*maxradius + 1)^2 and 2*(maxradius + 1)^2, times cellw * cellh doubles
// (so a split half of radius 0 fits as well). Negative arguments count as 0.
// Throws std::bad_alloc when that size cannot be had or does not fit in
// memory's address range.
void InitWin(int maxradius, int cellw, int cellh);

// Releases the grain window.
void ReleaseWin();

// A measure called with a window too small for its blocks grows the window
// once before its scan, so no call ever writes past it; the map sizes the
// window with InitWin up front so that this never happens there.

// --- measure functions ----------------------------------------------------
//
// Common parameters (all functions):
//   image   pixel values, row-major; only pixels inside evaluated grains
//           are read
//   out     output plane, same layout; one value per evaluated pixel
//   width   number of columns, also the row stride of image and out
//   height  number of rows
//   nres    number of resolutions of the caller; not read
//   radius  grain radius r, in cells
//   cellw, cellh  cell size in columns and rows
//   stepx, stepy  column and row step between evaluated pixels
// Four measures take `param`, a tolerance or an exponent (2.0 in the map).

// Centred grains, values v_0 ... v_{n-1}.

// "sum": the mean (v_0 + ... + v_{n-1}) / n.
void AlphaMoyGrain(double const* image, double* out, int width, int height,
                   int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "var": the mean of squares about zero, (v_0^2 + ... ) / n.
void AlphaVarGrain(double const* image, double* out, int width, int height,
                   int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "ecart": the mean absolute deviation from the mean m, (sum |v_i - m|) / n.
void AlphaEcartGrain(double const* image, double* out, int width, int height,
                     int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "min": starts at v_0 and takes each later v_i with v_i > 1e-7 below it.
// With v_0 > 1e-7 it is the smallest value above 1e-7; with v_0 <= 1e-7 it
// is v_0 whatever follows.
void AlphaMinGrain(double const* image, double* out, int width, int height,
                   int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "max": starts at v_0 and takes each later larger value.
void AlphaMaxGrain(double const* image, double* out, int width, int height,
                   int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "iso": the fraction of values with |v_i - m| < param (strictly).
void AlphaIsoGrain(double const* image, double* out, int width, int height, int nres,
                   int radius, int cellw, int cellh, int stepx, int stepy, double param);
// "riso": the fraction of values with |v_i - m| < param * s (strictly),
// s = sqrt(sum (v_i - m)^2 / n); 0 for a grain of equal values.
void AlphaRIsoGrain(double const* image, double* out, int width, int height, int nres,
                    int radius, int cellw, int cellh, int stepx, int stepy, double param);

// Moments about zero M_k = (sum v_i^k) / n, m = M_1; log sums
// L1 = sum ln v_i and Lp = sum (ln v_i)^param run over v_i > 0 only and are
// still divided by n.

// "asym": M_3 / M_2^1.5; NaN for a grain of zeros.
void AlphaAsymGrain(double const* image, double* out, int width, int height,
                    int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "aplat": M_4 / (M_2 * M_2) - 3; NaN for a grain of zeros.
void AlphaAplaGrain(double const* image, double* out, int width, int height,
                    int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "contrast": M_2 / (m * m); infinite or NaN for a zero mean.
void AlphaContGrain(double const* image, double* out, int width, int height,
                    int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "lognorm": L1 / n - ln m when m > 0, else 0.0 (NaN mean included).
void AlphaLognormGrain(double const* image, double* out, int width, int height,
                       int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "varlog": (sum over v_i > 0 of (ln v_i)^2) / n - (L1 / n)^2.
void AlphaVarlogGrain(double const* image, double* out, int width, int height,
                      int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "rho": m / exp(L1 / n), arithmetic over geometric mean (values not above
// 0 count as 1 in the geometric mean).
void AlphaRhoGrain(double const* image, double* out, int width, int height,
                   int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "pow": ((sum over v_i > 0 of v_i^param) / n) / m^param when m > 0,
// else 1.0.
void AlphaPowGrain(double const* image, double* out, int width, int height, int nres,
                   int radius, int cellw, int cellh, int stepx, int stepy, double param);
// "logpow": Lp / n - (L1 / n)^param; no guard (a non-integer param of a
// negative mean logarithm gives NaN).
void AlphaLogpowGrain(double const* image, double* out, int width, int height, int nres,
                      int radius, int cellw, int cellh, int stepx, int stepy, double param);

// Split grains, half means U (upper), D (lower), L (left), R (right). No
// guards: a half mean of 0 gives an infinite or NaN value. Where a
// comparison ties or involves a NaN, the horizontal value is written.

// "frontmax": the larger of max(U/D, D/U) and max(L/R, R/L).
void AlphaFrontMaxGrain(double const* image, double* out, int width, int height,
                        int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "frontmin": the smaller of min(U/D, D/U) and min(L/R, R/L).
void AlphaFrontMinGrain(double const* image, double* out, int width, int height,
                        int nres, int radius, int cellw, int cellh, int stepx, int stepy);
// "diffh": Nh = |L - R| / (L + R).
void AlphaNormDiffHoriGrain(double const* image, double* out, int width, int height,
                            int nres, int radius, int cellw, int cellh, int stepx,
                            int stepy);
// "diffv": Nv = |U - D| / (U + D).
void AlphaNormDiffVertGrain(double const* image, double* out, int width, int height,
                            int nres, int radius, int cellw, int cellh, int stepx,
                            int stepy);
// "diffmin": the smaller of Nv and Nh.
void AlphaNormDiffMinGrain(double const* image, double* out, int width, int height,
                           int nres, int radius, int cellw, int cellh, int stepx,
                           int stepy);
// "diffmax": the larger of Nv and Nh.
void AlphaNormDiffMaxGrain(double const* image, double* out, int width, int height,
                           int nres, int radius, int cellw, int cellh, int stepx,
                           int stepy);

// --- dispatch -------------------------------------------------------------

// Calls the function of measure number `measure` with the other arguments;
// `param` goes to the four measures that take it ("iso", "riso", "pow",
// "logpow") and is ignored by the others. A number outside 0 ... 20 calls
// nothing.
void RunMes(int measure, double const* image, double* out, int width, int height,
            int nres, int radius, int cellw, int cellh, int stepx, int stepy,
            double param);

#endif
