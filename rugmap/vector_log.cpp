#include "rugmap/vector_log.h"

#include "rugmap/emulated_fma.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

// log x = e ln 2 + log m with x = 2^e m, m in [0.75, 1.5); m is taken to a
// point near 1 by one of 32 factors 1/c (the top five mantissa bits pick
// it), log m = log c + log1p(r) with r = m/c - 1 and |r| < 1/32. The
// factors of the two intervals around 1 are 1 itself, so log(1 + r) near 1
// is the series alone.
//
// The three forms below spell out the same operations in the same order,
// each fma rounded once, and so give the same bits. Contraction cannot
// change that: the logarithm adds no product by a plain addition, and the
// portable form emulates fma only where the target has none to contract
// into.

namespace {

// 1/c for mantissas in [1 + i/32, 1 + (i+1)/32), halved from 1.5 on into
// [0.75, 1): 1/c is the inverse of the interval's centre, rounded to
// double, and -log(1/c) the logarithm rounded to double. Written out rather
// than computed at start, so that no processor's long double logarithm can
// make them differ.
alignas(64) constexpr double Inverse[32] = {
    0x1p+0, 0x1.e9131abf0b767p-1, 0x1.dae6076b981dbp-1, 0x1.cd85689039b0bp-1,
    0x1.c0e070381c0ep-1, 0x1.b4e81b4e81b4fp-1, 0x1.a98ef606a63bep-1, 0x1.9ec8e951033d9p-1,
    0x1.948b0fcd6e9ep-1, 0x1.8acb90f6bf3aap-1, 0x1.8181818181818p-1, 0x1.78a4c8178a4c8p-1,
    0x1.702e05c0b817p-1, 0x1.6816816816817p-1, 0x1.6058160581606p-1, 0x1.58ed2308158edp-1,
    0x1.51d07eae2f815p+0, 0x1.4afd6a052bf5bp+0, 0x1.446f86562d9fbp+0, 0x1.3e22cbce4a902p+0,
    0x1.3813813813814p+0, 0x1.323e34a2b10bfp+0, 0x1.2c9fb4d812cap+0, 0x1.27350b8812735p+0,
    0x1.21fb78121fb78p+0, 0x1.1cf06ada2811dp+0, 0x1.1811811811812p+0, 0x1.135c81135c811p+0,
    0x1.0ecf56be69c9p+0, 0x1.0a6810a6810a7p+0, 0x1.0624dd2f1a9fcp+0, 0x1p+0,
};
alignas(64) constexpr double LogFactor[32] = {
    -0x0p+0, 0x1.77458f632dcffp-5, 0x1.341d7961bd1dp-4, 0x1.a926d3a4ad562p-4,
    0x1.0d77e7cd08e5bp-3, 0x1.44d2b6ccb7d1cp-3, 0x1.7ab890210d907p-3, 0x1.af3c94e80bff3p-3,
    0x1.e27076e2af2e8p-3, 0x1.0a324e27390e2p-2, 0x1.22941fbcf7966p-2, 0x1.3a64c556945eap-2,
    0x1.51aad872df82ep-2, 0x1.686c81e9b14adp-2, 0x1.7eaf83b82afc2p-2, 0x1.947941c2116fbp-2,
    -0x1.1bf99635a6b95p-2, -0x1.07138604d5864p-2, -0x1.e530effe71013p-3, -0x1.bd087383bd8aap-3,
    -0x1.95a5adcf70182p-3, -0x1.6f0128b756ab9p-3, -0x1.4913d8333b563p-3, -0x1.23d712a49c201p-3,
    -0x1.fe89139dbd565p-4, -0x1.b6ac88dad5b1dp-4, -0x1.700d30aeac0e8p-4, -0x1.2aa04a44717a1p-4,
    -0x1.ccb73cdddb2dp-5, -0x1.466aed42de3f9p-5, -0x1.8492528c8cac5p-6, -0x0p+0,
};

constexpr double ln2 = 0x1.62e42fefa39efp-1;

// The series coefficients of log1p(r) = r + r^2 q(r), q to r^8.
constexpr double c2 = -1.0 / 2, c3 = 1.0 / 3, c4 = -1.0 / 4, c5 = 1.0 / 5, c6 = -1.0 / 6,
                 c7 = 1.0 / 7, c8 = -1.0 / 8, c9 = 1.0 / 9, c10 = -1.0 / 10;

constexpr std::uint64_t mantissaBits = 0x000FFFFFFFFFFFFFu;
constexpr std::uint64_t oneBits = 0x3FF0000000000000u;  // exponent field of [1, 2)

// --- the portable form ------------------------------------------------------
// Written once for one double and, with GCC's portable vectors, for two:
// where fma is emulated (emulated_fma.h), the emulation is plain arithmetic,
// and two values at a time (SSE2 on any x86-64) take half the time.

#if defined(RUGMAP_FMA_PAIRS)
// Both pairs of a block in one stretch of code, so that their chains overlap.
#define LOG_ALWAYS_INLINE __attribute__((always_inline)) inline
using Doubles = FmaDoubles;
#else
#define LOG_ALWAYS_INLINE inline
#endif

// The fmas of the portable form: emulated, or std::fma where the target has
// a hardware fma. The logarithm names the cases that are cheaper to emulate.
struct Emulated {
    template <class D>
    static D Fma(D a, D b, D c) { return EmulatedFma(a, b, c); }
    template <class D>
    static D FmaSmallProduct(D a, D b, D c) { return EmulatedFmaSmallProduct(a, b, c); }
    template <class D>
    static D FmaNearOne(D m, D c) { return EmulatedFmaNearOne(m, c); }
};

#if defined(FP_FAST_FMA)
struct Fused {
    static double Fma(double a, double b, double c) { return std::fma(a, b, c); }
    static double FmaSmallProduct(double a, double b, double c) { return std::fma(a, b, c); }
    static double FmaNearOne(double m, double c) { return std::fma(m, c, -1.0); }
};
using ScalarFma = Fused;
#else
using ScalarFma = Emulated;
#endif

// log x for a positive normal x, the steps of the vector forms: the
// mantissa m and exponent e from the bits, the factor's index from the top
// five mantissa bits. D is double or Doubles, F the fma.
template <class F, class D>
LOG_ALWAYS_INLINE D LogOfNormal(D x) {
    auto const bits = FmaBitsOf(x);
    // From 1.5 on the mantissa is halved and the exponent raised by one.
    auto const halve = (bits >> 51) & 1u;
    D const m = FmaDoubleOf(((bits & mantissaBits) | oneBits) - (halve << 52));
    // The biased exponent k as a double: 2^52 + k has k for its low bits.
    D const exponent =
        FmaDoubleOf(((bits >> 52) + halve) | 0x4330000000000000u) - (0x1p52 + 1023);
    auto const index = (bits >> 47) & 31u;
    D inverse, logFactor;
    if constexpr (sizeof(D) == sizeof(double)) {
        inverse = Inverse[index];
        logFactor = LogFactor[index];
    } else {
        inverse = D{Inverse[index[0]], Inverse[index[1]]};
        logFactor = D{LogFactor[index[0]], LogFactor[index[1]]};
    }
    // |r| < 1/32: every constant term of the series below is larger than
    // the product added to it, and so is r than r^2 q.
    D const r = F::FmaNearOne(m, inverse);
    D const r2 = r * r;
    D const r4 = r2 * r2;
    D const c01 = F::FmaSmallProduct(r, D{} + c3, D{} + c2);
    D const c23 = F::FmaSmallProduct(r, D{} + c5, D{} + c4);
    D const c45 = F::FmaSmallProduct(r, D{} + c7, D{} + c6);
    D const c67 = F::FmaSmallProduct(r, D{} + c9, D{} + c8);
    D const c03 = F::FmaSmallProduct(r2, c23, c01);
    D const c47 = F::FmaSmallProduct(r2, c67, c45);
    D const c48 = F::FmaSmallProduct(r4, D{} + c10, c47);
    D const q = F::FmaSmallProduct(r4, c48, c03);
    D const whole = F::Fma(exponent, D{} + ln2, logFactor);
    return whole + F::FmaSmallProduct(r2, q, r);
}

// Not NaN, zero, infinite, subnormal or negative: the values the algorithm
// takes; the others (rare) take log itself.
bool IsPositiveNormal(double x) { return x >= DBL_MIN && x <= DBL_MAX; }

double LogOf(double x) { return IsPositiveNormal(x) ? LogOfNormal<ScalarFma>(x) : std::log(x); }

}  // namespace

