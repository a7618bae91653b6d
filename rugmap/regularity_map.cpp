/*
 * Builds the regularity map in two stages. First, each radius 0 ... nres is measured over the
 * whole image into its own plane. Then each pixel's exponent is fitted from the logarithms of its
 * values across the planes. Pixel p of plane k sits at k * npix + p, in the image planes and the
 * reference planes alike. The grain window is held through WindowScope only while the measures
 * run, and the fits read nothing but the planes.
 */
#include "rugmap/regularity_map.h"

#include "rugmap/measures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

// Below this a measure value at a tested radius is not fitted.
constexpr double fitFloor = 1e-10;

// Releases the grain window however the map ends.
struct WindowScope {
    // The window is set up for the largest radius, and copying is deleted so that ReleaseWin runs
    // once for each InitWin.
    WindowScope(int maxradius) { InitWin(maxradius, 1, 1); }
    ~WindowScope() { ReleaseWin(); }
    WindowScope(WindowScope const&) = delete;
    WindowScope& operator=(WindowScope const&) = delete;
};

// planes * npix doubles, zero-filled; bad_alloc when the count overflows.
std::vector<double> Planes(std::size_t planes, std::size_t npix) {
    // Compares the plane count against the largest size_t divided by sizeof(double) and npix
    // before multiplying, so a size that would wrap becomes bad_alloc rather than a short vector.
    if (npix != 0 && planes > std::numeric_limits<std::size_t>::max() / sizeof(double) / npix)
        throw std::bad_alloc();
    return std::vector<double>(planes * npix, 0.0);
}

// Fills plane k of `planes` with the measure at radius k, k = 0 ... nres.
void MeasurePlanes(int measure, double const* image, int width, int height, int nres,
             std::vector<double>& planes, std::size_t npix) {
    for (int k = 0; k <= nres; ++k)
        RunMes(measure, image, planes.data() + static_cast<std::size_t>(k) * npix, width, height,
               nres, k, 1, 1, 1, 1, RugmapParam);
}

void FitPlain(std::vector<double> const& planes, std::size_t npix, int nres,
              double* exponents) {
    std::size_t const radii = static_cast<std::size_t>(nres) + 1;
    double const count = static_cast<double>(radii);
    std::vector<double> logSide(radii);
    double sumSide = 0.0;
    for (std::size_t k = 0; k < radii; ++k) {
        // The side of a grain of radius k is 2k + 1. With nres = 2 the logarithms are ln 1, ln 3,
        // ln 5 = 0, 1.099, 1.609, with mean 0.903. They are the same for every pixel, so they and
        // their variance are computed once.
        logSide[k] = std::log(static_cast<double>(2 * k + 1));
        sumSide += logSide[k];
    }
    double const meanSide = sumSide / count;
    double spread = 0.0;
    for (std::size_t k = 0; k < radii; ++k)
        spread += (logSide[k] - meanSide) * (logSide[k] - meanSide);
    double const varSide = spread / count;

    std::vector<double> logs(radii);
    double const* const first = planes.data();
    double const* const last = planes.data() + (radii - 1) * npix;
    for (std::size_t p = 0; p < npix; ++p) {
        if (!(first[p] > fitFloor && last[p] > fitFloor)) {
            exponents[p] = 0.0;
            continue;
        }
        double sumLog = 0.0;
        for (std::size_t k = 0; k < radii; ++k) {
            logs[k] = std::log(planes[k * npix + p]);
            sumLog += logs[k];
        }
        double const meanLog = sumLog / count;
        double sxy = 0.0;
        for (std::size_t k = 0; k < radii; ++k)
            sxy += (logSide[k] - meanSide) * (logs[k] - meanLog);
        // This is the least-squares slope of ln P against ln side. If P_k = (2k + 1)^2 at a pixel,
        // then ln P_k = 2 x_k and the slope is 2.
        exponents[p] = (sxy / count) / varSide;
    }
}

void FitReference(std::vector<double> const& planes, std::vector<double> const& refPlanes,
                  std::size_t npix, int nres, double* exponents) {
    std::size_t const radii = static_cast<std::size_t>(nres) + 1;
    double const count = static_cast<double>(radii);
    std::vector<double> logs(radii), refLogs(radii);
    for (std::size_t p = 0; p < npix; ++p) {
        if (!(planes[p] > fitFloor && refPlanes[p] > fitFloor)) {
            exponents[p] = 0.0;
            continue;
        }
        double sumRef = 0.0, sumLog = 0.0;
        for (std::size_t k = 0; k < radii; ++k) {
            refLogs[k] = std::log(refPlanes[k * npix + p]);
            logs[k] = std::log(planes[k * npix + p]);
            sumRef += refLogs[k];
            sumLog += logs[k];
        }
        double const meanRef = sumRef / count;
        double const meanLog = sumLog / count;
        double suu = 0.0, suy = 0.0;
        for (std::size_t k = 0; k < radii; ++k) {
            double const u = refLogs[k] - meanRef;
            suu += u * u;
            suy += u * (logs[k] - meanLog);
        }
        // The guard stops a reference whose logarithms barely change across radii from dividing by
        // a near-zero spread.
        exponents[p] = suu / count > fitFloor ? (suy / count) / (suu / count) : 0.0;
    }
}

}  // namespace

void RegularityMap(double const* image, double const* refimage, int width, int height,
                   int measure, int refmeasure, int nres, double* exponents) {
    // Negative sizes clamp to 0 and the product is taken in size_t, so width * height cannot
    // overflow int.
    std::size_t const npix = static_cast<std::size_t>(std::max(width, 0)) *
                             static_cast<std::size_t>(std::max(height, 0));
    if (npix == 0) return;
    if (nres < 0) nres = 0;
    // No grain of radius nres fits: plane nres (and reference plane nres) is
    // all zeros, so the plain test and the reference spread test fail everywhere.
    if (2 * std::int64_t{nres} + 1 > std::min(width, height)) {
        std::fill(exponents, exponents + npix, 0.0);
        return;
    }
    std::size_t const radii = static_cast<std::size_t>(nres) + 1;
    // Both allocations happen before the window and the measures, so a bad_alloc leaves exponents
    // untouched.
    std::vector<double> planes = Planes(radii, npix);
    std::vector<double> refPlanes;
    if (refimage) refPlanes = Planes(radii, npix);
    {
        WindowScope const window(nres);
        MeasurePlanes(measure, image, width, height, nres, planes, npix);
        if (refimage) MeasurePlanes(refmeasure, refimage, width, height, nres, refPlanes, npix);
    }
    if (refimage)
        FitReference(planes, refPlanes, npix, nres, exponents);
    else
        FitPlain(planes, npix, nres, exponents);
}
