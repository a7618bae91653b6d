// Which per-pixel quantities each measure grows over its grains, how they
// are brought together and how the measure is finished from them: the
// engine's (engine.h) plan for one measure.
#ifndef RUGMAP_RECIPES_H
#define RUGMAP_RECIPES_H

#include "rugmap/measures.h"
#include "rugmap/regularity_map.h"
#include "rugmap/row_kernels.h"

#include <cmath>
#include <limits>

namespace rugmap_engine {

// Per-pixel quantities whose grain sums (or minima, maxima) the measures use.
enum class Quantity {
    value, square, cube, fourth, logValue, logSquare, power, logPower,
    aboveFloor,  // the value where "min" takes it, else +infinity
    notNaN,      // the value where "max" can take it, else -infinity
};

// How a measure is finished at a pixel.
enum class Method {
    fromSums,     // a formula of the grain sums ("sum", "var", moments, logarithms)
    runningEnds,  // the grain's minimum or maximum with the top-left rule ("min", "max")
    againstMean,  // every grain value against the grain mean ("ecart", "iso", "riso")
    halves,       // the half means of the split grain ("frontmax" ... "diffmax")
};

struct Recipe {
    Method method = Method::fromSums;
    Reduction reduction = Reduction::sum;
    int quantities = 1;  // 1 or 2
    Quantity quantity[2] = {Quantity::value, Quantity::value};
};

Recipe RecipeOf(Measure measure);

// A quantity of one pixel value: the formulas of measures.h, and for "min"
// and "max" the neutral element of the reduction where a value does not
// count.
inline double QuantityOf(Quantity q, double v) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    switch (q) {
    case Quantity::value: return v;
    case Quantity::square: return MesSquare(v);
    case Quantity::cube: return MesCube(v);
    case Quantity::fourth: return MesFourth(v);
    case Quantity::logValue: return MesLogOf(v);
    case Quantity::logSquare: return MesLogSquare(v);
    case Quantity::power: return MesPowerOf(v, RugmapParam);
    case Quantity::logPower: return MesLogPowerOf(v, RugmapParam);
    case Quantity::aboveFloor: return v > MesMinFloor ? v : infinity;
    case Quantity::notNaN: return std::isnan(v) ? -infinity : v;
    }
    return v;
}

}  // namespace rugmap_engine

#endif
