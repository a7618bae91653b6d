// Work cut into shares, run on threads started for it and on the caller.
#ifndef LEVWALK_RUN_SHARES_H
#define LEVWALK_RUN_SHARES_H

#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Starts one thread running job, as std::thread's constructor.
struct StartThread {
    template <class Job>
    std::thread operator()(Job&& job) const {
        return std::thread(std::forward<Job>(job));
    }
};

// Runs share(0), ..., share(count - 1): share 0 on the calling thread, each
// other share on a thread that start(job) starts for it. When no thread can
// be had (std::system_error), that share and those after it run on the
// calling thread, so the work is done all the same. Any other failure, of a
// share or of starting a thread (std::bad_alloc for its state), travels on
// only once every thread started has been joined: a thread is never left
// running past the return, nor destroyed joinable. The first failure of a
// share is the one that travels; shares not yet run by then may not run.
template <class Share, class Start = StartThread>
void RunShares(std::int32_t count, Share const& share, Start const& start = Start()) {
    std::exception_ptr failure;
    std::mutex failureLock;
    auto guarded = [&share, &failure, &failureLock](std::int32_t t) {
        try {
            share(t);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    auto joinAll = [&workers] {
        for (std::thread& worker : workers) worker.join();
    };
    try {
        // Reserved up front: adding a started thread must not throw.
        workers.reserve(static_cast<std::size_t>(count > 1 ? count - 1 : 0));
        std::int32_t next = 1;  // the first share without a thread
        for (; next < count; ++next) {
            try {
                workers.push_back(start([&guarded, next] { guarded(next); }));
            } catch (std::system_error const&) {
                break;
            }
        }
        guarded(0);
        for (std::int32_t t = next; t < count; ++t) guarded(t);
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
    if (failure) std::rethrow_exception(failure);
}

#endif
