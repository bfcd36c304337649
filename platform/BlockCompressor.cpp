#include "platform/BlockCompressor.h"

#include "terminal/BlockCodec.h"

namespace korvane {

std::vector<TPackedInbox::TPacked> TPackedInbox::Take() {
    std::lock_guard<std::mutex> hold(Lock);
    News.store(false, std::memory_order_relaxed);
    return std::move(Done);
}

std::vector<TPackedInbox::TPacked> TPackedInbox::TakeAll() {
    std::unique_lock<std::mutex> hold(Lock);
    Arrived.wait(hold, [this] { return Outstanding == 0; });
    News.store(false, std::memory_order_relaxed);
    return std::move(Done);
}

bool TPackedInbox::Waiting() const {
    std::lock_guard<std::mutex> hold(Lock);
    return Outstanding != 0;
}

void TPackedInbox::Expect() {
    std::lock_guard<std::mutex> hold(Lock);
    ++Outstanding;
}

void TPackedInbox::Deliver(TPacked packed) {
    std::lock_guard<std::mutex> hold(Lock);
    Done.push_back(std::move(packed));
    --Outstanding;
    News.store(true, std::memory_order_release);
    Arrived.notify_all();
}

void TPackedInbox::Dropped() {
    std::lock_guard<std::mutex> hold(Lock);
    --Outstanding;
    Arrived.notify_all();
}

std::shared_ptr<TBlockCompressor> TBlockCompressor::Shared() {
    // Never destroyed, so that an owner outliving static destruction can still let go.
    static auto* lock = new std::mutex;
    static auto* current = new std::weak_ptr<TBlockCompressor>;
    std::lock_guard<std::mutex> hold(*lock);
    std::shared_ptr<TBlockCompressor> shared = current->lock();
    if (!shared) {
        shared = std::make_shared<TBlockCompressor>();
        *current = shared;
    }
    return shared;
}

TBlockCompressor::TBlockCompressor(std::chrono::milliseconds delay)
    : Delay(delay), Worker([this] { Run(); }) {}

TBlockCompressor::~TBlockCompressor() {
    {
        std::lock_guard<std::mutex> hold(Lock);
        Stopping = true;
    }
    Wake.notify_one();
    Worker.join();
    for (TJob& job : Jobs) // their owners are gone: nobody waits for them
        job.Inbox->Dropped();
}

void TBlockCompressor::Submit(std::shared_ptr<const unsigned char[]> data, std::size_t size,
                              std::uint64_t block, std::shared_ptr<TPackedInbox> inbox) {
    inbox->Expect();
    bool first;
    {
        std::lock_guard<std::mutex> hold(Lock);
        first = Jobs.empty();
        Jobs.push_back(TJob{std::move(data), size, block, std::move(inbox),
                            std::chrono::steady_clock::now() + Delay});
    }
    // Behind another job the worker already waits for one that is due sooner.
    if (first) Wake.notify_one();
}

template <class TPredicate> void TBlockCompressor::Drop(TPredicate matches, bool once) {
    std::lock_guard<std::mutex> hold(Lock);
    for (auto job = Jobs.begin(); job != Jobs.end();) {
        if (matches(*job)) {
            job->Inbox->Dropped();
            job = Jobs.erase(job);
            if (once) return;
        } else {
            ++job;
        }
    }
}

void TBlockCompressor::Cancel(const TPackedInbox* inbox, std::uint64_t block) {
    // A block is submitted once, and the one a flood lets go is the oldest job: the search
    // ends at the front, not after every job of the last second.
    Drop([&](const TJob& job) { return job.Inbox.get() == inbox && job.Block == block; }, true);
}

void TBlockCompressor::CancelAll(const TPackedInbox* inbox) {
    Drop([&](const TJob& job) { return job.Inbox.get() == inbox; }, false);
}

void TBlockCompressor::PackAtOnce(bool on) {
    {
        std::lock_guard<std::mutex> hold(Lock);
        PackingAtOnce += on ? 1 : -1;
    }
    Wake.notify_one();
}

void TBlockCompressor::Run() {
    TBlockCodec codec;
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> hold(Lock);
            for (;;) {
                if (Stopping) return;
                if (Jobs.empty()) {
                    Wake.wait(hold);
                } else if (const auto due = Jobs.front().Due;
                           PackingAtOnce == 0 && std::chrono::steady_clock::now() < due) {
                    // A copy: a cancel may take the job away while this waits.
                    Wake.wait_until(hold, due);
                } else {
                    break;
                }
            }
            job = std::move(Jobs.front());
            Jobs.pop_front();
        }
        // An owner that is gone, or a block it let go: skip the work.
        if (job.Inbox.use_count() == 1 || job.Data.use_count() == 1) {
            job.Inbox->Dropped();
            continue;
        }
        std::vector<unsigned char> packed = codec.Pack(job.Data.get(), job.Size);
        job.Data.reset(); // let go first, so that the owner can reuse the memory when it collects
        job.Inbox->Deliver({job.Block, std::move(packed)});
    }
}

std::vector<IBlockPacker::TPacked> TCompressorClient::TakeAll() {
    Packer->PackAtOnce(true);
    std::vector<TPacked> done = Inbox->TakeAll();
    Packer->PackAtOnce(false);
    return done;
}

} // namespace korvane
