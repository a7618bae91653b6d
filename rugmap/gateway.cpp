// exponents = rugmap(image, measure, resolutions, refimage, refmeasure)
#include "interface/matrix_interface.h"
#include "rugmap/measures.h"
#include "rugmap/regularity_map.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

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
    double const whole = std::trunc(MatrixGetScalar(resolutions));
    if (!(whole >= 0.0 && whole <= std::numeric_limits<std::int32_t>::max()))
        InterfError("rugmap : The number of resolutions must be between 0 and 2147483647\n");
    return static_cast<int>(whole);
}

bool IsRealMatrix(ConstMatrix m) { return MatrixIsNumeric(m) && MatrixIsReal(m); }

// The host's column-major matrix as a row-major image of our own.
std::vector<double> RowMajorCopy(ConstMatrix m, int width, int height) {
    double const* const data = MatrixGetPr(m);
    std::size_t const w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<double> image(w * h);
    for (std::size_t x = 0; x < w; ++x)
        for (std::size_t y = 0; y < h; ++y) image[y * w + x] = data[x * h + y];
    return image;
}

}  // namespace

void LAB_rugmap() {
    if (Interf.nrhs < 1) InterfError("rugmap : You must at least specify a matrix to analyse\n");
    ConstMatrix const imageArg = Interf.prhs[0];
    if (!IsRealMatrix(imageArg)) InterfError("rugmap : Input signal must be a real matrix\n");
    int const width = MatrixGetWidth(imageArg);
    int const height = MatrixGetHeight(imageArg);

    int measure = 0;
    int nres = 1;
    ConstMatrix refArg = nullptr;
    int refmeasure = 0;
    if (Interf.nrhs >= 2)
        measure = ReadMeasure(Interf.prhs[1],
                              "rugmap : The second parameter is the measure, it must be a string\n",
                              "rugmap : The measure name is not valid\n");
    if (Interf.nrhs >= 3) nres = ReadResolutions(Interf.prhs[2]);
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

    std::vector<double> const image = RowMajorCopy(imageArg, width, height);
    std::vector<double> refimage;
    if (refArg) refimage = RowMajorCopy(refArg, width, height);
    std::vector<double> exponents(image.size());
    RegularityMap(image.data(), refArg ? refimage.data() : nullptr, width, height, measure,
                  refmeasure, nres, exponents.data());

    Matrix const result = MatrixCreate(height, width, "real");
    double* const out = MatrixGetPr(result);
    std::size_t const w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    for (std::size_t x = 0; x < w; ++x)
        for (std::size_t y = 0; y < h; ++y) out[x * h + y] = exponents[y * w + x];
    ReturnParam(result);
}
