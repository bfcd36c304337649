// How engine threads hand notifications to their owner: the owner supplies a
// dispatcher that runs a closure on its own thread (Korvane: the Qt UI thread).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace korvane {

// Delivers a closure on the owner's thread.
using TDispatcher = std::function<void(std::function<void()>)>;

// A thread-safe FIFO of closures for owners without an event loop (tests, tools).
class TQueueDispatcher {
public:
    TQueueDispatcher();
    ~TQueueDispatcher();
    TQueueDispatcher(const TQueueDispatcher&) = delete;
    TQueueDispatcher& operator=(const TQueueDispatcher&) = delete;

    // Closures posted through the returned dispatcher are queued here. The
    // dispatcher stays safe to call after this queue is gone (closures are dropped).
    TDispatcher Dispatcher();

    // Runs queued closures until pred() is true or timeoutMs passes; returns pred().
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs);

    // Runs what is queued now, without waiting.
    void PumpPending();

private:
    struct TQueue {
        std::mutex Lock;
        std::condition_variable Posted;
        std::deque<std::function<void()>> Items;
        bool Closed = false;
    };
    std::shared_ptr<TQueue> Queue;
};

} // namespace korvane
