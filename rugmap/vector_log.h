// Natural logarithms of a row of doubles: the regularity fit takes one
// logarithm per pixel and radius, and the C library's logarithm spends
// several cycles on each.
//
// One algorithm in three forms, eight values at a time with AVX-512, four
// with AVX2 and FMA, and in portable C++ (std::fma where the target has a
// hardware fma, an exact emulation of it elsewhere, emulated_fma.h): the
// same table, the same operations in the same order, each rounded once, so
// every form gives the same bits on every processor, and a map computed in
// pieces on different machines has no seams.
//
// Accuracy: within about one unit in the last place of the result, and
// exact rounding error bounds near 1 (log(1 + r) for small r keeps r's
// relative accuracy). Zero, negatives, subnormals, infinities and NaN go
// through std::log, so special values are exactly log's.
#ifndef RUGMAP_VECTOR_LOG_H
#define RUGMAP_VECTOR_LOG_H

#include <cstddef>

// A function that takes the logarithms of a row: out[i] = log(in[i]) for
// i < count; in and out may be the same array. Every value goes through
// the same arithmetic whatever its position, so a result does not depend
// on where a row starts or how long it is.
using LogRowFunction = void (*)(double const* in, double* out, std::ptrdiff_t count);

// The fastest form this processor runs: AVX-512 where it has it, else AVX2
// where it has AVX2 and FMA, else the portable one. All give the same bits;
// the price is paid on processors without FMA, where the portable form
// emulates it and takes about eight times as long as std::log.
LogRowFunction ChooseLogRow();

// True where the processor runs LogRowAvx512 (AVX-512 F and DQ).
bool LogRowAvx512Available();

// True where the processor runs LogRowAvx2 (AVX2 and FMA).
bool LogRowAvx2Available();

// The forms themselves, for tests and benchmarks; each has ChooseLogRow's
// contract. Call LogRowAvx512 and LogRowAvx2 only where their predicate is
// true.
void LogRowAvx512(double const* in, double* out, std::ptrdiff_t count);
void LogRowAvx2(double const* in, double* out, std::ptrdiff_t count);
void LogRowScalar(double const* in, double* out, std::ptrdiff_t count);

#endif
