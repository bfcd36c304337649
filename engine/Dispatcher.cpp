/*
 * Queues closures from any thread into a shared TQueue and runs them on whichever thread pumps.
 * Dispatchers hold only a weak pointer and check Closed under the lock, so a closure posted after
 * destruction is dropped.
 */
#include "engine/Dispatcher.h"

#include <chrono>

namespace korvane {

TQueueDispatcher::TQueueDispatcher() : Queue(std::make_shared<TQueue>()) {}

TQueueDispatcher::~TQueueDispatcher() {
    std::lock_guard lock(Queue->Lock);
    Queue->Closed = true;
    Queue->Items.clear();
}

TDispatcher TQueueDispatcher::Dispatcher() {
    std::weak_ptr<TQueue> weak = Queue;
    return [weak](std::function<void()> closure) {
        auto queue = weak.lock();
        if (!queue) return;
        std::lock_guard lock(queue->Lock);
        if (queue->Closed) return;
        queue->Items.push_back(std::move(closure));
        queue->Posted.notify_all();
    };
}

void TQueueDispatcher::PumpPending() {
    std::deque<std::function<void()>> now;
    {
        std::lock_guard lock(Queue->Lock);
        // The queue is swapped out under the lock and its closures run without it, so a closure
        // may post again; those posts wait for the next pump.
        now.swap(Queue->Items);
    }
    for (auto& closure : now)
        closure();
}

bool TQueueDispatcher::PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        PumpPending();
        if (pred()) return true;
        // A queue that never empties (a flood) must not hold the caller past its time.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock lock(Queue->Lock);
        // Sleeps until something is posted or the deadline passes; on timeout, pred decides the
        // result.
        if (!Queue->Posted.wait_until(lock, deadline, [&] { return !Queue->Items.empty(); }))
            return pred();
    }
}

} // namespace korvane
