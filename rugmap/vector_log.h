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

// A function that takes the logarithms of a row: out[i] = log(in[i]) for
// i < count; in and out may be the same array.
using LogRowFunction = void (*)(double const* in, double* out, std::ptrdiff_t count);

// The fastest logarithm of a row this processor runs: ours where it has
// AVX-512, else glibc's four-wide one where it has AVX2, else log; all
// within a few units in the last place, with log's special values. Every
// value goes through the same function whatever its position, so a result
// does not depend on where a row starts; choose once per map, so that one
// map uses one logarithm throughout.
LogRowFunction ChooseLogRow();

// True where the processor runs LogRowAvx512.
bool LogRowAvx512Available();

// out[i] = log(in[i]) for i < count; in and out may be the same array.
// Call only where LogRowAvx512Available() is true.
void LogRowAvx512(double const* in, double* out, std::ptrdiff_t count);

#endif
