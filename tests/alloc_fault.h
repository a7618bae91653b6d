// Makes an allocation of this test program fail on demand, to drive the
// out-of-memory paths of the kernels and the gateways. Suites that use it
// link alloc_fault.cpp, which replaces operator new.
#ifndef TESTS_ALLOC_FAULT_H
#define TESTS_ALLOC_FAULT_H

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "standin.h"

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

// Runs call(), a plug-in call through the stand-in host, with each of its
// allocations failing in turn until a run in which nothing fails, and passes
// the message of each host error raised to check(message, skip). Failures in
// the stand-in's own bookkeeping before the plug-in runs escape as
// std::bad_alloc and are passed over; one escaping after the plug-in has
// failed ends the walk too. Returns the number of host errors seen.
template <class Call, class Check>
int ForEachHostAllocationFailure(long limit, Call const& call, Check const& check) {
    int failures = 0;
    for (long skip = 0;; ++skip) {
        if (skip >= limit) {
            ADD_FAILURE() << "the call never completes";
            return failures;
        }
        std::string raised;
        bool fired, outsideCall = false;
        {
            FailAllocation fail(skip);
            try {
                call();
            } catch (standin::HostError const& e) {
                raised = e.what();
            } catch (std::bad_alloc const&) {
                outsideCall = true;
            }
            fired = fail.Fired();
        }
        if (!fired || (outsideCall && failures > 0)) return failures;
        if (outsideCall) continue;
        ++failures;
        check(raised, skip);
    }
}

#endif
