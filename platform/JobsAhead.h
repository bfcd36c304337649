// Runs a walk's jobs on a thread of its own, a window ahead of the walker (IJobsAhead).
#pragma once

#include "terminal/BlockServices.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

class TThreadAhead final : public IJobsAhead {
public:
    TThreadAhead(std::size_t count, std::size_t window, std::function<void(std::size_t)> job);
    ~TThreadAhead() override;
    TThreadAhead(const TThreadAhead&) = delete;
    TThreadAhead& operator=(const TThreadAhead&) = delete;

    void Wait(std::size_t i) override;

private:
    void Run();

    const std::size_t Count, Window;
    std::function<void(std::size_t)> Job;
    std::mutex Lock;
    std::condition_variable Changed;
    std::size_t Made = 0, Taken = 0;
    bool Stop = false;
    std::thread Worker; // last: it starts once the fields above are there
};

std::unique_ptr<IJobsAhead> RunOnThreadAhead(std::size_t count, std::size_t window,
                                             std::function<void(std::size_t)> job);

} // namespace korvane
