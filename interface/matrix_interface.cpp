// The host matrix interface over the MX/MEX API. This file and entry.cpp are
// the only ones that include the host's header.
#include "interface/matrix_interface.h"

#include "mex.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <list>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Holds the arguments and result slots of the call in progress. InterfInit sets it, and IsArgument
// and ReturnParam read it.
InterfRecord Interf = {0, 0, 0, nullptr, nullptr};

namespace {

// Thrown by InterfError and caught only by InterfRun, after every object of
// the gateway has been destroyed. The text waits in a buffer of our own so
// that it outlives the gateway's storage.
struct InterfAbort {};
// Static, so the message is still readable when mexErrMsgTxt runs after the gateway's stack has
// unwound. snprintf truncates longer texts to 1023 characters.
char raisedText[1024];

// Argument data converted to doubles for this call.
std::list<std::vector<double>> callStorage;

// Matrix and ConstMatrix handles are the host's mxArray pointers under another type.
mxArray const* Host(ConstMatrix m) { return reinterpret_cast<mxArray const*>(m); }
mxArray* Host(Matrix m) { return reinterpret_cast<mxArray*>(m); }

bool IsTwoDimensional(mxArray const* a) { return mxGetNumberOfDimensions(a) == 2; }
bool IsNumericMatrix(mxArray const* a) { return mxIsNumeric(a) && IsTwoDimensional(a); }

// Asks the kernel to back a large fresh result with huge pages where it can:
// the first write to every 4 KiB page of tens of megabytes otherwise costs
// the calling thread as much as a fast computation. Advice only; a kernel
// that refuses changes nothing.
void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t{1} << 21;
    // Blocks under four huge pages (8 MiB) are skipped.
    if (bytes < 4 * hugePage) return;
    std::uintptr_t const begin = reinterpret_cast<std::uintptr_t>(data);
    // Only whole 2 MiB pages inside the block are advised. For example, begin = 0x1F0000 and bytes
    // = 10 MiB give first = 0x200000 and last = 0xA00000, which is 8 MiB.
    std::uintptr_t const first = (begin + hugePage - 1) & ~(hugePage - 1);
    std::uintptr_t const last = (begin + bytes) & ~(hugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Compares by pointer identity with the call's inputs. This lets writers and MatrixFree refuse
// matrices that belong to the caller.
bool IsArgument(ConstMatrix m) {
    for (std::int32_t i = 0; i < Interf.nrhs; ++i)
        if (Interf.prhs[i] == m) return true;
    return false;
}

template <typename T>
void Widen(void const* data, std::vector<double>& out) {
    T const* values = static_cast<T const*>(data);
    // out has already been sized to rows*cols by DenseDoubles, which fixes how many values are
    // read.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(values[i]);
}

// One part (real or imaginary) of a numeric matrix as dense doubles, in
// storage owned by the call.
double const* DenseDoubles(mxArray const* a, bool imaginary) {
    std::size_t const rows = mxGetM(a), cols = mxGetN(a);
    // Dense doubles need no conversion: the host's own storage is returned.
    if (mxIsDouble(a) && !mxIsSparse(a)) return imaginary ? mxGetPi(a) : mxGetPr(a);

    // A std::list never moves its vectors, so pointers handed out earlier stay valid until
    // ReleaseCallStorage clears the list at the end of the call.
    std::vector<double>& out = callStorage.emplace_back(rows * cols, 0.0);
    if (mxIsSparse(a)) {
        double const* nonzeros = imaginary ? mxGetPi(a) : mxGetPr(a);
        mwIndex const* rowOf = mxGetIr(a);
        mwIndex const* columnStart = mxGetJc(a);
        // The column starts hold cols+1 offsets, and entry k lies in row rowOf[k] of column c.
        // Elements that are not stored, or a part that is null, stay 0.
        if (nonzeros)
            for (std::size_t c = 0; c < cols; ++c)
                for (mwIndex k = columnStart[c]; k < columnStart[c + 1]; ++k)
                    out[rowOf[k] + c * rows] = nonzeros[k];
        return out.data();
    }
    void const* data = imaginary ? mxGetImagData(a) : mxGetData(a);
    // An empty matrix or an absent part yields the zero-filled vector.
    if (!data || out.empty()) return out.data();
    switch (mxGetClassID(a)) {
        case mxSINGLE_CLASS: Widen<float>(data, out); break;
        case mxINT8_CLASS: Widen<std::int8_t>(data, out); break;
        case mxUINT8_CLASS: Widen<std::uint8_t>(data, out); break;
        case mxINT16_CLASS: Widen<std::int16_t>(data, out); break;
        case mxUINT16_CLASS: Widen<std::uint16_t>(data, out); break;
        case mxINT32_CLASS: Widen<std::int32_t>(data, out); break;
        case mxUINT32_CLASS: Widen<std::uint32_t>(data, out); break;
        case mxINT64_CLASS: Widen<std::int64_t>(data, out); break;
        case mxUINT64_CLASS: Widen<std::uint64_t>(data, out); break;
        // Any other class leaves the zeros in place.
        default: break;
    }
    return out.data();
}

int Dimension(std::size_t value, char const* tooLarge) {
    // Sizes beyond the 32-bit signed range raise an error instead of wrapping into negative ints.
    if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        InterfError(tooLarge);
    return static_cast<int>(value);
}

void ReleaseCallStorage() { callStorage.clear(); }

}  // namespace

// --- the call ---------------------------------------------------------------

void InterfInit(int nlhs, Matrix* plhs, int nrhs, ConstMatrix const* prhs) {
    Interf.nrhs = nrhs;
    Interf.nlhs = nlhs;
    Interf.nret = 0;
    Interf.prhs = prhs;
    Interf.plhs = plhs;
    ReleaseCallStorage();  // left by a call that the host abandoned
}

void InterfDone() { ReleaseCallStorage(); }

void InterfError(char const* text) {
    // Copied with "%s" so that the text is never read as a format.
    std::snprintf(raisedText, sizeof raisedText, "%s", text);
    throw InterfAbort{};
}

void ReturnParam(Matrix result) {
    // The host always has one slot, for ans, even when no result was asked for.
    std::int32_t const room = std::max<std::int32_t>(Interf.nlhs, 1);
    // Results beyond the available slots are dropped, and nret counts the stored ones.
    if (Interf.nret < room) Interf.plhs[Interf.nret++] = result;
}

void InterfRun(int nlhs, Matrix* plhs, int nrhs, ConstMatrix const* prhs,
               void (*gateway)(), char const* pluginName) {
    // The order is always InterfInit, then the gateway, then InterfDone. Any InterfAbort or
    // bad_alloc thrown inside skips the rest and falls through to the error report below.
    try {
        InterfInit(nlhs, plhs, nrhs, prhs);
        gateway();
        InterfDone();
        return;
    } catch (InterfAbort const&) {
        // raisedText holds the message
    } catch (std::bad_alloc const&) {
        // Allocation failures anywhere in the gateway, including host arrays turned into bad_alloc
        // by the creators below, end up as this message.
        std::snprintf(raisedText, sizeof raisedText, "%s : Not enough memory\n", pluginName);
    }
    // Raised outside the handlers: a host may leave by longjmp.
    ReleaseCallStorage();
    mexErrMsgTxt(raisedText);
}

// Always reports 0.
int StkAvail() { return 0; }

// --- queries ----------------------------------------------------------------

void MatrixGetType(ConstMatrix m, char* buffer) {
    mxArray const* a = Host(m);
    // Other kinds of matrix leave buffer untouched.
    if (IsNumericMatrix(a))
        std::strcpy(buffer, mxIsComplex(a) ? "complex" : "real");
    else if (mxIsChar(a) && IsTwoDimensional(a))
        std::strcpy(buffer, "string");
}

int MatrixIsNumeric(ConstMatrix m) { return IsNumericMatrix(Host(m)) ? 1 : 0; }

int MatrixIsReal(ConstMatrix m) {
    return IsNumericMatrix(Host(m)) && !mxIsComplex(Host(m)) ? 1 : 0;
}

int MatrixIsComplex(ConstMatrix m) {
    return IsNumericMatrix(Host(m)) && mxIsComplex(Host(m)) ? 1 : 0;
}

int MatrixIsScalar(ConstMatrix m) {
    mxArray const* a = Host(m);
    // A scalar must be real, numeric, two-dimensional and exactly 1x1.
    return IsNumericMatrix(a) && !mxIsComplex(a) && mxGetN(a) == 1 && mxGetM(a) == 1 ? 1 : 0;
}

int MatrixIsString(ConstMatrix m) {
    mxArray const* a = Host(m);
    return mxIsChar(a) && IsTwoDimensional(a) && mxGetM(a) == 1 ? 1 : 0;
}

int MatrixGetWidth(ConstMatrix m) {
    mxArray const* a = Host(m);
    // The width is the second dimension only, so the further dimensions of a larger array are not
    // counted. When there are fewer than two dimensions, it is 1.
    return Dimension(mxGetNumberOfDimensions(a) >= 2 ? mxGetDimensions(a)[1] : 1,
                     "MatrixGetWidth : Matrix has too many columns\n");
}

int MatrixGetHeight(ConstMatrix m) {
    return Dimension(mxGetM(Host(m)), "MatrixGetHeight : Matrix has too many rows\n");
}

int MatrixMemSize() {
    // Always raises an error and never returns.
    InterfError("MatrixMemSize is not implemented in C-MATLAB interface");
}

// --- data -------------------------------------------------------------------

HostString MatrixReadString(ConstMatrix m) {
    if (!MatrixIsString(m)) InterfError("MatrixReadString : Matrix is not a string\n");
    std::size_t const width = static_cast<std::size_t>(MatrixGetWidth(m));
    // One extra byte is taken for the terminator.
    HostString text(static_cast<char*>(std::malloc(width + 1)));
    if (!text) InterfError("MatrixReadString : Not enough memory\n");
    // The buffer is terminated before the copy and again at width after it, so it holds a
    // terminated string whatever mxGetString writes.
    text.get()[0] = '\0';
    mxGetString(Host(m), text.get(), width + 1);
    text.get()[width] = '\0';
    return text;
}

double const* MatrixGetPr(ConstMatrix m) {
    if (!IsNumericMatrix(Host(m))) InterfError("MatrixGetPr : Matrix is not numeric\n");
    return DenseDoubles(Host(m), false);
}

// The writable form returns the host's own data, so writes land in the result. Argument matrices
// are refused.
double* MatrixGetPr(Matrix m) {
    if (IsArgument(m)) InterfError("MatrixGetPr : argument matrices are read-only\n");
    if (!IsNumericMatrix(Host(m))) InterfError("MatrixGetPr : Matrix is not numeric\n");
    return mxGetPr(Host(m));
}

double const* MatrixGetPi(ConstMatrix m) {
    if (!IsNumericMatrix(Host(m))) InterfError("MatrixGetPi : Matrix is not numeric\n");
    if (!mxIsComplex(Host(m))) InterfError("MatrixGetPi : Matrix is must be complex\n");
    return DenseDoubles(Host(m), true);
}

double* MatrixGetPi(Matrix m) {
    if (IsArgument(m)) InterfError("MatrixGetPi : argument matrices are read-only\n");
    if (!IsNumericMatrix(Host(m))) InterfError("MatrixGetPi : Matrix is not numeric\n");
    if (!mxIsComplex(Host(m))) InterfError("MatrixGetPi : Matrix is must be complex\n");
    return mxGetPi(Host(m));
}

double MatrixGetScalar(ConstMatrix m) {
    if (!IsNumericMatrix(Host(m))) InterfError("MatrixGetScalar : matrix must be numeric\n");
    if (mxGetM(Host(m)) == 0 || mxGetN(Host(m)) == 0)
        InterfError("MatrixGetScalar : matrix must not be empty\n");
    // Reads element 0 of the real part after conversion, so an int8 value of 5 gives 5.0.
    return MatrixGetPr(m)[0];
}

// --- results ----------------------------------------------------------------

Matrix MatrixCreate(int height, int width, char const* type) {
    mxComplexity complexity;
    // Only "real" and "complex" are accepted. Any other type raises an error before the array is
    // created.
    if (std::strcmp(type, "real") == 0)
        complexity = mxREAL;
    else if (std::strcmp(type, "complex") == 0)
        complexity = mxCOMPLEX;
    else
        InterfError("Type not implemented in the interface");
    if (height < 0 || width < 0) InterfError("MatrixCreate : dimensions must not be negative\n");
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(height), static_cast<mwSize>(width),
                                      complexity);
    // A null from the host becomes bad_alloc, which InterfRun reports as "Not enough memory".
    if (!a) throw std::bad_alloc();
    return reinterpret_cast<Matrix>(a);
}

