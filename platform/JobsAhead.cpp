/*
 * Runs jobs 0 to Count - 1 in order on a worker thread, at most Window ahead of the caller:
 * Wait(i) moves the window on and blocks until job i is made, while the worker blocks before each
 * job until the window admits it. Lock guards Made, Taken and Stop, and Changed signals each
 * change.
 */
#include "platform/JobsAhead.h"

namespace korvane {

TThreadAhead::TThreadAhead(std::size_t count, std::size_t window,
                           std::function<void(std::size_t)> job)
    : Count(count), Window(window), Job(std::move(job)), Worker([this] { Run(); }) {}

TThreadAhead::~TThreadAhead() {
    {
        std::lock_guard lock(Lock);
        Stop = true;
    }
    Changed.notify_all();
    // A job already running finishes before the join returns, since Stop is checked only before
    // each job.
    Worker.join();
}

void TThreadAhead::Wait(std::size_t i) {
    std::unique_lock lock(Lock);
    Taken = i + 1; // what job i - 1 made is free again
    Changed.notify_all();
    Changed.wait(lock, [&] { return Made > i; });
}

void TThreadAhead::Run() {
    for (std::size_t i = 0; i < Count; ++i) {
        {
            // With Window 2, after Wait(3) sets Taken to 4, job 4 may start (5 < 6) but job 5
            // waits.
            std::unique_lock lock(Lock);
            // The walker still uses what job Taken - 1 made.
            Changed.wait(lock, [&] { return Stop || i + 1 < Taken + Window; });
            if (Stop) return;
        }
        Job(i);
        {
            std::lock_guard lock(Lock);
            Made = i + 1;
        }
        Changed.notify_all();
    }
}

std::unique_ptr<IJobsAhead> RunOnThreadAhead(std::size_t count, std::size_t window,
                                             std::function<void(std::size_t)> job) {
    return std::make_unique<TThreadAhead>(count, window, std::move(job));
}

} // namespace korvane
