// [alpha, beta, sigma, mu] = stablefit(x [, option ...]): a stable law fitted
// to the sample x (stable_fit.h). Options: "quantile" (McCulloch's quantile
// method alone) and "levwalk" (levwalk's arguments, in its order, instead of
// the S1 parameters).
#include "interface/matrix_interface.h"
#include "levwalk/gateway_checks.h"
#include "levwalk/stable_fit.h"

#include <cstdint>
#include <cstring>

namespace {

// Which options were given; ReadOption sets each flag at most once.
struct Options {
    bool quantile = false;
    bool levwalk = false;
};

// Accepts only the exact texts. A text given a second time reaches the error branch, like any
// other text.
void ReadOption(ConstMatrix option, Options* options) {
    if (!MatrixIsString(option))
        InterfError("stablefit : an option must be the text \"quantile\" or \"levwalk\"\n");
    HostString const text = MatrixReadString(option);
    if (std::strcmp(text.get(), "quantile") == 0 && !options->quantile) {
        options->quantile = true;
    } else if (std::strcmp(text.get(), "levwalk") == 0 && !options->levwalk) {
        options->levwalk = true;
    } else {
        InterfError("stablefit : an option must be \"quantile\" or \"levwalk\", each given once\n");
    }
}

// Keeps the literal 20 in the tooFew message equal to the constant.
static_assert(kStableFitMinCount == 20, "the message below names the minimum");

// Every branch ends in InterfError. The ok status has no message of its own and falls through to
// the generic failure, as would any value not listed.
[[noreturn]] void RaiseStatus(StableFitStatus status) {
    switch (status) {
    case StableFitStatus::empty: InterfError("stablefit : x must not be empty\n");
    case StableFitStatus::tooFew: InterfError("stablefit : x must hold at least 20 values\n");
    case StableFitStatus::notFinite: InterfError("stablefit : x must not hold NaN or Inf\n");
    case StableFitStatus::noSpread:
        InterfError("stablefit : x has no spread (its quartiles are equal)\n");
    case StableFitStatus::ok: break;
    }
    InterfError("stablefit : the fit failed\n");
}

void ReturnScalar(double value) {
    Matrix const m = MatrixCreate(1, 1, "real");
    MatrixGetPr(m)[0] = value;
    ReturnParam(m);
}

}  // namespace

void LAB_stablefit() {
    if (Interf.nrhs < 1 || Interf.nrhs > 3)
        InterfError("stablefit : you must give the sample x and at most 2 options\n");
    ConstMatrix const sample = Interf.prhs[0];
    // The complex test comes first, so that a complex x gets its own message rather than the
    // generic one below.
    if (MatrixIsComplex(sample)) InterfError("stablefit : x must be real, not complex\n");
    if (!MatrixIsReal(sample)) InterfError("stablefit : x must be a real numeric vector\n");
    // An empty x goes through RaiseStatus, so its message is the same as when the fit routine
    // reports empty.
    if (MatrixGetHeight(sample) == 0 || MatrixGetWidth(sample) == 0)
        RaiseStatus(StableFitStatus::empty);
    if (!IsVector(sample)) InterfError("stablefit : x must be a vector\n");
    Options options;
    for (std::int32_t i = 1; i < Interf.nrhs; ++i) ReadOption(Interf.prhs[i], &options);

    // One side is 1, so the count is a width or a height: an int32.
    std::int32_t const n = MatrixGetHeight(sample) * MatrixGetWidth(sample);
    double const* const x = MatrixGetPr(sample);
    StableS1 law{};
    StableFitStatus const status = options.quantile ? stable_fit_quantile(x, n, &law)
                                                    : stable_fit_regression(x, n, &law);
    if (status != StableFitStatus::ok) RaiseStatus(status);

    // With levwalk the outputs follow levwalk's order, mu before sigma; otherwise they follow the
    // S1 order, sigma before mu. The order of the ReturnScalar calls is the order of the outputs.
    if (options.levwalk) {
        LevwalkArgs const args = stable_levwalk_from_s1(law);
        ReturnScalar(args.alpha);
        ReturnScalar(args.beta);
        ReturnScalar(args.mu);
        ReturnScalar(args.sigma);
    } else {
        ReturnScalar(law.alpha);
        ReturnScalar(law.beta);
        ReturnScalar(law.sigma);
        ReturnScalar(law.mu);
    }
}
