// The multi-radius engine of the regularity map: the same map as
// RegularityMap (regularity_map.h), computed band of rows by band of rows,
// each radius grown from the one before.
//
// How the measures are obtained
//   - Centred grains, measures that are functions of sums ("sum", "var",
//     "asym", "aplat", "contrast", "lognorm", "varlog", "rho", "pow",
//     "logpow"): per-pixel quantities (v, v*v, v*(v*v), v*(v*v*v), ln v and
//     (ln v)^2 and pow(ln v, param) over v > 0, pow(v, param) over v > 0)
//     are summed over the grain of radius k by adding its ring to the sum of
//     radius k - 1; the ring is four segment sums (two rows, two columns),
//     which themselves grow by two pixels per radius. Only additions: a NaN
//     or an infinity stays inside the grains that hold it, and no large
//     value is ever subtracted back out. The measure's own formula, with its
//     guards and fallbacks, is then applied to the finished sums: the
//     functions of measures.h that the per-grain definition uses too.
//   - "min" and "max": the same growth with minimum and maximum in place of
//     the sum, over the values above 1e-7 ("min") and the values that are
//     not NaN ("max"); the grain's top-left value then decides as in the
//     per-grain definition (a top-left value of at most 1e-7, or NaN, is the
//     "min"; a NaN top-left value is the "max"). Exact.
//   - Split grains (the six measures from "frontmax" on): each half is the
//     sum of two of the grain's four quarters, and the quarter block of
//     radius r grows from radius r - 1 by an L-shaped strip. A pixel's
//     lower (right) half is the upper (left) half of the pixel a quarter
//     side below (to the right), so each half mean is computed once, by the
//     definition's expression.
//   - "ecart", "iso", "riso": every value of the grain against the grain's
//     mean, pass by pass in window order, for a row of pixels at once (no
//     copying of grains). The mean is the grown sum divided by n. It differs
//     from the window-order mean of the definition only by rounding, and not
//     at all where the grain's sums are exact (integer values, for
//     instance); a count of "iso" or "riso" can therefore only differ where
//     a value lies exactly at the tolerance from the mean and the two means
//     round apart.
//   Sums are therefore added in another order than the definition's window
//   order: equal up to rounding (about 1e-15 relative on ordinary data), and
//   bit for bit wherever the sums are exact.
//
// The fit
//   Per pixel, running sums over the radii replace the planes: in plain
//   mode sum a_k (ln P_k - ln P_0) with a_k = ln(2k+1) - X (the definition's
//   centred log sides), in reference mode sums of u_k = ln Q_k - ln Q_0 and
//   w_k = ln P_k - ln P_0 (sum u, sum w, sum u*u, sum u*w), from which the
//   centred sums follow; shifting by the radius-0 logarithm keeps the
//   cancellation bounded by the number of radii. The tests on P_0, P_nres,
//   Q_0 and the spread of the reference are the definition's; a non-finite
//   logarithm at any radius gives the definition's NaN (or 0 where it is in
//   the reference), so the pattern of zeros, NaN and infinities is the
//   definition's. The logarithms, of the planes and of the grain sides
//   alike, are one algorithm (vector_log.h) in AVX-512, AVX2 or portable
//   form as the processor allows, with the same bits on every processor,
//   within about a unit in the last place of log and with its special
//   values. Exponents agree to about 1e-13 on ordinary data; a measure
//   growing exactly as the grain side still gives exactly 1.
//
// Memory and threads
//   Rows are processed in bands, and each band in column tiles of a few
//   hundred columns; a tile holds its rows and columns with the context that
//   the largest grain needs (RugmapHalo's columns on either side, nres + 1
//   rows above and nres below) and a few arrays of its size, about 1.5 MB
//   per thread so that it stays near the core across the radii. Tiles are
//   shared out among the threads the caller asks for; every value is
//   computed by one thread with the same arithmetic whatever the band size,
//   the tiles or the number of threads, so the result depends on none of
//   them.
//
// Where it is
//   engine.cpp          the two entry points, the halo, the band driver
//   band_measure.*      one measure over one band: growth and finishing
//   recipes.*           which quantities a measure grows and how
//   row_kernels.*       the vectorised row loops
//   radius_fit.*        the fit's running sums and exponents
//   band_threads.*      bands, tiles and threads
//   measures.h          the measures' formulas, shared with the per-grain
//                       definition
#ifndef RUGMAP_ENGINE_H
#define RUGMAP_ENGINE_H

