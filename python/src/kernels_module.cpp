// regularity._kernels: the kernels of the plug-ins for Python. The package
// (python/regularity/__init__.py) checks and converts the arguments and
// words the errors; this layer only checks what would otherwise let a
// kernel read or write outside an array, releases the GIL while a kernel
// runs, and hands back new arrays.
#include "frontiere/frontier.h"
#include "frontiere/profile.h"
#include "levwalk/stable.h"
#include "levwalk/stable_fit.h"
#include "levwalk/stable_library.h"
#include "rugmap/engine.h"
#include "rugmap/measures.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;

#ifndef REGULARITY_VERSION
#define REGULARITY_VERSION "unknown"
#endif

namespace {

constexpr auto kInt32Max = std::numeric_limits<std::int32_t>::max();

// Native-endian float64 (numpy's equivalence of dtypes).
bool IsFloat64(py::array const& a) { return py::isinstance<py::array_t<double>>(a); }

// A float64 array of `dims` dimensions whose strides are whole elements, so
// that it can be addressed in elements as the kernels do.
void RequireDoubles(py::array const& a, py::ssize_t dims, char const* name) {
    if (!IsFloat64(a)) throw py::type_error(std::string(name) + " must be a float64 array");
    if (a.ndim() != dims)
        throw py::value_error(std::string(name) + " must have " + std::to_string(dims) +
                              " dimension(s)");
    for (py::ssize_t d = 0; d < dims; ++d)
        if (a.strides(d) % static_cast<py::ssize_t>(sizeof(double)) != 0)
            throw py::value_error(std::string(name) + " must have strides of whole elements");
}

// One contiguous float64 vector of n elements.
std::int32_t RequireVector(py::array const& a, char const* name) {
    RequireDoubles(a, 1, name);
    if (a.shape(0) > 1 && a.strides(0) != static_cast<py::ssize_t>(sizeof(double)))
        throw py::value_error(std::string(name) + " must be contiguous");
    if (a.shape(0) > kInt32Max)
        throw py::value_error(std::string(name) + " has more than 2147483647 elements");
    return static_cast<std::int32_t>(a.shape(0));
}

double const* Data(py::array const& a) { return static_cast<double const*>(a.data()); }

// Asks the kernel to back a large fresh result with huge pages where it can:
// the first write to each 4 KiB page of tens of megabytes otherwise costs as
// much as a fast map. Advice only; a kernel that refuses changes nothing.
void AdviseHugePages(double* data, std::size_t count) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t{1} << 21;
    std::size_t const bytes = count * sizeof(double);
    if (bytes < 4 * hugePage) return;
    auto const begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t const first = (begin + hugePage - 1) & ~(hugePage - 1);
    std::uintptr_t const last = (begin + bytes) & ~(hugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)count;
#endif
}

int AllCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// --- rugmap --------------------------------------------------------------

py::array_t<double> Rugmap(py::array const& image, std::optional<py::array> const& ref,
                           int measure, int refmeasure, int nres, int threads) {
    RequireDoubles(image, 2, "image");
    if (!MesValid(measure)) throw py::value_error("measure number out of range");
    py::ssize_t const height = image.shape(0);
    py::ssize_t const width = image.shape(1);
    if (height > kInt32Max || width > kInt32Max)
        throw py::value_error("image has a side of more than 2147483647 pixels");
    constexpr py::ssize_t element = sizeof(double);
    double const* refData = nullptr;
    if (ref) {
        RequireDoubles(*ref, 2, "ref");
        if (ref->shape(0) != height || ref->shape(1) != width)
            throw py::value_error("ref must have the shape of image");
        // The engine reads both images with one pair of strides; a side of
        // one pixel is never stepped along.
        for (py::ssize_t d = 0; d < 2; ++d)
            if (image.shape(d) > 1 && ref->strides(d) != image.strides(d))
                throw py::value_error("ref must have the strides of image");
        if (!MesValid(refmeasure)) throw py::value_error("ref_measure number out of range");
        refData = Data(*ref);
    }
    py::array_t<double> exponents({height, width});
    double* const out = exponents.mutable_data();
    AdviseHugePages(out, static_cast<std::size_t>(height) * static_cast<std::size_t>(width));
    double const* const in = Data(image);
    std::ptrdiff_t const rowStride = image.strides(0) / element;
    std::ptrdiff_t const colStride = image.strides(1) / element;
    {
        py::gil_scoped_release unlocked;
        MultiRadiusMap(in, refData, static_cast<int>(width), static_cast<int>(height), rowStride,
                       colStride, measure, refmeasure, nres, out, width, 1,
                       EngineOptions{threads, 0});
    }
    return exponents;
}

