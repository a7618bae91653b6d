// The forms of the row logarithm side by side, with std::log value by value
// and (on glibc with GCC) the C library's AVX2 vector logarithm for
// comparison: rows of a tile's width, values spread as measure values are.
// Compare the forms by their ratios within one run.
//
//   vector_log_bench [--benchmark_repetitions=5 ...]
#include "rugmap/vector_log.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__GLIBC__)
#define BENCH_LIBMVEC 1
#include <immintrin.h>
#pragma GCC push_options
#pragma GCC target("avx2")
extern "C" __m256d _ZGVdN4v_log(__m256d);
#pragma GCC pop_options
#endif

namespace {

constexpr std::ptrdiff_t rowLength = 512;

std::vector<double> Row() {
    std::vector<double> row(rowLength);
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> power(-30.0, 30.0);
    for (double& v : row) v = std::exp2(power(gen));
    return row;
}

void Run(benchmark::State& state, LogRowFunction logRow, bool available) {
    if (!available) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    std::vector<double> const in = Row();
    std::vector<double> out(in.size());
    for (auto _ : state) {
        logRow(in.data(), out.data(), rowLength);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rowLength);
}

void StdLogRow(double const* in, double* out, std::ptrdiff_t count) {
    for (std::ptrdiff_t i = 0; i < count; ++i) out[i] = std::log(in[i]);
}

void Avx512(benchmark::State& s) { Run(s, LogRowAvx512, LogRowAvx512Available()); }
void Avx2(benchmark::State& s) { Run(s, LogRowAvx2, LogRowAvx2Available()); }
void Scalar(benchmark::State& s) { Run(s, LogRowScalar, true); }
void StdLog(benchmark::State& s) { Run(s, StdLogRow, true); }
BENCHMARK(Avx512);
BENCHMARK(Avx2);
BENCHMARK(Scalar);
BENCHMARK(StdLog);

#ifdef BENCH_LIBMVEC
// The row length is a multiple of four.
__attribute__((target("avx2"))) void LibmvecRow(double const* in, double* out,
                                                std::ptrdiff_t count) {
    for (std::ptrdiff_t i = 0; i + 4 <= count; i += 4)
        _mm256_storeu_pd(out + i, _ZGVdN4v_log(_mm256_loadu_pd(in + i)));
}

bool Avx2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void LibmvecAvx2(benchmark::State& s) { Run(s, LibmvecRow, Avx2Supported()); }
BENCHMARK(LibmvecAvx2);
#endif

}  // namespace

BENCHMARK_MAIN();
