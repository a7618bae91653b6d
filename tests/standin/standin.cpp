#include "standin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <set>

// Each array keeps its elements in its class's own representation, so the
// interface meets the same bytes a host would hand it.
struct StandinArray {
    // The element class decides how the bytes in re and im are read; ElementSize gives the width.
    mxClassID cls = mxDOUBLE_CLASS;
    // Column-major extents; mxGetM reads the first and mxGetN multiplies the rest.
    std::vector<mwSize> dims{0, 0};
    bool complex = false;
    bool sparse = false;
    // Raw bytes in the class's element type; im is filled only for complex arrays.
    std::vector<unsigned char> re, im;  // dense elements, or sparse non-zeros
    // Compressed-column layout: jc has cols+1 entries and column c owns non-zeros jc[c] up to
    // jc[c+1].
    std::vector<mwIndex> ir, jc;        // sparse row indices, column starts
};

namespace standin {
namespace {

// Every array made and not yet destroyed. Call diffs it to find arrays created during a call, and
// mxDestroyArray frees only pointers listed here.
std::set<StandinArray*> live;
// Consumed by the next Make, so exactly one creation fails.
bool failNextCreate = false;

// Classes with no byte data, such as cells, give 0, so Store leaves their bytes empty.
std::size_t ElementSize(mxClassID cls) {
    switch (cls) {
        case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
        case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
        case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
        case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
        default: return 0;
    }
}

// Clamps to the integer range and maps NaN to 0. Otherwise it rounds with nearbyint, so under the
// default rounding mode 2.5 gives 2 and -1 in uint8 gives 0.
template <typename T>
T Saturate(double v) {
    if (std::isnan(v)) return 0;
    double const lo = static_cast<double>(std::numeric_limits<T>::lowest());
    double const hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo) return std::numeric_limits<T>::lowest();
    if (v >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(std::nearbyint(v));
}

// Writes through memcpy, which sets the bytes without needing aligned storage.
template <typename T>
void Put(std::vector<unsigned char>& bytes, std::size_t i, T value) {
    std::memcpy(bytes.data() + i * sizeof(T), &value, sizeof(T));
}

// Replaces the bytes with one element per value, zero-filled first. Logical stores 1 for any
// non-zero value and char keeps the value as a 16-bit code.
void Store(mxClassID cls, std::vector<unsigned char>& bytes, std::vector<double> const& values) {
    bytes.assign(values.size() * ElementSize(cls), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        double const v = values[i];
        switch (cls) {
            case mxDOUBLE_CLASS: Put(bytes, i, v); break;
            case mxSINGLE_CLASS: Put(bytes, i, static_cast<float>(v)); break;
            case mxINT8_CLASS: Put(bytes, i, Saturate<std::int8_t>(v)); break;
            case mxUINT8_CLASS: Put(bytes, i, Saturate<std::uint8_t>(v)); break;
            case mxINT16_CLASS: Put(bytes, i, Saturate<std::int16_t>(v)); break;
            case mxUINT16_CLASS: Put(bytes, i, Saturate<std::uint16_t>(v)); break;
            case mxINT32_CLASS: Put(bytes, i, Saturate<std::int32_t>(v)); break;
            case mxUINT32_CLASS: Put(bytes, i, Saturate<std::uint32_t>(v)); break;
            case mxINT64_CLASS: Put(bytes, i, Saturate<std::int64_t>(v)); break;
            case mxUINT64_CLASS: Put(bytes, i, Saturate<std::uint64_t>(v)); break;
            case mxLOGICAL_CLASS: Put(bytes, i, static_cast<std::uint8_t>(v != 0)); break;
            case mxCHAR_CLASS: Put(bytes, i, static_cast<std::uint16_t>(v)); break;
            default: break;
        }
    }
}

// Registers the array while the unique_ptr still owns it, so a throwing insert frees it instead of
// leaking.
StandinArray* Make(mxClassID cls, std::vector<mwSize> dims) {
    if (failNextCreate) {
        failNextCreate = false;
        throw std::bad_alloc();
    }
    auto a = std::make_unique<StandinArray>();
    a->cls = cls;
    a->dims = std::move(dims);
    live.insert(a.get());
    return a.release();
}

// Product of the extents: {2,3,4} gives 24, and any zero extent gives 0.
std::size_t Count(StandinArray const* a) {
    std::size_t n = 1;
    for (mwSize d : a->dims) n *= d;
    return n;
}

// Everything observable about an argument, to catch a plug-in that writes it.
struct Snapshot {
    mxClassID cls;
    std::vector<mwSize> dims;
    bool complex, sparse;
    std::vector<unsigned char> re, im;
    std::vector<mwIndex> ir, jc;
};

// Copies every field, so later comparisons need no access to the array's history.
Snapshot Take(mxArray const* a) {
    return {a->cls, a->dims, a->complex, a->sparse, a->re, a->im, a->ir, a->jc};
}

// Compares in place: the check after a call takes no storage, so it cannot
// fail where a test has made storage run out.
bool Unchanged(mxArray const* a, Snapshot const& s) {
    // vector equality compares element by element without allocating.
    return a->cls == s.cls && a->dims == s.dims && a->complex == s.complex &&
           a->sparse == s.sparse && a->re == s.re && a->im == s.im && a->ir == s.ir &&
           a->jc == s.jc;
}

}  // namespace

Array Doubles(std::size_t rows, std::size_t cols, std::vector<double> const& values) {
    return Numeric(mxDOUBLE_CLASS, rows, cols, values);
}

Array Scalar(double value) { return Doubles(1, 1, {value}); }

// The count is checked before Make, so a mismatch creates no array.
Array Numeric(mxClassID cls, std::size_t rows, std::size_t cols, std::vector<double> const& values) {
    if (values.size() != rows * cols) throw std::invalid_argument("value count");
    Array a(Make(cls, {rows, cols}));
    Store(cls, a->re, values);
    return a;
}

Array Complex(std::size_t rows, std::size_t cols, std::vector<double> const& re,
              std::vector<double> const& im) {
    // If the im count is wrong, the Array made here is destroyed on the throw.
    Array a = Doubles(rows, cols, re);
    if (im.size() != re.size()) throw std::invalid_argument("value count");
    a->complex = true;
    Store(mxDOUBLE_CLASS, a->im, im);
    return a;
}

Array Logical(std::size_t rows, std::size_t cols, std::vector<double> const& values) {
    return Numeric(mxLOGICAL_CLASS, rows, cols, values);
}

Array String(std::string const& text) { return CharMatrix(1, text.size(), text); }

Array CharMatrix(std::size_t rows, std::size_t cols, std::string const& text) {
    if (text.size() != rows * cols) throw std::invalid_argument("character count");
    // Each char becomes its code value, later stored as a 16-bit element.
    std::vector<double> codes(text.begin(), text.end());
    return Numeric(mxCHAR_CLASS, rows, cols, codes);
}

// Keeps only non-zero entries. For a 2x2 input {0,3,0,4}, ir becomes {1,1}, jc becomes {0,1,2} and
// re holds 3 and 4.
Array Sparse(std::size_t rows, std::size_t cols, std::vector<double> const& dense) {
    if (dense.size() != rows * cols) throw std::invalid_argument("value count");
    Array a(Make(mxDOUBLE_CLASS, {rows, cols}));
    a->sparse = true;
    std::vector<double> nonzeros;
    a->jc.push_back(0);
    for (std::size_t c = 0; c < cols; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            double const v = dense[r + c * rows];
            if (v != 0) {
                a->ir.push_back(r);
                nonzeros.push_back(v);
            }
        }
        a->jc.push_back(a->ir.size());
    }
    Store(mxDOUBLE_CLASS, a->re, nonzeros);
    return a;
}