// --- levwalk -------------------------------------------------------------

// The module's stream: one for the process, as the host's. A call takes the
// 4n values it will use under the lock (a copy of the stream, which then
// jumps past them) and draws them without it, so calls from several Python
// threads never share a value and never wait on one another's draws.
std::mutex streamLock;

Rand48 ReserveValues(std::optional<std::int64_t> seed, std::int32_t n) {
    std::lock_guard<std::mutex> const hold(streamLock);
    if (seed) stable_seed(*seed);
    Rand48& stream = stable_stream();
    Rand48 const taken = stream;
    stream.Jump(4ull * static_cast<std::uint64_t>(n));
    return taken;
}

// A forked child would continue its parent's stream, and two children would
// draw the same walks: each starts a stream of its own.
void ReseedStream() {
    std::random_device device;
    std::uint64_t state = (std::uint64_t{device()} << 32) ^ device();
    state ^= static_cast<std::uint64_t>(getpid()) << 16;
    state ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::lock_guard<std::mutex> const hold(streamLock);
    stable_stream().SetState(state);
}

std::tuple<py::array_t<double>, py::array_t<double>> Levwalk(
    double alpha, double beta, double mu, double sigma, std::int64_t count,
    std::optional<std::int64_t> seed, int threads) {
    // The walk holds n + 1 values, its length a signed 32-bit count.
    if (count < 0 || count >= kInt32Max) throw py::value_error("n out of range");
    auto const n = static_cast<std::int32_t>(count);
    py::array_t<double> walk(static_cast<py::ssize_t>(n) + 1);
    py::array_t<double> increments(static_cast<py::ssize_t>(n));
    double* const walkData = walk.mutable_data();
    double* const incrementData = increments.mutable_data();
    AdviseHugePages(walkData, static_cast<std::size_t>(n) + 1);
    AdviseHugePages(incrementData, static_cast<std::size_t>(n));
    Rand48 stream = ReserveValues(seed, n);
    {
        py::gil_scoped_release unlocked;
        stable_walk(stream, threads > 0 ? threads : AllCores(), alpha, beta, mu, sigma, n,
                    walkData, incrementData);
    }
    return {walk, increments};
}

// --- the stable-law estimators -------------------------------------------

// StableFitStatus as a text the package turns into its message; "ok" when
// the fit was written.
char const* StatusWord(StableFitStatus status) {
    switch (status) {
    case StableFitStatus::ok: return "ok";
    case StableFitStatus::empty: return "empty";
    case StableFitStatus::tooFew: return "too_few";
    case StableFitStatus::notFinite: return "not_finite";
    case StableFitStatus::noSpread: return "no_spread";
    }
    return "failed";
}

py::tuple Stablefit(py::array const& sample, bool quantile, bool levwalk) {
    std::int32_t const n = RequireVector(sample, "x");
    double const* const x = Data(sample);
    StableS1 law{};
    StableFitStatus status;
    {
        py::gil_scoped_release unlocked;
        status = quantile ? stable_fit_quantile(x, n, &law) : stable_fit_regression(x, n, &law);
    }
    if (status != StableFitStatus::ok) return py::make_tuple(StatusWord(status));
    if (levwalk) {
        LevwalkArgs const args = stable_levwalk_from_s1(law);
        return py::make_tuple("ok", args.alpha, args.beta, args.mu, args.sigma);
    }
    return py::make_tuple("ok", law.alpha, law.beta, law.sigma, law.mu);
}

