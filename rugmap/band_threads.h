// How the engine (engine.h) shares its work out: bands of rows cut into
// column tiles, taken in turn by the calling thread and its helpers.
#ifndef RUGMAP_BAND_THREADS_H
#define RUGMAP_BAND_THREADS_H

#include "rugmap/engine.h"
#include "rugmap/row_kernels.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace rugmap_engine {

// The threads of one call: options.threads, or one per core (at most 64)
// when that is 0 or less.
int ThreadCount(EngineOptions const& options);

// Output rows per band: options.bandRows, or as many as keep a band near a
// core's own cache, given the image's (or tile's) width, the arrays of held
// rows and of band rows the measures take, and the rows to cover.
Index BandRows(EngineOptions const& options, Index width, int nres, Index heldArrays,
               Index bandArrays, Index rows);

// Output columns per column tile of `columns` columns.
Index TileColumns(int nres, Index columns);

// Joins every thread it holds however the scope is left.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(ThreadGroup const&) = delete;
    ThreadGroup& operator=(ThreadGroup const&) = delete;
    ~ThreadGroup() { JoinAll(); }
    // Starts up to `count` threads running body(1), body(2), ...; returns
    // how many started (fewer when the system has no more to give).
    template <class Body>
    int Start(int count, Body& body) {
        try {
            threads_.reserve(static_cast<std::size_t>(std::max(count, 0)));
            for (int t = 0; t < count; ++t) threads_.emplace_back([&body, t] { body(t + 1); });
        } catch (...) {
            // No more threads (or no room to note one): those started do the work.
        }
        return static_cast<int>(threads_.size());
    }
    void JoinAll() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    std::vector<std::thread> threads_;
};

// Runs body(thread, first row, end row, tile) once for every band of rows
// top ... bottom-1, bandRows at a time, and every one of its `tiles` column
// tiles, on at most `threads` threads: the calling thread (thread 0) and
// helpers 1 ... threads-1, started only when there are bands for them. The
// first exception thrown by a body stops the bands not yet begun; it is
// rethrown once every helper has been joined.
template <class Body>
void ForBands(Index top, Index bottom, Index bandRows, Index tiles, int threads, Body body) {
    Index const bandCount = (bottom - top + bandRows - 1) / bandRows;
    Index const bands = bandCount * tiles;
    if (bands <= 0) return;
    std::atomic<Index> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](int thread) {
        try {
            for (Index b = next++; b < bands; b = next++) {
                Index const y0 = top + (b / tiles) * bandRows;
                body(thread, static_cast<int>(y0),
                     static_cast<int>(std::min(bottom, y0 + bandRows)), b % tiles);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = bands;
        }
    };
    {
        ThreadGroup helpers;
        helpers.Start(static_cast<int>(std::min<Index>(threads, bands)) - 1, work);
        work(0);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace rugmap_engine

#endif
