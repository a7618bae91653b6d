// a*b + c rounded once, as std::fma gives it, from plain double arithmetic:
// for targets without a hardware fma, where the C library's std::fma
// changes the rounding mode around each call (about a hundred nanoseconds,
// twenty times a whole std::log).
//
// The error-free transformations: a*b exactly as ph + pl (Dekker), c + ph
// exactly as sh + sl (Knuth), sl + pl rounded to odd, and the sum of sh and
// that rounded once to nearest, which is a*b + c rounded once (Boldo and
// Melquiond, "Emulation of FMA and correctly rounded sums: proved
// algorithms using rounding to odd", 2008). Exact while no product or
// partial sum overflows or falls below 2^-969, in round-to-nearest, and
// only where the compiler contracts nothing (-ffp-contract=off, or a target
// without fma).
//
// Each function takes doubles or, with GCC and Clang, FmaDoubles: two
// lanes computed alike (SSE2 on any x86-64), for twice the work per
// instruction.
#ifndef RUGMAP_EMULATED_FMA_H
#define RUGMAP_EMULATED_FMA_H

#include <cstdint>
#include <cstring>

inline std::uint64_t FmaBitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
inline double FmaDoubleOf(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
// Bit 0 set where x is not zero.
inline std::uint64_t FmaNonZero(double x) { return x != 0.0; }

#if defined(__GNUC__)
#define RUGMAP_FMA_PAIRS 1
typedef double FmaDoubles __attribute__((vector_size(16)));
typedef std::uint64_t FmaWords __attribute__((vector_size(16)));

inline FmaWords FmaBitsOf(FmaDoubles x) { return reinterpret_cast<FmaWords>(x); }
inline FmaDoubles FmaDoubleOf(FmaWords bits) { return reinterpret_cast<FmaDoubles>(bits); }
inline FmaWords FmaNonZero(FmaDoubles x) { return reinterpret_cast<FmaWords>(x != 0.0); }
#endif

// The product a*b as ph + pl exactly.
template <class D>
inline void FmaExactProduct(D a, D b, D& ph, D& pl) {
    D const aT = 0x1.0000002p27 * a, bT = 0x1.0000002p27 * b;  // 2^27 + 1
    D const aHigh = aT - (aT - a), bHigh = bT - (bT - b);
    D const aLow = a - aHigh, bLow = b - bHigh;
    ph = a * b;
    pl = ((aHigh * bHigh - ph) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

// sh + (sl + pl) with sh + sl exact, sl + pl rounded to odd.
template <class D>
inline D FmaRoundedSum(D sh, D sl, D pl) {
    D const v = sl + pl;
    D const vPart = v - pl;
    D const error = (sl - vPart) + (pl - (v - vPart));
    auto bits = FmaBitsOf(v);
    // Rounding to odd: an inexact v with an even last bit moves one unit
    // towards the exact sum, up in magnitude where the error has v's sign
    // (v is not 0 here, as a sum that rounds to 0 is exact). In integers and
    // without branches: they would go either way at random.
    auto const step = FmaNonZero(error) & ~bits & 1u;
    auto const down = 0 - ((FmaBitsOf(error) ^ bits) >> 63);
    bits += (step ^ down) - down;
    return sh + FmaDoubleOf(bits);
}

// a*b + c rounded once.
template <class D>
inline D EmulatedFma(D a, D b, D c) {
    D ph, pl;
    FmaExactProduct(a, b, ph, pl);
    D const sh = c + ph;
    D const cPart = sh - ph;
    D const sl = (c - cPart) + (ph - (sh - cPart));
    return FmaRoundedSum(sh, sl, pl);
}

// The same where |c| >= |a*b|: c + ph is then exact in three steps.
template <class D>
inline D EmulatedFmaSmallProduct(D a, D b, D c) {
    D ph, pl;
    FmaExactProduct(a, b, ph, pl);
    D const sh = c + ph;
    D const sl = ph - (sh - c);
    return FmaRoundedSum(sh, sl, pl);
}

// m*c - 1 rounded once where m*c lies within a factor 2 of 1: ph - 1 is
// exact (Sterbenz), so (ph - 1) + pl is the exact value, rounded once.
template <class D>
inline D EmulatedFmaNearOne(D m, D c) {
    D ph, pl;
    FmaExactProduct(m, c, ph, pl);
    return (ph - 1.0) + pl;
}

#endif
