/*
 * Packs only when asked. Submit queues a job, and Take packs, in order, each queued job whose
 * bytes someone else still holds, then empties the queue. RunWhenWaited ignores its sizes and runs
 * the job for index i only when Wait(i) is called.
 */
#include "terminal/BlockServices.h"

#include "terminal/BlockCodec.h"

#include <algorithm>

namespace korvane {

void TPackWhenAsked::Submit(std::shared_ptr<const unsigned char[]> data, std::size_t size,
                            std::uint64_t block) {
    Jobs.push_back({std::move(data), size, block});
}

void TPackWhenAsked::Cancel(std::uint64_t block) {
    std::erase_if(Jobs, [block](const TJob& job) { return job.Block == block; });
}

std::vector<IBlockPacker::TPacked> TPackWhenAsked::Take() {
    TBlockCodec codec;
    std::vector<TPacked> done;
    for (TJob& job : Jobs) {
        // A use count of one means only this job still holds the bytes: the owner let the block
        // go, so it is dropped unpacked.
        if (job.Data.use_count() == 1) continue; // let go meanwhile
        done.push_back({job.Block, codec.Pack(job.Data.get(), job.Size)});
    }
    Jobs.clear();
    return done;
}

namespace {

class TWhenWaited final : public IJobsAhead {
public:
    explicit TWhenWaited(std::function<void(std::size_t)> job) : Job(std::move(job)) {}
    void Wait(std::size_t i) override { Job(i); }

private:
    std::function<void(std::size_t)> Job;
};

} // namespace

std::unique_ptr<IJobsAhead> RunWhenWaited(std::size_t, std::size_t,
                                          std::function<void(std::size_t)> job) {
    return std::make_unique<TWhenWaited>(std::move(job));
}

} // namespace korvane