Matrix MatrixCreateToFill(int height, int width) {
    if (height < 0 || width < 0) InterfError("MatrixCreate : dimensions must not be negative\n");
    // The elements are not initialised, so the caller must write every one of them.
    mxArray* a = mxCreateUninitNumericMatrix(static_cast<std::size_t>(height),
                                             static_cast<std::size_t>(width), mxDOUBLE_CLASS, mxREAL);
    if (!a) throw std::bad_alloc();
    AdviseHugePages(mxGetPr(a), static_cast<std::size_t>(height) * static_cast<std::size_t>(width) *
                                    sizeof(double));
    return reinterpret_cast<Matrix>(a);
}

Matrix MatrixCreateString(char const* text) {
    mxArray* a = mxCreateString(text);
    if (!a) throw std::bad_alloc();
    return reinterpret_cast<Matrix>(a);
}

void MatrixFree(Matrix m) {
    if (IsArgument(m)) InterfError("MatrixFree : argument matrices belong to the caller\n");
    mxDestroyArray(Host(m));
}

void MatrixTranspose(Matrix m) {
    if (IsArgument(m)) InterfError("MatrixTranspose : argument matrices are read-only\n");
    mxArray* a = Host(m);
    std::size_t const rows = mxGetM(a), cols = mxGetN(a);
    // Only dense double arrays are rearranged in place.
    if (!IsNumericMatrix(a) || mxIsSparse(a) || !mxIsDouble(a))
        InterfError("MatrixTranspose : Unfortunately, the matrix must be numeric\n");
    std::vector<double> buffer;
    try {
        // A failed buffer becomes an interface error instead of a bad_alloc.
        buffer.resize(rows * cols);
    } catch (std::bad_alloc const&) {
        InterfError("MatrixTranspose : Not enough memory to allocate the buffer\n"
                    "Try to quit applications\n");
    }
    auto transposePart = [&](double* data) {
        if (!data) return;
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t j = 0; j < cols; ++j) buffer[i * cols + j] = data[i + j * rows];
        std::copy(buffer.begin(), buffer.end(), data);
    };
    transposePart(mxGetPr(a));
    // The dimensions are swapped after the real part. The imaginary part still uses the rows and
    // cols captured before, which describe its old layout.
    mxSetM(a, cols);
    mxSetN(a, rows);
    if (mxIsComplex(a)) transposePart(mxGetPi(a));
}
