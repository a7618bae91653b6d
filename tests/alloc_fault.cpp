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

// Both forms are replaced: a sanitizer runtime brings its own array forms,
// which would not come here.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