Array Cell(std::size_t rows, std::size_t cols) { return Array(Make(mxCELL_CLASS, {rows, cols})); }

Array NdArray(std::vector<std::size_t> const& dims, std::vector<double> const& values) {
    // The dims are taken before the count check; a mismatch throws and the Array frees the array.
    Array a(Make(mxDOUBLE_CLASS, dims));
    if (values.size() != Count(a.get())) throw std::invalid_argument("value count");
    Store(mxDOUBLE_CLASS, a->re, values);
    return a;
}

// Affects test builders too, since they all go through Make.
void FailNextCreate() { failNextCreate = true; }

std::vector<Array> Call(int nlhs, std::initializer_list<mxArray const*> args) {
    return Call(nlhs, std::vector<mxArray const*>(args));
}

std::vector<Array> Call(int nlhs, std::vector<mxArray const*> const& args) {
    // Copied so the plug-in gets a contiguous pointer array whose entries Call can check
    // afterwards.
    std::vector<mxArray const*> prhs(args);
    std::vector<Snapshot> before;
    for (mxArray const* a : prhs) before.push_back(Take(a));
    // The host's result slots, with a guard slot on each side.
    std::size_t const room = static_cast<std::size_t>(std::max(nlhs, 1));
    // The set's own address serves as the guard value, since no array can share it; a plug-in
    // storing there replaces it.
    auto* const guard = reinterpret_cast<mxArray*>(&live);
    // With nlhs = 0, room is 1 and the layout is guard, null, guard.
    std::vector<mxArray*> slots(room + 2, guard);
    std::fill(slots.begin() + 1, slots.end() - 1, nullptr);
    // Copied before the call, so arrays made during it are exactly those absent from this copy.
    std::set<StandinArray*> const existing = live;
    std::vector<Array> results;
    // Reserved up front so that adopting results after the call needs no new storage.
    results.reserve(room);

    // The host destroys what the call made and did not hand back, also when
    // the call was abandoned. Nothing here takes storage.
    auto finish = [&](bool kept) {
        // Keeps arrays that existed before the call and, on success, any left in a result slot.
        // Everything else made during the call is unregistered and deleted.
        for (auto it = live.begin(); it != live.end();) {
            StandinArray* const a = *it;
            bool const handedBack = kept && std::find(slots.begin() + 1, slots.end() - 1, a) !=
                                                slots.end() - 1;
            if (existing.count(a) || handedBack) {
                ++it;
            } else {
                it = live.erase(it);
                delete a;
            }
        }
    };
    auto checkArguments = [&] {
        for (std::size_t i = 0; i < prhs.size(); ++i)
            if (!Unchanged(prhs[i], before[i]))
                throw std::logic_error("the call changed argument " + std::to_string(i + 1));
    };
    try {
        // The plug-in sees only the inner slots, so writes just outside them land on the guards.
        mexFunction(nlhs, slots.data() + 1, static_cast<int>(prhs.size()), prhs.data());
    } catch (...) {
        // On abandonment even filled slots are discarded, as a host drops the results of a failed
        // call.
        finish(false);
        checkArguments();
        // Rethrows the original exception, such as HostError, unless checkArguments threw first.
        throw;
    }
    finish(true);
    // Adopts slots in order and stops at the first empty one.
    for (std::size_t i = 1; i <= room && slots[i]; ++i) results.emplace_back(slots[i]);
    // Runs after the results are owned, so a throw here destroys them through the returned Arrays.
    checkArguments();
    if (slots.front() != guard || slots.back() != guard)
        throw std::logic_error("the call wrote outside its result slots");
    return results;
}

