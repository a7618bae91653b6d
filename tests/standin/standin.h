// Test-side view of the stand-in host: making arguments of every kind,
// calling a plug-in's mexFunction as the host would, reading results.
#ifndef STANDIN_H
#define STANDIN_H

#include "mex.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

// What mexErrMsgTxt throws: the call is abandoned with this text.
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Destroy {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, Destroy>;

// Values are given column by column, as doubles, and stored in the class's
// own element type (so 300 in an int8 array is stored as 127).
Array Doubles(std::size_t rows, std::size_t cols, std::vector<double> const& values);
Array Scalar(double value);
Array Complex(std::size_t rows, std::size_t cols, std::vector<double> const& re,
              std::vector<double> const& im);
Array Numeric(mxClassID cls, std::size_t rows, std::size_t cols,
              std::vector<double> const& values);
Array Logical(std::size_t rows, std::size_t cols, std::vector<double> const& values);
Array String(std::string const& text);
Array CharMatrix(std::size_t rows, std::size_t cols, std::string const& text);
Array Sparse(std::size_t rows, std::size_t cols, std::vector<double> const& dense);
Array Cell(std::size_t rows, std::size_t cols);
Array NdArray(std::vector<std::size_t> const& dims, std::vector<double> const& values);

// Runs mexFunction with nlhs results asked for. Returns what the host
// receives: the slots the plug-in filled (the host always has room for one,
// its ans, even with nlhs = 0). Throws HostError when the call raised, and
// std::logic_error when the call changed an argument or wrote past its
// result slots. Matrices made and not handed back are destroyed, as a host
// does at the end of a call.
std::vector<Array> Call(int nlhs, std::initializer_list<mxArray const*> args);
std::vector<Array> Call(int nlhs, std::vector<mxArray const*> const& args);

// The next matrix creation fails as if the host were out of memory.
void FailNextCreate();

std::size_t Rows(mxArray const* a);
std::size_t Cols(mxArray const* a);
std::vector<double> Values(mxArray const* a);  // real part, column by column
std::vector<double> ImagValues(mxArray const* a);
// Matrices made and not yet destroyed: a leak check for tests.
std::size_t LiveArrays();

}  // namespace standin

#endif