void LogRowScalar(double const* in, double* out, std::ptrdiff_t count) {
    std::ptrdiff_t i = 0;
#if defined(RUGMAP_FMA_PAIRS) && !defined(FP_FAST_FMA)
    // Four at a time, two pairs whose chains overlap.
    for (; i + 4 <= count; i += 4) {
        Doubles const x0 = {in[i], in[i + 1]}, x1 = {in[i + 2], in[i + 3]};
        if (IsPositiveNormal(x0[0]) && IsPositiveNormal(x0[1]) && IsPositiveNormal(x1[0]) &&
            IsPositiveNormal(x1[1])) {
            Doubles const y0 = LogOfNormal<Emulated>(x0), y1 = LogOfNormal<Emulated>(x1);
            out[i] = y0[0];
            out[i + 1] = y0[1];
            out[i + 2] = y1[0];
            out[i + 3] = y1[1];
        } else {
            for (int k = 0; k < 4; ++k) out[i + k] = LogOf(in[i + k]);
        }
    }
#endif
    for (; i < count; ++i) out[i] = LogOf(in[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <algorithm>

// --- AVX-512 -----------------------------------------------------------------

#define LOG_TARGET __attribute__((target("avx512f,avx512dq")))
#define LOG_INLINE __attribute__((target("avx512f,avx512dq"), always_inline)) inline

namespace {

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
    __m512d const c01 = _mm512_fmadd_pd(r, _mm512_set1_pd(c3), _mm512_set1_pd(c2));
    __m512d const c23 = _mm512_fmadd_pd(r, _mm512_set1_pd(c5), _mm512_set1_pd(c4));
    __m512d const c45 = _mm512_fmadd_pd(r, _mm512_set1_pd(c7), _mm512_set1_pd(c6));
    __m512d const c67 = _mm512_fmadd_pd(r, _mm512_set1_pd(c9), _mm512_set1_pd(c8));
    __m512d const c03 = _mm512_fmadd_pd(r2, c23, c01);
    __m512d const c47 = _mm512_fmadd_pd(r2, c67, c45);
    __m512d const c48 = _mm512_fmadd_pd(r4, _mm512_set1_pd(c10), c47);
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
    Registers t;
    for (int j = 0; j < 4; ++j) {
        t.inverse[j] = _mm512_load_pd(Inverse + 8 * j);
        t.logFactor[j] = _mm512_load_pd(LogFactor + 8 * j);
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

// --- AVX2 and FMA ------------------------------------------------------------
// getmant, getexp and the two-register permutes have no AVX2 form: the
// mantissa and exponent come from the bits, and each value's two factors
// from one load of a table of pairs (faster than two gathers).

#define LOG4_TARGET __attribute__((target("avx2,fma")))
#define LOG4_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

namespace {

// Inverse[i] and LogFactor[i] side by side.
struct PairTable {
    alignas(64) double v[64];
    constexpr PairTable() : v{} {
        for (int i = 0; i < 32; ++i) {
            v[2 * i] = Inverse[i];
            v[2 * i + 1] = LogFactor[i];
        }
    }
};
constexpr PairTable Pairs;

LOG4_INLINE __m256d Log4(__m256d x) {
    __m256i const bits = _mm256_castpd_si256(x);
    __m256i const index = _mm256_and_si256(_mm256_srli_epi64(bits, 47), _mm256_set1_epi64x(31));
    // The top mantissa bit (m >= 1.5) halves the mantissa and raises the
    // exponent by one.
    __m256i const top = _mm256_and_si256(bits, _mm256_set1_epi64x(std::int64_t{1} << 51));
    __m256i const mBits = _mm256_sub_epi64(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(mantissaBits)),
                        _mm256_set1_epi64x(oneBits)),
        _mm256_slli_epi64(top, 1));
    __m256d const m = _mm256_castsi256_pd(mBits);
    // The biased exponent k (0 ... 2047 here) as a double: 2^52 + k has k
    // for its low bits.
    __m256i const biased =
        _mm256_add_epi64(_mm256_srli_epi64(bits, 52), _mm256_srli_epi64(top, 51));
    __m256d const exponent =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(
                          biased, _mm256_set1_epi64x(std::int64_t{0x4330000000000000}))),
                      _mm256_set1_pd(0x1p52 + 1023));
    alignas(32) std::int64_t at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    __m128d const p0 = _mm_load_pd(Pairs.v + 2 * at[0]), p1 = _mm_load_pd(Pairs.v + 2 * at[1]);
    __m128d const p2 = _mm_load_pd(Pairs.v + 2 * at[2]), p3 = _mm_load_pd(Pairs.v + 2 * at[3]);
    __m256d const a = _mm256_insertf128_pd(_mm256_castpd128_pd256(p0), p2, 1);
    __m256d const b = _mm256_insertf128_pd(_mm256_castpd128_pd256(p1), p3, 1);
    __m256d const inverse = _mm256_unpacklo_pd(a, b);
    __m256d const logFactor = _mm256_unpackhi_pd(a, b);
    __m256d const r = _mm256_fmsub_pd(m, inverse, _mm256_set1_pd(1.0));
    __m256d const r2 = _mm256_mul_pd(r, r);
    __m256d const r4 = _mm256_mul_pd(r2, r2);
    __m256d const c01 = _mm256_fmadd_pd(r, _mm256_set1_pd(c3), _mm256_set1_pd(c2));
    __m256d const c23 = _mm256_fmadd_pd(r, _mm256_set1_pd(c5), _mm256_set1_pd(c4));
    __m256d const c45 = _mm256_fmadd_pd(r, _mm256_set1_pd(c7), _mm256_set1_pd(c6));
    __m256d const c67 = _mm256_fmadd_pd(r, _mm256_set1_pd(c9), _mm256_set1_pd(c8));
    __m256d const c03 = _mm256_fmadd_pd(r2, c23, c01);
    __m256d const c47 = _mm256_fmadd_pd(r2, c67, c45);
    __m256d const c48 = _mm256_fmadd_pd(r4, _mm256_set1_pd(c10), c47);
    __m256d const q = _mm256_fmadd_pd(r4, c48, c03);
    __m256d const whole = _mm256_fmadd_pd(exponent, _mm256_set1_pd(ln2), logFactor);
    return _mm256_add_pd(whole, _mm256_fmadd_pd(r2, q, r));
}

// One bit per lane with a positive normal number.
LOG4_INLINE int Normal4(__m256d x) {
    __m256d const aboveMin = _mm256_cmp_pd(x, _mm256_set1_pd(DBL_MIN), _CMP_GE_OQ);
    __m256d const belowMax = _mm256_cmp_pd(x, _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ);
    return _mm256_movemask_pd(_mm256_and_pd(aboveMin, belowMax));
}

LOG4_TARGET void Store4(double const* from, double* to, __m256d y, int normal) {
    alignas(32) double xs[4], ys[4];
    _mm256_store_pd(xs, _mm256_loadu_pd(from));
    _mm256_store_pd(ys, y);
    for (int i = 0; i < 4; ++i) to[i] = (normal >> i) & 1 ? ys[i] : std::log(xs[i]);
}

LOG4_TARGET void Four(double const* from, double* to) {
    __m256d const x = _mm256_loadu_pd(from);
    __m256d const y = Log4(x);
    int const normal = Normal4(x);
    if (normal == 0xF)
        _mm256_storeu_pd(to, y);
    else
        Store4(from, to, y, normal);
}

}  // namespace

bool LogRowAvx2Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

LOG4_TARGET void LogRowAvx2(double const* in, double* out, std::ptrdiff_t count) {
    std::ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256d const x0 = _mm256_loadu_pd(in + i), x1 = _mm256_loadu_pd(in + i + 4);
        __m256d const x2 = _mm256_loadu_pd(in + i + 8), x3 = _mm256_loadu_pd(in + i + 12);
        __m256d const y0 = Log4(x0), y1 = Log4(x1), y2 = Log4(x2), y3 = Log4(x3);
        int const n0 = Normal4(x0), n1 = Normal4(x1), n2 = Normal4(x2), n3 = Normal4(x3);
        if ((n0 & n1 & n2 & n3) == 0xF) {
            _mm256_storeu_pd(out + i, y0);
            _mm256_storeu_pd(out + i + 4, y1);
            _mm256_storeu_pd(out + i + 8, y2);
            _mm256_storeu_pd(out + i + 12, y3);
        } else {
            Store4(in + i, out + i, y0, n0);
            Store4(in + i + 4, out + i + 4, y1, n1);
            Store4(in + i + 8, out + i + 8, y2, n2);
            Store4(in + i + 12, out + i + 12, y3, n3);
        }
    }
    for (; i + 4 <= count; i += 4) Four(in + i, out + i);
    if (i < count) {
        double tail[4] = {1, 1, 1, 1};
        std::copy(in + i, in + count, tail);
        Four(tail, tail);
        std::copy(tail, tail + (count - i), out + i);
    }
}

#else

bool LogRowAvx512Available() { return false; }
bool LogRowAvx2Available() { return false; }

void LogRowAvx512(double const* in, double* out, std::ptrdiff_t count) {
    LogRowScalar(in, out, count);
}
void LogRowAvx2(double const* in, double* out, std::ptrdiff_t count) {
    LogRowScalar(in, out, count);
}

#endif

LogRowFunction ChooseLogRow() {
    if (LogRowAvx512Available()) return LogRowAvx512;
    if (LogRowAvx2Available()) return LogRowAvx2;
    return LogRowScalar;
}
