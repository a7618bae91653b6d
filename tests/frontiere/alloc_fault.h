// Makes an allocation of this test program fail on demand, to drive the
// out-of-memory paths of the kernels and the gateway.
#ifndef TESTS_FRONTIERE_ALLOC_FAULT_H
#define TESTS_FRONTIERE_ALLOC_FAULT_H

// While alive, the allocation numbered `skip` from now (0: the next one)
// throws std::bad_alloc; every other allocation behaves as usual.
class FailAllocation {
public:
    explicit FailAllocation(long skip);
    ~FailAllocation();
    FailAllocation(FailAllocation const&) = delete;
    FailAllocation& operator=(FailAllocation const&) = delete;
    // True once the planned failure has happened.
    bool Fired() const;
};

#endif
