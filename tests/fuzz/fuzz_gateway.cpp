// Feeds a plug-in argument lists decoded from the fuzzer's bytes: every
// kind of argument the host can pass, small sizes, awkward values. A raised
// message is a normal outcome; a crash, a sanitizer report, a changed
// argument or a write outside the result slots is a fault.
#include "standin.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

class Bytes {
public:
    Bytes(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    double Value() {
        static double const special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1e-11, 1e300,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(),
                                         2147483648.0, -2147483649.0, 3.9, 1e-300, 255};
        std::uint8_t const b = Next();
        if (b < 64) return special[b % 16];
        return (static_cast<int>(b) - 160) / 8.0;
    }

private:
    std::uint8_t const* data_;
    std::size_t size_, at_ = 0;
};

char const* const kWords[] = {"sum", "var", "ecart", "min", "max", "iso", "riso", "asym",
                              "aplat", "contrast", "lognorm", "varlog", "rho", "pow",
                              "logpow", "frontmax", "frontmin", "diffh", "diffv", "diffmin",
                              "diffmax", "Sum", "", "real", "sum ", "quantile", "levwalk"};

standin::Array MakeArgument(Bytes& in) {
    std::size_t const rows = in.Next() % 7, cols = in.Next() % 7;
    std::vector<double> values(rows * cols);
    for (double& v : values) v = in.Value();
    switch (in.Next() % 10) {
        case 0: return standin::Scalar(in.Value());
        case 1: return standin::Complex(rows, cols, values, values);
        case 2: return standin::Numeric(mxINT8_CLASS, rows, cols, values);
        case 3: return standin::Numeric(mxSINGLE_CLASS, rows, cols, values);
        case 4: return standin::Sparse(rows, cols, values);
        case 5: return standin::String(kWords[in.Next() % (sizeof kWords / sizeof *kWords)]);
        case 6: return standin::CharMatrix(rows, cols, std::string(rows * cols, 'a'));
        case 7: return standin::Cell(rows, cols);
        case 8: return standin::Logical(rows, cols, values);
        default: return standin::Doubles(rows, cols, values);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    Bytes in(data, size);
    int const nlhs = in.Next() % 3;
    int const count = in.Next() % 7;
    std::vector<standin::Array> args;
    std::vector<mxArray const*> raw;
    for (int i = 0; i < count; ++i) {
        args.push_back(MakeArgument(in));
        raw.push_back(args.back().get());
    }
    // Keep the work of one input small: no huge walks or resolutions (their
    // messages are unit-tested).
    for (mxArray const* a : raw)
        if (mxIsDouble(a) && !mxIsSparse(a) && mxGetM(a) * mxGetN(a) == 1 &&
            std::isfinite(mxGetPr(a)[0]) && std::fabs(mxGetPr(a)[0]) > 64)
            return 0;
    try {
        standin::Call(nlhs, raw);
    } catch (standin::HostError const&) {
    }
    return 0;
}
