// Makes an allocation of this test program fail on demand, to drive the
// out-of-memory paths of the kernels and the gateways. Suites that use it
// link alloc_fault.cpp, which replaces operator new.
#ifndef TESTS_ALLOC_FAULT_H
#define TESTS_ALLOC_FAULT_H

#include <gtest/gtest.h>

#include <vector>

// While alive, the allocation numbered `skip` from now (0: the next one),
// on whichever thread, throws std::bad_alloc; every other allocation behaves
// as usual.
class FailAllocation {
public:
    explicit FailAllocation(long skip);
    ~FailAllocation();
    FailAllocation(FailAllocation const&) = delete;
    FailAllocation& operator=(FailAllocation const&) = delete;
    // True once the planned failure has happened.
    bool Fired() const;
};

// Runs kernel(out) with each of its allocations failing in turn, out
// starting as expected.size() values of 7.0. A run whose allocation failed
// must return 1 and leave out untouched; the first run in which nothing
// failed must return 0 and write expected. Returns the number of failed runs.
template <class Kernel>
int CheckEveryAllocationFailure(Kernel kernel, std::vector<double> const& expected) {
    std::vector<double> const untouched(expected.size(), 7.0);
    int failures = 0;
    for (long skip = 0;; ++skip) {
        std::vector<double> out = untouched;
        int result;
        bool fired;
        {
            FailAllocation fail(skip);
            result = kernel(out.data());
            fired = fail.Fired();
        }
        if (!fired) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out, expected);
            return failures;
        }
        ++failures;
        EXPECT_EQ(result, 1) << "allocation " << skip;
        EXPECT_EQ(out, untouched) << "allocation " << skip;
    }
}

#endif
