#include "rugmap/vector_log.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>

#define LOG_TARGET __attribute__((target("avx512f,avx512dq")))
#define LOG_INLINE __attribute__((target("avx512f,avx512dq"), always_inline)) inline

namespace {

// log x = e ln 2 + log m with x = 2^e m, m in [0.75, 1.5); m is taken to a
// point near 1 by one of 32 factors 1/c (the top five mantissa bits pick
// it), log m = log c + log1p(r) with r = m/c - 1 and |r| < 1/32. The
// factors of the two intervals around 1 are 1 itself, so log(1 + r) near 1
// is the series alone.
struct Table {
    alignas(64) double inverse[32];    // 1/c
    alignas(64) double logFactor[32];  // log c = -log(1/c)
    Table() {
        for (int i = 0; i < 32; ++i) {
            // Mantissas in [1 + i/32, 1 + (i+1)/32); from 1.5 on they are
            // halved, into [0.75, 1).
            long double centre = 1.0L + (i + 0.5L) / 32.0L;
            if (i >= 16) centre /= 2.0L;
            double const inv = (i == 0 || i == 31) ? 1.0 : static_cast<double>(1.0L / centre);
            inverse[i] = inv;
            logFactor[i] = static_cast<double>(-std::log(static_cast<long double>(inv)));
        }
    }
};

Table const& Factors() {
    static Table const table;
    return table;
}

constexpr double ln2 = 0x1.62e42fefa39efp-1;

struct Registers {
    __m512d inverse[4], logFactor[4];
};

LOG_INLINE __m512d Pick(__m512d const* t, __m512i index, __mmask8 upper) {
    __m512d const first = _mm512_permutex2var_pd(t[0], index, t[1]);
    __m512d const second = _mm512_permutex2var_pd(t[2], index, t[3]);
    return _mm512_mask_blend_pd(upper, first, second);
}

LOG_INLINE __m512d Log8(__m512d x, Registers const& t) {
    // The zero-masked forms with every lane set: the plain ones start from
    // an undefined register, which compilers warn about.
    __mmask8 const all = 0xFF;
    __m512d const mantissa =
        _mm512_maskz_getmant_pd(all, x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
    __m512d exponent = _mm512_maskz_getexp_pd(all, x);
    __m512i const index = _mm512_maskz_srli_epi64(all, _mm512_castpd_si512(mantissa), 47);
    __mmask8 const halve = _mm512_test_epi64_mask(index, _mm512_set1_epi64(16));
    __m512d const m = _mm512_mask_mul_pd(mantissa, halve, mantissa, _mm512_set1_pd(0.5));
    exponent = _mm512_mask_add_pd(exponent, halve, exponent, _mm512_set1_pd(1.0));
    __m512d const inverse = Pick(t.inverse, index, halve);
    __m512d const logFactor = Pick(t.logFactor, index, halve);
    __m512d const r = _mm512_fmsub_pd(m, inverse, _mm512_set1_pd(1.0));
    // log1p(r) = r + r^2 q(r), the series to r^10 (|r| < 1/32: the rest is
    // below 3e-18); q by Estrin's scheme, for short dependency chains.
    __m512d const r2 = _mm512_mul_pd(r, r);
    __m512d const r4 = _mm512_mul_pd(r2, r2);
    __m512d const c01 = _mm512_fmadd_pd(r, _mm512_set1_pd(1.0 / 3), _mm512_set1_pd(-1.0 / 2));
    __m512d const c23 = _mm512_fmadd_pd(r, _mm512_set1_pd(1.0 / 5), _mm512_set1_pd(-1.0 / 4));
    __m512d const c45 = _mm512_fmadd_pd(r, _mm512_set1_pd(1.0 / 7), _mm512_set1_pd(-1.0 / 6));
    __m512d const c67 = _mm512_fmadd_pd(r, _mm512_set1_pd(1.0 / 9), _mm512_set1_pd(-1.0 / 8));
    __m512d const c03 = _mm512_fmadd_pd(r2, c23, c01);
    __m512d const c47 = _mm512_fmadd_pd(r2, c67, c45);
    __m512d const c48 = _mm512_fmadd_pd(r4, _mm512_set1_pd(-1.0 / 10), c47);
    __m512d const q = _mm512_fmadd_pd(r4, c48, c03);
    // e ln 2 + log c rounds once (the product is exact inside the fma); its
    // error and that of the tables stay within an ulp of the result, and
    // both are 0 near 1.
    __m512d const whole = _mm512_fmadd_pd(exponent, _mm512_set1_pd(ln2), logFactor);
    return _mm512_add_pd(whole, _mm512_fmadd_pd(r2, q, r));
}

// Lanes with a value that is not a positive normal number (rare) take log
// itself.
LOG_INLINE __mmask8 Normal(__m512d x) {
    // Not NaN, zero, infinite, subnormal or negative.
    return static_cast<__mmask8>(~_mm512_fpclass_pd_mask(x, 0xFF));
}

LOG_TARGET void Store(double const* from, double* to, __m512d y, __mmask8 normal) {
    alignas(64) double xs[8], ys[8];
    _mm512_store_pd(xs, _mm512_loadu_pd(from));
    _mm512_store_pd(ys, y);
    for (int i = 0; i < 8; ++i) to[i] = (normal >> i) & 1 ? ys[i] : std::log(xs[i]);
}

LOG_TARGET void Eight(double const* from, double* to, Registers const& t) {
    __m512d const x = _mm512_loadu_pd(from);
    __m512d const y = Log8(x, t);
    __mmask8 const normal = Normal(x);
    if (normal == 0xFF)
        _mm512_storeu_pd(to, y);
    else
        Store(from, to, y, normal);
}

}  // namespace

bool LogRowAvx512Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

LOG_TARGET void LogRowAvx512(double const* in, double* out, std::ptrdiff_t count) {
    Table const& table = Factors();
    Registers t;
    for (int j = 0; j < 4; ++j) {
        t.inverse[j] = _mm512_load_pd(table.inverse + 8 * j);
        t.logFactor[j] = _mm512_load_pd(table.logFactor + 8 * j);
    }
    std::ptrdiff_t i = 0;
    // Four vectors at a time: their chains overlap.
    for (; i + 32 <= count; i += 32) {
        __m512d const x0 = _mm512_loadu_pd(in + i), x1 = _mm512_loadu_pd(in + i + 8);
        __m512d const x2 = _mm512_loadu_pd(in + i + 16), x3 = _mm512_loadu_pd(in + i + 24);
        __m512d const y0 = Log8(x0, t), y1 = Log8(x1, t), y2 = Log8(x2, t), y3 = Log8(x3, t);
        __mmask8 const n0 = Normal(x0), n1 = Normal(x1), n2 = Normal(x2), n3 = Normal(x3);
        if ((n0 & n1 & n2 & n3) == 0xFF) {
            _mm512_storeu_pd(out + i, y0);
            _mm512_storeu_pd(out + i + 8, y1);
            _mm512_storeu_pd(out + i + 16, y2);
            _mm512_storeu_pd(out + i + 24, y3);
        } else {
            Store(in + i, out + i, y0, n0);
            Store(in + i + 8, out + i + 8, y1, n1);
            Store(in + i + 16, out + i + 16, y2, n2);
            Store(in + i + 24, out + i + 24, y3, n3);
        }
    }
    for (; i + 8 <= count; i += 8) Eight(in + i, out + i, t);
    if (i < count) {
        double tail[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        std::copy(in + i, in + count, tail);
        Eight(tail, tail, t);
        std::copy(tail, tail + (count - i), out + i);
    }
}

#else

bool LogRowAvx512Available() { return false; }

void LogRowAvx512(double const* in, double* out, std::ptrdiff_t count) {
    for (std::ptrdiff_t i = 0; i < count; ++i) out[i] = std::log(in[i]);
}

#endif

// --- the choice -------------------------------------------------------------

namespace {

void LogRowScalar(double const* in, double* out, std::ptrdiff_t count) {
    for (std::ptrdiff_t i = 0; i < count; ++i) out[i] = std::log(in[i]);
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
#define RUGMAP_GLIBC_VECTOR_LOG 1
#include <immintrin.h>

#include <algorithm>
// glibc's vector logarithm (libmvec, linked with libm).
#pragma GCC push_options
#pragma GCC target("avx2")
extern "C" __m256d _ZGVdN4v_log(__m256d);
#pragma GCC pop_options

namespace {

// A tail shorter than the vector goes through the vector function too,
// padded with ones.
__attribute__((target("avx2"))) void LogRow4(double const* in, double* out,
                                             std::ptrdiff_t count) {
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) _mm256_storeu_pd(out + i, _ZGVdN4v_log(_mm256_loadu_pd(in + i)));
    if (i < count) {
        double tail[4] = {1, 1, 1, 1};
        std::copy(in + i, in + count, tail);
        _mm256_storeu_pd(tail, _ZGVdN4v_log(_mm256_loadu_pd(tail)));
        std::copy(tail, tail + (count - i), out + i);
    }
}

}  // namespace
#endif

LogRowFunction ChooseLogRow() {
    if (LogRowAvx512Available()) return LogRowAvx512;
#ifdef RUGMAP_GLIBC_VECTOR_LOG
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return LogRow4;
#endif
    return LogRowScalar;
}
