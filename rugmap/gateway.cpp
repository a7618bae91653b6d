// exponents = rugmap(image, measure, resolutions, refimage, refmeasure)
#include "interface/matrix_interface.h"
#include "rugmap/engine.h"
#include "rugmap/measures.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// Only a string that exactly names a measure gets through: GetMes answers -1 for any other name,
// which ends the call with notValid, so a returned measure is always 0 or more.
int ReadMeasure(ConstMatrix name, char const* notString, char const* notValid) {
    if (!MatrixIsString(name)) InterfError(notString);
    int const measure = GetMes(MatrixReadString(name).get());
    if (measure < 0) InterfError(notValid);
    return measure;
}

int ReadResolutions(ConstMatrix resolutions) {
    if (!MatrixIsScalar(resolutions))
        InterfError("rugmap : The third parameter is the number of resolutions. "
                    "It must be a real scalar\n");
    // Truncates toward zero: 2.7 gives 2, and -0.5 gives -0.0, which passes the test below and
    // asks for radius 0 alone.
    double const whole = std::trunc(MatrixGetScalar(resolutions));
    // Written as a negated conjunction so that NaN, which fails both comparisons, is refused along
    // with infinities and anything beyond the int range.
    if (!(whole >= 0.0 && whole <= std::numeric_limits<std::int32_t>::max()))
        InterfError("rugmap : The number of resolutions must be between 0 and 2147483647\n");
    return static_cast<int>(whole);
}

bool IsRealMatrix(ConstMatrix m) { return MatrixIsNumeric(m) && MatrixIsReal(m); }

}  // namespace

void LAB_rugmap() {
    if (Interf.nrhs < 1) InterfError("rugmap : You must at least specify a matrix to analyse\n");
    ConstMatrix const imageArg = Interf.prhs[0];
    if (!IsRealMatrix(imageArg)) InterfError("rugmap : Input signal must be a real matrix\n");
    int const width = MatrixGetWidth(imageArg);
    int const height = MatrixGetHeight(imageArg);

    // Defaults for arguments left out: measure "sum", radii 0 and 1, plain mode, and a reference
    // measure that matters only once a reference image is given.
    int measure = MesId(Measure::sum);
    int nres = 1;
    ConstMatrix refArg = nullptr;
    int refmeasure = MesId(Measure::sum);
    if (Interf.nrhs >= 2)
        measure = ReadMeasure(Interf.prhs[1],
                              "rugmap : The second parameter is the measure, it must be a string\n",
                              "rugmap : The measure name is not valid\n");
    if (Interf.nrhs >= 3) nres = ReadResolutions(Interf.prhs[2]);
    // A fourth argument turns on reference mode; it must have the image's size, because the engine
    // reads both images through the same strides.
    if (Interf.nrhs >= 4) {
        refArg = Interf.prhs[3];
        if (!IsRealMatrix(refArg))
            InterfError("rugmap : Input Reference image  must be a real matrix\n");
        if (MatrixGetWidth(refArg) != width || MatrixGetHeight(refArg) != height)
            InterfError("rugmap : Input Reference image and input image must have the same "
                        "dimensions\n");
    }
    if (Interf.nrhs >= 5)
        refmeasure = ReadMeasure(
            Interf.prhs[4], "rugmap : The fifth parameter is the ref.measure, it must be a string\n",
            "rugmap : The reference measure name is not valid\n");

    // The engine reads the host's column-major data and writes the result in
    // place, every element of it: pixel (y, x) is element y + x * height of both.
    Matrix const result = MatrixCreateToFill(height, width);
    // Column-major strides for input and output alike: rowStride 1 and colStride height.
    MultiRadiusMap(MatrixGetPr(imageArg), refArg ? MatrixGetPr(refArg) : nullptr, width, height,
                   1, height, measure, refmeasure, nres, MatrixGetPr(result), 1, height);
    ReturnParam(result);
}