// The k-th against the 2k-th largest value; the package has checked the
// sample (finite, 1 <= k, 2k <= n). NaN when the 2k-th largest is not
// positive, which the package reports.
double Stabletail(py::array const& sample, std::int64_t k) {
    std::int32_t const n = RequireVector(sample, "x");
    if (k < 1 || 2 * k > n) throw py::value_error("k out of range");
    double const* const x = Data(sample);
    // stable_alpha reads an ascending copy in positions 1 ... n.
    std::vector<double> sorted(static_cast<std::size_t>(n) + 1, 0.0);
    std::copy(x, x + n, sorted.begin() + 1);
    std::sort(sorted.begin() + 1, sorted.end());
    if (!(sorted[static_cast<std::size_t>(n - 2 * k + 1)] > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    return stable_alpha(sorted.data(), static_cast<std::int32_t>(k), n);
}

// The covariation of (x, y) from its k points of largest modulus, with a
// word for what keeps it from being computed ("ok", "overflow", "origin").
std::tuple<std::string, double> Stablecov(py::array const& xs, py::array const& ys,
                                          std::int64_t k, double p) {
    std::int32_t const n = RequireVector(xs, "x");
    if (RequireVector(ys, "y") != n) throw py::value_error("x and y differ in length");
    if (k < 1 || k >= n) throw py::value_error("k out of range");
    double const* const x = Data(xs);
    double const* const y = Data(ys);
    // stable_cov reads the moduli ascending in positions 1 ... n, computed by
    // the kernel's own function so that its threshold test compares like
    // with like.
    std::vector<double> moduli(static_cast<std::size_t>(n) + 1, 0.0);
    for (std::int32_t i = 0; i < n; ++i) moduli[static_cast<std::size_t>(i) + 1] = stable_modu(x, y, i);
    if (!std::all_of(moduli.begin() + 1, moduli.end(), [](double v) { return std::isfinite(v); }))
        return {"overflow", 0.0};
    std::sort(moduli.begin() + 1, moduli.end());
    if (!(moduli[static_cast<std::size_t>(n - k + 1)] > 0.0)) return {"origin", 0.0};
    return {"ok", stable_cov(x, y, n, moduli.data(), static_cast<std::int32_t>(k), p)};
}

// --- Frontiere -----------------------------------------------------------

// The rows n (frequencies) and columns N (positions) of a transform that the
// kernels read column by column, with its n frequencies; raises otherwise.
std::pair<std::int32_t, std::int32_t> TransformShape(py::array const& cwt,
                                                     py::array const& freq) {
    RequireDoubles(cwt, 2, "cwt");
    if (!(cwt.flags() & py::array::f_style))
        throw py::value_error("cwt must be in column-major (Fortran) order");
    if (cwt.shape(0) > kInt32Max || cwt.shape(1) > kInt32Max)
        throw py::value_error("cwt has a side of more than 2147483647 elements");
    auto const n = static_cast<std::int32_t>(cwt.shape(0));
    if (RequireVector(freq, "freq") != n) throw py::value_error("freq must hold one value per row");
    return {n, static_cast<std::int32_t>(cwt.shape(1))};
}

constexpr int kGridSize = 100;

// floor(N*x) as a 32-bit index, as the host gateway takes it: NaN and values
// below the range give the lowest index (an empty neighbourhood), values
// above it the highest.
std::int32_t PositionIndex(std::int32_t N, double x) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = kInt32Max;
    double const a = std::floor(N * x);
    if (!(a > lowest)) return std::numeric_limits<std::int32_t>::min();
    if (a >= highest) return kInt32Max;
    return static_cast<std::int32_t>(a);
}

std::tuple<py::array_t<double>, py::array_t<double>> Frontier(py::array const& cwt,
                                                              py::array const& freq, double x,
                                                              double epsilon) {
    auto const [n, N] = TransformShape(cwt, freq);
    py::array_t<double> frontier(kGridSize);
    py::array_t<double> grid(kGridSize);
    double* const fallOff = frontier.mutable_data();
    double* const exponents = grid.mutable_data();
    for (int i = 0; i < kGridSize; ++i) exponents[i] = (i + i) / 100.0;
    double const* const transform = Data(cwt);
    double const* const frequencies = Data(freq);
    int failed;
    {
        py::gil_scoped_release unlocked;
        failed = Frontiere(transform, frequencies, fallOff, N, n, PositionIndex(N, x), 0.0, 2.0,
                           kGridSize, epsilon);
    }
    if (failed != 0) throw std::bad_alloc();
    return {frontier, grid};
}

// The exponent of every position; the package has checked the arguments.
py::array_t<double> Profile(py::array const& cwt, py::array const& freq, double epsilon,
                            double low, double high, std::int32_t steps, int search,
                            bool addExponent) {
    auto const [n, N] = TransformShape(cwt, freq);
    if (search != 1 && search != 2) throw py::value_error("search must be 1 or 2");
    if (steps < 0) throw py::value_error("steps must be 0 or more");
    py::array_t<double> profile(static_cast<py::ssize_t>(N));
    double* const out = profile.mutable_data();
    double const* const transform = Data(cwt);
    double const* const frequencies = Data(freq);
    auto const which = search == 1 ? ProfileSearch::fallOff : ProfileSearch::scaleSlope;
    int failed;
    {
        py::gil_scoped_release unlocked;
        failed = ExponentProfile(transform, frequencies, out, N, n, epsilon, low, high, steps,
                                 which, addExponent);
    }
    if (failed != 0) throw std::bad_alloc();
    return profile;
}

}  // namespace

