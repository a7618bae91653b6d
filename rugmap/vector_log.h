// Natural logarithms of a row of doubles, eight at a time on processors with
// AVX-512: the regularity fit takes one logarithm per pixel and radius, and
// the C library's vector logarithm spends about six cycles on each.
//
// Accuracy: within about one unit in the last place of the result, and
// exact rounding error bounds near 1 (log(1 + r) for small r keeps r's
// relative accuracy). Zero, negatives, subnormals, infinities and NaN go
// through std::log, so special values are exactly log's.
#ifndef RUGMAP_VECTOR_LOG_H
#define RUGMAP_VECTOR_LOG_H

#include <cstddef>

// True where the processor runs LogRowAvx512.
bool LogRowAvx512Available();

// out[i] = log(in[i]) for i < count; in and out may be the same array.
// Call only where LogRowAvx512Available() is true.
void LogRowAvx512(double const* in, double* out, std::ptrdiff_t count);

#endif