#include <cstddef>
#include <cstdint>

// Tuning of one engine call; the defaults suit the host call.
struct EngineOptions {
    // Threads that compute, the calling one included: 1 runs everything on
    // the calling thread and starts none; 0 (or less): one per core, at
    // most 64. Fewer start when there are fewer bands, or when the system
    // has no more to give.
    int threads = 0;
    int bandRows = 0;  // output rows per band; 0: chosen from the image width
};

// Computes the regularity map of an image, as RegularityMap does.
//
// image      pixel (y, x) at image[y * rowStride + x * colStride]; pass
//            rowStride = width, colStride = 1 for a row-major block, or
//            rowStride = 1, colStride = height for a host's column-major
//            matrix. Only pixels inside evaluated grains are read.
// refimage   nullptr for plain mode; otherwise the reference image, same
//            size and strides.
// width, height  image size (0 or more; an empty image writes nothing).
// measure, refmeasure  measure numbers 0 ... 20 (MesId(Measure::...),
//            measures.h); refmeasure is read in reference mode only. A
//            number outside 0 ... 20 measures nothing, its planes being 0
//            everywhere, so the map is 0 everywhere.
// nres       radii 0 ... nres (a negative value counts as 0).
// exponents  the exponent of pixel (y, x) goes to
//            exponents[y * outRowStride + x * outColStride]; every pixel's
//            element is written.
//
// NaN and infinities: as in RegularityMap. A measure value of at most 1e-10
// or NaN at a tested radius gives 0; a value of 0 or below (or NaN, or an
// infinity) at another radius makes the logarithm non-finite and the
// exponent NaN in plain mode; in reference mode a non-finite logarithm of
// the reference measure gives 0, one of the measure NaN.
//
// Throws std::bad_alloc when the band storage cannot be had; exponents may
// then be partly written. Every thread started has ended when it returns or
// throws.
void MultiRadiusMap(double const* image, double const* refimage, int width, int height,
                    std::ptrdiff_t rowStride, std::ptrdiff_t colStride, int measure,
                    int refmeasure, int nres, double* exponents, std::ptrdiff_t outRowStride,
                    std::ptrdiff_t outColStride, EngineOptions options = EngineOptions());

// The engine's planes: writes into planes[k * width * height + y * width + x]
// the value of measure `measure` for pixel (y, x) at radius k, k = 0 ...
// nres, for a row-major image, and 0.0 where the grain of radius k does not
// fit in the image: the planes P_k of the definition, for comparing them.
void MultiRadiusPlanes(int measure, double const* image, int width, int height, int nres,
                       double* planes, EngineOptions options = EngineOptions());

// The halo: how many pixels of context, on each side, the exponent of a
// pixel depends on for a measure at a given nres. nres for the centred
// grains, nres + 1 for the split grains ("frontmax" ... "diffmax"), 0 for
// a number outside 0 ... 20 (a map of zeros); a negative nres counts as 0.
// In reference mode the halo is the larger of the two measures', which the
// three-argument form gives.
//
// A map computed in pieces: for an output window (rows y0 ... y1-1,
// columns x0 ... x1-1), map the input window widened by the halo on each
// side and clipped to the image (never padded: a pixel whose grains would
// cross the image's edge is 0 in the whole map, and only the edge itself
// can say so), then keep the output window's part. It is the whole map's,
// bit for bit.
std::int64_t RugmapHalo(int measure, int nres);
std::int64_t RugmapHalo(int measure, int refmeasure, int nres);

#endif