PYBIND11_MODULE(_kernels, m) {
    m.doc() = "The compiled kernels of the regularity package; use the package's functions.";
    m.attr("__version__") = REGULARITY_VERSION;

    py::tuple names(MeasureCount);
    for (int i = 0; i < MeasureCount; ++i) names[i] = MeasureNames[i];
    m.attr("MEASURES") = names;

    m.def("rugmap", &Rugmap, py::arg("image"), py::arg("ref"), py::arg("measure"),
          py::arg("refmeasure"), py::arg("nres"), py::arg("threads"));
    m.def("rugmap_halo",
          [](int measure, std::optional<int> refmeasure, int nres) {
              return refmeasure ? RugmapHalo(measure, *refmeasure, nres)
                                : RugmapHalo(measure, nres);
          },
          py::arg("measure"), py::arg("refmeasure"), py::arg("nres"));
    m.def("levwalk", &Levwalk, py::arg("alpha"), py::arg("beta"), py::arg("mu"),
          py::arg("sigma"), py::arg("n"), py::arg("seed"), py::arg("threads"));
    m.def("reseed_stream", &ReseedStream);
    m.def("stablefit", &Stablefit, py::arg("x"), py::arg("quantile"), py::arg("levwalk"));
    m.def("stabletail", &Stabletail, py::arg("x"), py::arg("k"));
    m.def("stablecov", &Stablecov, py::arg("x"), py::arg("y"), py::arg("k"), py::arg("p"));
    m.def("exponentprofile", &Profile, py::arg("cwt"), py::arg("freq"), py::arg("epsilon"),
          py::arg("low"), py::arg("high"), py::arg("steps"), py::arg("search"),
          py::arg("add_exponent"));
    m.def("frontiere", &Frontier, py::arg("cwt"), py::arg("freq"), py::arg("x"),
          py::arg("epsilon"));
}
