// Predicates on call arguments shared by the gateways of this folder.
#ifndef LEVWALK_GATEWAY_CHECKS_H
#define LEVWALK_GATEWAY_CHECKS_H

#include "interface/matrix_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

inline bool IsWholeNumber(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// One row or one column (a 1x1 matrix too).
inline bool IsVector(ConstMatrix m) { return MatrixGetHeight(m) == 1 || MatrixGetWidth(m) == 1; }

inline bool AllFinite(double const* values, std::int32_t count) {
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

#endif
