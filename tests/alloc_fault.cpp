#include "alloc_fault.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic: kernels under test allocate on their worker threads too.
std::atomic<long> countdown{-1};  // < 0: nothing planned
std::atomic<bool> fired{false};
}  // namespace

FailAllocation::FailAllocation(long skip) {
    fired = false;
    countdown = skip;
}
FailAllocation::~FailAllocation() { countdown = -1; }
bool FailAllocation::Fired() const { return fired; }

namespace {
void* Allocate(std::size_t size) {
    if (countdown.load() >= 0 && countdown.fetch_sub(1) == 0) {
        fired = true;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
}  // namespace

// Every unaligned form is replaced: a sanitizer runtime brings its own array
// and nothrow forms (std::stable_sort takes its buffer with the latter),
// which would not come here, and their blocks would reach the free below.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    try {
        return Allocate(size);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::nothrow_t const& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::nothrow_t const&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::nothrow_t const&) noexcept { std::free(block); }