std::size_t Rows(mxArray const* a) { return mxGetM(a); }
std::size_t Cols(mxArray const* a) { return mxGetN(a); }

std::vector<double> Values(mxArray const* a) {
    double const* p = mxGetPr(a);
    // Length comes from the byte count divided by 8, whatever the class.
    return std::vector<double>(p, p + a->re.size() / sizeof(double));
}

std::vector<double> ImagValues(mxArray const* a) {
    double const* p = mxGetPi(a);
    // Real arrays give an empty vector, because mxGetPi returns null for them.
    return p ? std::vector<double>(p, p + a->im.size() / sizeof(double)) : std::vector<double>();
}

// Includes arrays the tests still hold, not just leaked ones.
std::size_t LiveArrays() { return live.size(); }

}  // namespace standin

using standin::live;

extern "C" {

// Logical and char are not numeric here, and neither are cell and struct.
bool mxIsNumeric(const mxArray* a) {
    switch (a->cls) {
        case mxDOUBLE_CLASS: case mxSINGLE_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS:
        case mxINT16_CLASS: case mxUINT16_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS:
        case mxINT64_CLASS: case mxUINT64_CLASS: return true;
        default: return false;
    }
}
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsChar(const mxArray* a) { return a->cls == mxCHAR_CLASS; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsDouble(const mxArray* a) { return a->cls == mxDOUBLE_CLASS; }
mxClassID mxGetClassID(const mxArray* a) { return a->cls; }
mwSize mxGetNumberOfDimensions(const mxArray* a) { return a->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* a) { return a->dims.data(); }
std::size_t mxGetM(const mxArray* a) { return a->dims[0]; }
std::size_t mxGetN(const mxArray* a) {
    // Dims {2,3,4} give 12 columns.
    std::size_t n = 1;  // the host folds trailing dimensions into the columns
    for (std::size_t i = 1; i < a->dims.size(); ++i) n *= a->dims[i];
    return n;
}
// Like a host, these hand out the raw bytes whatever the class: reading them
// as doubles is the caller's mistake to avoid.
double* mxGetPr(const mxArray* a) {
    return const_cast<double*>(reinterpret_cast<double const*>(a->re.data()));
}
double* mxGetPi(const mxArray* a) {
    return a->complex ? const_cast<double*>(reinterpret_cast<double const*>(a->im.data())) : nullptr;
}
void* mxGetData(const mxArray* a) { return const_cast<unsigned char*>(a->re.data()); }
void* mxGetImagData(const mxArray* a) {
    return a->complex ? const_cast<unsigned char*>(a->im.data()) : nullptr;
}
mwIndex* mxGetIr(const mxArray* a) { return a->sparse ? const_cast<mwIndex*>(a->ir.data()) : nullptr; }
mwIndex* mxGetJc(const mxArray* a) { return a->sparse ? const_cast<mwIndex*>(a->jc.data()) : nullptr; }

int mxGetString(const mxArray* a, char* buffer, mwSize length) {
    // Non-char arrays and zero-length buffers return 1 with nothing written.
    if (a->cls != mxCHAR_CLASS || length == 0) return 1;
    std::size_t const n = a->re.size() / 2;
    // Leaves room for the terminator. With "abc" and length 3, "ab" is copied and the result is 1
    // because of the truncation.
    std::size_t const copied = std::min<std::size_t>(n, length - 1);
    for (std::size_t i = 0; i < copied; ++i) {
        std::uint16_t code;
        std::memcpy(&code, a->re.data() + 2 * i, 2);
        // Keeps only the low byte of each 16-bit code.
        buffer[i] = static_cast<char>(code);
    }
    buffer[copied] = '\0';
    return copied == n ? 0 : 1;
}

mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity) {
    // Make throws bad_alloc when FailNextCreate is pending, before anything is registered.
    auto* a = standin::Make(mxDOUBLE_CLASS, {rows, cols});
    try {
        a->re.assign(rows * cols * sizeof(double), 0);
        if (complexity == mxCOMPLEX) {
            a->complex = true;
            a->im.assign(rows * cols * sizeof(double), 0);
        }
    } catch (...) {
        // Unregisters and frees the half-built array so it does not stay in live.
        mxDestroyArray(a);
        throw;
    }
    return a;
}

// Filled with NaN instead of left undefined, so an element that a plug-in
// forgets to write shows in its results.
mxArray* mxCreateUninitNumericMatrix(std::size_t rows, std::size_t cols, mxClassID cls,
                                     mxComplexity complexity) {
    // Only real double is supported; any other request gets null.
    if (cls != mxDOUBLE_CLASS || complexity != mxREAL) return nullptr;
    mxArray* a = mxCreateDoubleMatrix(rows, cols, mxREAL);
    double* const data = mxGetPr(a);
    std::fill(data, data + rows * cols, std::numeric_limits<double>::quiet_NaN());
    return a;
}

mxArray* mxCreateString(const char* text) {
    // release hands ownership to the caller; the array stays registered in live.
    return standin::String(text).release();
}

void mxDestroyArray(mxArray* a) {
    // Null, unknown and already destroyed pointers are ignored, because erase finds nothing to
    // remove.
    if (a && live.erase(a)) delete a;
}

// Only the first extent changes; trailing extents still count toward mxGetN.
void mxSetM(mxArray* a, mwSize rows) { a->dims[0] = rows; }
void mxSetN(mxArray* a, mwSize cols) {
    // Drops any trailing extents, so an N-D array becomes two-dimensional.
    a->dims.resize(2);
    a->dims[1] = cols;
}

// The throw unwinds out of mexFunction into Call's catch, which cleans up and rethrows.
void mexErrMsgTxt(const char* text) { throw standin::HostError(text); }

}  // extern "C"
