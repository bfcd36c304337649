/*
 * Matches line batches against one query on a single background thread. Submit queues a batch
 * under Lock and wakes the thread, Run takes batches in arrival order and hands each batch's
 * matches to Done, and the destructor drops the queued batches, sets Stopping and joins.
 */
#include "view/SearchWorker.h"

namespace korvane {

TSearchWorker::TSearchWorker(const TSearchQuery& query,
                             std::function<void(std::vector<TTextMatch>)> done)
    : Matcher(query, false), Done(std::move(done)), Thread([this] { Run(); }) {}

TSearchWorker::~TSearchWorker() {
    {
        std::lock_guard lock(Lock);
        Stopping = true;
        Batches.clear();
    }
    Wake.notify_all();
    Thread.join();
}

void TSearchWorker::Submit(TLineBatch batch) {
    {
        std::lock_guard lock(Lock);
        Batches.push_back(std::move(batch));
    }
    Wake.notify_all();
}

void TSearchWorker::Run() {
    for (;;) {
        TLineBatch batch;
        {
            std::unique_lock lock(Lock);
            Wake.wait(lock, [&] { return Stopping || !Batches.empty(); });
            // Stopping is checked before the queue, so a stop wins over batches still waiting.
            if (Stopping) return;
            batch = std::move(Batches.front());
            Batches.pop_front();
        }
        std::vector<TTextMatch> found;
        // Matching runs outside the lock, so Submit never waits for a match to finish.
        Matcher.Match(batch, found);
        Done(std::move(found));
    }
}

} // namespace korvane
