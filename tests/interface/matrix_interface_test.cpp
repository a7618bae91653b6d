// The host matrix interface, exercised through our stand-in host. Each test
// runs its checks inside a gateway, as a plug-in would, through InterfRun.
#include "interface/matrix_interface.h"
#include "standin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using standin::Array;

// A gateway for the current test: InterfRun takes a plain function.
std::function<void()> body;
// body is reassigned by every RunCall, so only one call can use it at a time.
void TestGateway() { body(); }

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    InterfRun(nlhs, reinterpret_cast<Matrix*>(plhs), nrhs,
              reinterpret_cast<ConstMatrix const*>(prhs), &TestGateway, "test");
}

namespace {

// Runs body as one call; returns the results the host receives.
std::vector<Array> RunCall(int nlhs, std::vector<mxArray const*> const& args,
                           std::function<void()> f) {
    body = std::move(f);
    return standin::Call(nlhs, args);
}

// The text a call raised, or "" when it did not raise.
std::string Raised(std::vector<mxArray const*> args, std::function<void()> f) {
    // Every call here asks for one result; only the raised text matters.
    try {
        RunCall(1, std::move(args), std::move(f));
    } catch (standin::HostError const& e) {
        return e.what();
    }
    return "";
}

// Interf.prhs holds the arguments of the running call, so Arg works only inside a body.
ConstMatrix Arg(int i) { return Interf.prhs[i]; }

// Each flag is expected as an int, 1 or 0. Logical and cell arguments count as neither numeric nor
// string. A char array counts as a string only when it has one row, which includes 1x0 but
// excludes 0x0 and 2x3. An array with three dimensions fails every predicate.
TEST(Predicates, AnswerForEveryKindOfArgument) {
    struct Case {
        char const* what;
        Array a;
        int numeric, real, complex, scalar, string;
    };
    Case cases[] = {
        {"1x1 double", standin::Scalar(2), 1, 1, 0, 1, 0},
        {"1x2 double", standin::Doubles(1, 2, {1, 2}), 1, 1, 0, 0, 0},
        {"0x0 double", standin::Doubles(0, 0, {}), 1, 1, 0, 0, 0},
        {"1x1 complex", standin::Complex(1, 1, {1}, {2}), 1, 0, 1, 0, 0},
        {"1x1 int8", standin::Numeric(mxINT8_CLASS, 1, 1, {3}), 1, 1, 0, 1, 0},
        {"1x1 single", standin::Numeric(mxSINGLE_CLASS, 1, 1, {3}), 1, 1, 0, 1, 0},
        {"sparse", standin::Sparse(2, 2, {0, 1, 0, 0}), 1, 1, 0, 0, 0},
        {"1x1 logical", standin::Logical(1, 1, {1}), 0, 0, 0, 0, 0},
        {"1x1 char", standin::String("a"), 0, 0, 0, 0, 1},
        {"1x5 char", standin::String("hello"), 0, 0, 0, 0, 1},
        {"1x0 char", standin::String(""), 0, 0, 0, 0, 1},
        {"0x0 char", standin::CharMatrix(0, 0, ""), 0, 0, 0, 0, 0},
        {"2x3 char", standin::CharMatrix(2, 3, "abcdef"), 0, 0, 0, 0, 0},
        {"cell", standin::Cell(1, 1), 0, 0, 0, 0, 0},
        {"1x1x2 double", standin::NdArray({1, 1, 2}, {1, 2}), 0, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        RunCall(0, {c.a.get()}, [&] {
            EXPECT_EQ(MatrixIsNumeric(Arg(0)), c.numeric) << c.what;
            EXPECT_EQ(MatrixIsReal(Arg(0)), c.real) << c.what;
            EXPECT_EQ(MatrixIsComplex(Arg(0)), c.complex) << c.what;
            EXPECT_EQ(MatrixIsScalar(Arg(0)), c.scalar) << c.what;
            EXPECT_EQ(MatrixIsString(Arg(0)), c.string) << c.what;
        });
    }
}

TEST(MatrixGetType, NamesTheKindAndLeavesOthersAlone) {
    Array real = standin::Scalar(1), complex = standin::Complex(1, 1, {1}, {1}),
          text = standin::String("ab"), cell = standin::Cell(1, 1);
    RunCall(0, {real.get(), complex.get(), text.get(), cell.get()}, [] {
        // Eight bytes hold "complex" with its terminating zero, the longest name written.
        char buffer[8];
        MatrixGetType(Arg(0), buffer);
        EXPECT_STREQ(buffer, "real");
        MatrixGetType(Arg(1), buffer);
        EXPECT_STREQ(buffer, "complex");
        MatrixGetType(Arg(2), buffer);
        EXPECT_STREQ(buffer, "string");
        // A cell has no type name; the preset text must survive, showing that nothing is written.
        std::strcpy(buffer, "unset");
        MatrixGetType(Arg(3), buffer);
        EXPECT_STREQ(buffer, "unset");
    });
}

// Every numeric class arrives as the same dense doubles.
TEST(MatrixGetPr, PresentsEveryNumericClassAsDenseDoubles) {
    std::vector<double> const values{1, -2, 3, 0, 5, 6};
    std::vector<Array> args;
    for (mxClassID cls : {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS, mxINT16_CLASS,
                          mxINT32_CLASS, mxINT64_CLASS})
        args.push_back(standin::Numeric(cls, 2, 3, values));
    args.push_back(standin::Sparse(2, 3, values));
    // The unsigned classes get 200 where the others get -2, a value they can hold.
    std::vector<double> const unsignedValues{1, 200, 3, 0, 5, 6};
    for (mxClassID cls : {mxUINT8_CLASS, mxUINT16_CLASS, mxUINT32_CLASS, mxUINT64_CLASS})
        args.push_back(standin::Numeric(cls, 2, 3, unsignedValues));
    std::vector<mxArray const*> raw;
    for (Array const& a : args) raw.push_back(a.get());
    RunCall(0, raw, [&] {
        for (int i = 0; i < Interf.nrhs; ++i) {
            // For a class other than dense double, the data seen here is converted storage, which
            // InterfRun must release when the call ends.
            double const* data = MatrixGetPr(Arg(i));
            // The first seven arguments, the six classes of the first loop plus the sparse one,
            // were built from values.
            std::vector<double> const& expected = i < 7 ? values : unsignedValues;
            EXPECT_EQ(std::vector<double>(data, data + 6), expected) << "argument " << i;
            EXPECT_EQ(MatrixGetHeight(Arg(i)), 2);
            EXPECT_EQ(MatrixGetWidth(Arg(i)), 3);
        }
    });
}

TEST(MatrixGetPi, GivesImaginaryPartsOrRaises) {
    Array complex = standin::Complex(1, 2, {1, 2}, {-3, 4}), real = standin::Scalar(1),
          text = standin::String("x");
    RunCall(0, {complex.get()}, [] {
        double const* im = MatrixGetPi(Arg(0));
        EXPECT_EQ(im[0], -3);
        EXPECT_EQ(im[1], 4);
    });
    // Raised compares the whole text, so these messages must match byte for byte, including the
    // trailing newline.
    EXPECT_EQ(Raised({real.get()}, [] { MatrixGetPi(Arg(0)); }),
              "MatrixGetPi : Matrix is must be complex\n");
    EXPECT_EQ(Raised({text.get()}, [] { MatrixGetPi(Arg(0)); }),
              "MatrixGetPi : Matrix is not numeric\n");
}

TEST(Messages, AreRaisedVerbatim) {
    Array text = standin::String("x"), empty = standin::Doubles(0, 0, {}),
          cell = standin::Cell(1, 1);
    struct Case {
        std::function<void()> f;
        char const* message;
    };
    // Every body runs with a 1x1 text as argument 0, an empty double as 1 and a cell as 2.
    // MatrixCreate accepts only the exact spellings shown elsewhere, "real" and "complex", so case
    // or a trailing space is rejected. A std::bad_alloc escaping the body is turned into the
    // call's name followed by the memory message.
    Case const cases[] = {
        {[] { MatrixMemSize(); }, "MatrixMemSize is not implemented in C-MATLAB interface"},
        {[] { MatrixCreate(1, 1, "Real"); }, "Type not implemented in the interface"},
        {[] { MatrixCreate(1, 1, "real "); }, "Type not implemented in the interface"},
        {[] { MatrixCreate(1, 1, "int8"); }, "Type not implemented in the interface"},
        {[] { MatrixGetPr(Arg(0)); }, "MatrixGetPr : Matrix is not numeric\n"},
        {[] { MatrixGetPr(Arg(2)); }, "MatrixGetPr : Matrix is not numeric\n"},
        {[] { MatrixGetScalar(Arg(0)); }, "MatrixGetScalar : matrix must be numeric\n"},
        {[] { MatrixGetScalar(Arg(1)); }, "MatrixGetScalar : matrix must not be empty\n"},
        {[] { MatrixTranspose(MatrixCreateString("ab")); },
         "MatrixTranspose : Unfortunately, the matrix must be numeric\n"},
        {[] { MatrixTranspose(const_cast<Matrix>(Arg(1))); },
         "MatrixTranspose : argument matrices are read-only\n"},
        {[] { InterfError("free text"); }, "free text"},
        {[] { throw std::bad_alloc(); }, "test : Not enough memory\n"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Raised({text.get(), empty.get(), cell.get()}, c.f), c.message);
}

TEST(MatrixGetScalar, ReadsTheFirstElementOfAnyNumericClass) {
    Array d = standin::Doubles(1, 2, {2.5, 7}), i = standin::Numeric(mxINT16_CLASS, 1, 1, {-9}),
          s = standin::Sparse(2, 1, {0, 4});
    RunCall(0, {d.get(), i.get(), s.get()}, [] {
        EXPECT_EQ(MatrixGetScalar(Arg(0)), 2.5);
        EXPECT_EQ(MatrixGetScalar(Arg(1)), -9);
        // The sparse 2x1 holds {0, 4}; the first element in column order is the stored zero, not
        // the first nonzero entry.
        EXPECT_EQ(MatrixGetScalar(Arg(2)), 0);
    });
}

TEST(MatrixReadString, CopiesTheTextWithATerminatingZero) {
    Array abc = standin::String("abc"), none = standin::String("");
    RunCall(0, {abc.get(), none.get()}, [] {
        // HostString owns the copy; the second read is used only within its own full expression.
        HostString text = MatrixReadString(Arg(0));
        EXPECT_STREQ(text.get(), "abc");
        EXPECT_STREQ(MatrixReadString(Arg(1)).get(), "");
    });
}

TEST(MatrixTranspose, MovesRealAndImaginaryParts) {
    auto results = RunCall(2, {}, [] {
        Matrix real = MatrixCreate(2, 3, "real");
        // In column order this is the 2x3 matrix with rows 1 2 3 and 4 5 6; its 3x2 transpose in
        // column order reads 1..6.
        double const data[] = {1, 4, 2, 5, 3, 6};
        std::copy(data, data + 6, MatrixGetPr(real));
        MatrixTranspose(real);
        ReturnParam(real);

        Matrix complex = MatrixCreate(2, 3, "complex");
        std::copy(data, data + 6, MatrixGetPr(complex));
        std::copy(data, data + 6, MatrixGetPi(complex));
        // The imaginary parts are negated before transposing; after two transposes they must still
        // be negative, which shows the transpose does not conjugate.
        for (int i = 0; i < 6; ++i) MatrixGetPi(complex)[i] *= -1;
        MatrixTranspose(complex);
        MatrixTranspose(complex);
        // Results reach the host in the order ReturnParam is called: the real one first, the
        // complex one second.
        ReturnParam(complex);
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(standin::Rows(results[0].get()), 3u);
    EXPECT_EQ(standin::Cols(results[0].get()), 2u);
    EXPECT_EQ(standin::Values(results[0].get()), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // twice restores shape and data, imaginary parts keep their signs
    EXPECT_EQ(standin::Rows(results[1].get()), 2u);
    EXPECT_EQ(standin::Values(results[1].get()), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(standin::ImagValues(results[1].get()), (std::vector<double>{-1, -4, -2, -5, -3, -6}));
}

TEST(MatrixTranspose, EmptyMatrixOnlySwapsItsDimensions) {
    auto results = RunCall(1, {}, [] {
        Matrix m = MatrixCreate(0, 4, "real");
        MatrixTranspose(m);
        ReturnParam(m);
    });
    EXPECT_EQ(standin::Rows(results[0].get()), 4u);
    EXPECT_EQ(standin::Cols(results[0].get()), 0u);
}

// nlhs = 0 still leaves the host's ans slot; surplus results are dropped.
TEST(ReturnParam, KeepsResultsInOrderUpToTheRoomGiven) {
    for (int nlhs : {0, 1, 2}) {
        {
            auto results = RunCall(nlhs, {}, [] {
                for (double v : {1.0, 2.0, 3.0}) {
                    Matrix m = MatrixCreate(1, 1, "real");
                    MatrixGetPr(m)[0] = v;
                    ReturnParam(m);
                }
            });
            // Three results are returned each time, but only max(nlhs, 1) reach the host, and
            // Interf.nret counts exactly those.
            std::size_t const kept = static_cast<std::size_t>(std::max(nlhs, 1));
            ASSERT_EQ(results.size(), kept) << "nlhs " << nlhs;
            for (std::size_t i = 0; i < kept; ++i)
                EXPECT_EQ(standin::Values(results[i].get())[0], i + 1.0);
            EXPECT_EQ(Interf.nret, static_cast<std::int32_t>(kept));
        }
    }
}

TEST(InterfRun, ReleasesConvertedStorageWhenTheCallIsAbandoned) {
    // 100000 int32 values force a conversion large enough that storage left behind by the
    // abandoned call would show up under the sanitizer.
    Array big = standin::Numeric(mxINT32_CLASS, 1000, 100, std::vector<double>(100000, 7));
    // Leak checking belongs to the sanitizer run; here the call must raise
    // cleanly after taking converted storage.
    EXPECT_EQ(Raised({big.get()}, [] {
                  MatrixGetPr(Arg(0));
                  InterfError("stop\n");
              }),
              "stop\n");
}

TEST(MatrixCreateToFill, MakesARealMatrixOfTheShapeAsked) {
    auto results = RunCall(1, {}, [] {
        Matrix m = MatrixCreateToFill(3, 2);
        EXPECT_EQ(MatrixIsReal(m), 1);
        std::fill(MatrixGetPr(m), MatrixGetPr(m) + 6, 1.5);
        ReturnParam(m);
    });
    EXPECT_EQ(standin::Rows(results[0].get()), 3u);
    EXPECT_EQ(standin::Values(results[0].get()), std::vector<double>(6, 1.5));
    // A negative dimension raises MatrixCreate's own message, so MatrixCreateToFill runs through
    // the same checks.
    EXPECT_EQ(Raised({}, [] { MatrixCreateToFill(-1, 2); }),
              "MatrixCreate : dimensions must not be negative\n");
}

TEST(Interface, SmallOperations) {
    RunCall(0, {}, [] {
        // StkAvail is expected to report 0. The matrices made here are freed with MatrixFree
        // rather than returned, so nothing reaches the host.
        EXPECT_EQ(StkAvail(), 0);
        Matrix text = MatrixCreateString("hello");
        EXPECT_EQ(MatrixIsString(text), 1);
        EXPECT_STREQ(MatrixReadString(text).get(), "hello");
        MatrixFree(text);
        Matrix complex = MatrixCreate(2, 2, "complex");
        EXPECT_EQ(MatrixIsComplex(complex), 1);
        MatrixFree(complex);
    });
}

}  // namespace
