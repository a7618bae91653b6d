// Our stand-in for the few MX/MEX calls the host matrix interface uses.
// It models a host closely enough to exercise every argument path: double
// (real and complex), single, integer classes, logical, char, sparse,
// cells and N-D arrays, and an error call that abandons the MEX call.
// Written for our tests from what the interface needs; not a host header.
#ifndef STANDIN_MEX_H
#define STANDIN_MEX_H

#include <cstddef>

struct StandinArray;
typedef StandinArray mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;

enum mxClassID {
    mxUNKNOWN_CLASS, mxCELL_CLASS, mxSTRUCT_CLASS, mxLOGICAL_CLASS,
    mxCHAR_CLASS, mxVOID_CLASS, mxDOUBLE_CLASS, mxSINGLE_CLASS,
    mxINT8_CLASS, mxUINT8_CLASS, mxINT16_CLASS, mxUINT16_CLASS,
    mxINT32_CLASS, mxUINT32_CLASS, mxINT64_CLASS, mxUINT64_CLASS,
    mxFUNCTION_CLASS
};
enum mxComplexity { mxREAL, mxCOMPLEX };

extern "C" {
bool mxIsNumeric(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsChar(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsDouble(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);
mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);
void* mxGetData(const mxArray* a);
void* mxGetImagData(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwIndex* mxGetJc(const mxArray* a);
int mxGetString(const mxArray* a, char* buffer, mwSize length);
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize cols, mxComplexity complexity);
mxArray* mxCreateUninitNumericMatrix(std::size_t rows, std::size_t cols, mxClassID cls,
                                     mxComplexity complexity);
mxArray* mxCreateString(const char* text);
void mxDestroyArray(mxArray* a);
void mxSetM(mxArray* a, mwSize rows);
void mxSetN(mxArray* a, mwSize cols);
[[noreturn]] void mexErrMsgTxt(const char* text);

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
const char* mexVersion();
}

#endif
