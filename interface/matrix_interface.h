// Host matrix interface: the only door between a plug-in's gateway and the
// host (Octave or MATLAB). Gateways see matrices through opaque handles and
// the operations below; they never include the host's own header.
//
// Conventions
// - Every predicate returns 1 for true and 0 for false.
// - "To raise" means InterfError: the call is abandoned and the host shows
//   the text. Nothing after a raise runs in the gateway.
// - Argument matrices (Interf.prhs) are read-only: they come as ConstMatrix
//   and no operation writes into their data or dimensions.
// - Only 2-D arrays are matrices. Cells, structs, function handles and
//   arrays with more than two dimensions fail every predicate.
// - Numeric data is always handed out as dense column-major doubles: an
//   argument of another numeric class (single, integers) or a sparse one is
//   converted into storage that the current call owns and releases when it
//   ends, also when an error abandoned it.
#ifndef MATRIX_INTERFACE_H
#define MATRIX_INTERFACE_H

#include <cstdint>
#include <cstdlib>
#include <memory>

struct HostMatrix;                      // the host's matrix; never looked into
using Matrix = HostMatrix*;             // a matrix made in this call: writable
using ConstMatrix = HostMatrix const*;  // a caller's argument: read-only

// The record of the current call. Gateways read nrhs and prhs only.
struct InterfRecord {
    std::int32_t nrhs;        // number of arguments
    std::int32_t nlhs;        // number of results asked for
    std::int32_t nret;        // results handed back so far
    ConstMatrix const* prhs;  // the arguments, in call order
    Matrix* plhs;             // the host's result slots
};
extern InterfRecord Interf;

// A block taken with malloc, released with free when the owner goes.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using HostString = std::unique_ptr<char, FreeDeleter>;

// --- the call ---------------------------------------------------------------

// Stores the four values of the host's entry point and sets nret to 0.
void InterfInit(int nlhs, Matrix* plhs, int nrhs, ConstMatrix const* prhs);
// Ends the call; releases what the call owned.
void InterfDone();
// Raises text: the call is abandoned and the host shows the text.
[[noreturn]] void InterfError(char const* text);
// Hands a result back in order. With nlhs = 0 the host still has one slot,
// its ans, so the first result is kept then; results beyond the room the
// host gave are dropped without a message.
void ReturnParam(Matrix result);
// Runs one call of a plug-in: InterfInit, the gateway, InterfDone. This is
// the one boundary where our own failures become the host's error: an
// InterfError text, or "<plugin> : Not enough memory\n" when storage ran
// out. The host's own error unwinding passes through untouched.
void InterfRun(int nlhs, Matrix* plhs, int nrhs, ConstMatrix const* prhs,
               void (*gateway)(), char const* pluginName);
// Always 0: the host has no stack of its own to report on.
int StkAvail();

// --- queries ----------------------------------------------------------------

// Writes "complex", "real" or "string" (with its terminating zero) into a
// buffer of at least 8 bytes; leaves it as it was for anything else.
void MatrixGetType(ConstMatrix m, char* buffer);
int MatrixIsNumeric(ConstMatrix m);  // a numeric 2-D array, dense or sparse
int MatrixIsReal(ConstMatrix m);     // numeric and not complex
int MatrixIsComplex(ConstMatrix m);  // numeric and complex
int MatrixIsScalar(ConstMatrix m);   // real, 1 column and 1 row
int MatrixIsString(ConstMatrix m);   // a character matrix of exactly 1 row
int MatrixGetWidth(ConstMatrix m);   // number of columns
int MatrixGetHeight(ConstMatrix m);  // number of rows
// Always raises "MatrixMemSize is not implemented in C-MATLAB interface".
int MatrixMemSize();

// --- data -------------------------------------------------------------------

// The text of a one-row character matrix, zero-terminated, in a block of
// width + 1 bytes. Raises when the block cannot be had.
HostString MatrixReadString(ConstMatrix m);
// The real part as dense column-major doubles; raises
// "MatrixGetPr : Matrix is not numeric\n" for anything not numeric.
double const* MatrixGetPr(ConstMatrix m);
double* MatrixGetPr(Matrix m);
// The imaginary part; raises for a non-numeric or a real matrix.
double const* MatrixGetPi(ConstMatrix m);
double* MatrixGetPi(Matrix m);
// The first element's real part; raises for a non-numeric or empty matrix.
double MatrixGetScalar(ConstMatrix m);

// --- results ----------------------------------------------------------------

// A new zero-filled matrix of doubles; type is "real" or "complex" exactly,
// anything else raises "Type not implemented in the interface".
Matrix MatrixCreate(int height, int width, char const* type);
// A new real matrix whose elements the caller writes, every one of them: the
// host skips filling it with zeros, which for large results costs as much
// as a fast computation.
Matrix MatrixCreateToFill(int height, int width);
Matrix MatrixCreateString(char const* text);
void MatrixFree(Matrix m);
// Transposes a matrix made in this call in place, imaginary part included.
// Argument matrices cannot be transposed: they are read-only.
void MatrixTranspose(Matrix m);

#endif
