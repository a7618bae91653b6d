/*
 * Maps each measure to the engine's plan for it: the quantities reduced over its grains, the
 * reduction used and the method that finishes the pixel. Each case starts from the default Recipe
 * (fromSums, sum, one quantity) and changes only what differs, so a measure that matches no case
 * keeps that default.
 */
#include "rugmap/recipes.h"

namespace rugmap_engine {

Recipe RecipeOf(Measure measure) {
    Recipe r;
    // one changes only slot 0 and leaves the count at 1, while two sets the count to 2 and fills
    // both slots.
    auto one = [&r](Quantity a) { r.quantity[0] = a; };
    auto two = [&r](Quantity a, Quantity b) {
        r.quantities = 2;
        r.quantity[0] = a;
        r.quantity[1] = b;
    };
    switch (measure) {
    case Measure::sum: one(Quantity::value); break;
    case Measure::var: one(Quantity::square); break;
    case Measure::ecart:
    case Measure::iso:
    case Measure::riso:
        one(Quantity::value);  // for the grain mean
        r.method = Method::againstMean;
        break;
    case Measure::min:
        // Values at or below the floor become +infinity, which never wins a minimum.
        one(Quantity::aboveFloor);
        r.method = Method::runningEnds;
        r.reduction = Reduction::min;
        break;
    case Measure::max:
        one(Quantity::notNaN);
        r.method = Method::runningEnds;
        r.reduction = Reduction::max;
        break;
    case Measure::asym: two(Quantity::square, Quantity::cube); break;
    case Measure::aplat: two(Quantity::square, Quantity::fourth); break;
    case Measure::contrast: two(Quantity::value, Quantity::square); break;
    case Measure::lognorm: two(Quantity::value, Quantity::logValue); break;
    case Measure::varlog: two(Quantity::logValue, Quantity::logSquare); break;
    case Measure::pow: two(Quantity::value, Quantity::power); break;
    case Measure::rho: two(Quantity::value, Quantity::logValue); break;
    case Measure::logpow: two(Quantity::logValue, Quantity::logPower); break;
    case Measure::frontmax:
    case Measure::frontmin:
    case Measure::diffh:
    case Measure::diffv:
    case Measure::diffmin:
    case Measure::diffmax:
        one(Quantity::value);
        r.method = Method::halves;
        break;
    }
    return r;
}

}  // namespace rugmap_engine
