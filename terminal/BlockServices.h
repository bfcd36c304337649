// What a scrollback needs for its blocks that a program may provide its own way: their
// memory, packing them, and unpacking ahead of a long walk. The plain forms here keep to
// the owner's thread and the allocator; a program hands in forms with worker threads or
// mapped memory where they pay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace korvane {

// Memory for raw blocks of one fixed size.
class IBlockMemory {
public:
    virtual ~IBlockMemory() = default;
    // A block's memory; it comes back when its last holder lets go.
    virtual std::shared_ptr<unsigned char[]> Take() = 0;
    // A flood is over: memory of free blocks may go back to the system.
    virtual void Trim() {}
};

// Packs one scrollback's sealed blocks, now or later, and hands the packed forms back when
// the scrollback asks.
class IBlockPacker {
public:
    struct TPacked {
        std::uint64_t Block = 0; // the owner's name for the block
        std::vector<unsigned char> Bytes;
    };
    virtual ~IBlockPacker() = default;
    // The bytes must not change until they come back. A block whose bytes nobody else holds
    // any more when its turn comes is dropped unpacked.
    virtual void Submit(std::shared_ptr<const unsigned char[]> data, std::size_t size,
                        std::uint64_t block) = 0;
    // The owner let the block go: it is not packed if not yet begun.
    virtual void Cancel(std::uint64_t block) = 0;
    virtual void CancelAll() = 0;
    // Packed blocks wait to be taken; cheap enough to ask on every line added.
    virtual bool HasNews() const = 0;
    // A block submitted has not come back yet.
    virtual bool Waiting() const = 0;
    // The blocks packed so far; a packer that works only when asked packs the rest now.
    virtual std::vector<TPacked> Take() = 0;
    // Every block submitted and not cancelled, packed without waiting out any delay.
    virtual std::vector<TPacked> TakeAll() = 0;
};

// Numbered jobs run in order, perhaps on another thread ahead of their owner, who waits
// for each in turn.
class IJobsAhead {
public:
    virtual ~IJobsAhead() = default; // waits for a job under way; none starts after
    // Job i is done when this returns. Called for 0, 1, ... in turn; job j does not
    // start before Wait(j + 1 - window) was called, so the owner may use what job i made
    // until it waits for job i + 1.
    virtual void Wait(std::size_t i) = 0;
};

struct TBlockServices {
    // None: the allocator's memory.
    std::shared_ptr<IBlockMemory> Memory;
    // A packer for one scrollback; none: TPackWhenAsked.
    std::function<std::unique_ptr<IBlockPacker>()> NewPacker;
    // Starts count jobs with the given window (see IJobsAhead); none: a walk unpacks each
    // block when it comes to it.
    std::function<std::unique_ptr<IJobsAhead>(std::size_t count, std::size_t window,
                                              std::function<void(std::size_t)> job)>
        RunAhead;
};

// Packs on the owner's thread, when it takes the blocks in (idle, or finishing); blocks
// it let go before are never packed.
class TPackWhenAsked final : public IBlockPacker {
public:
    void Submit(std::shared_ptr<const unsigned char[]> data, std::size_t size,
                std::uint64_t block) override;
    void Cancel(std::uint64_t block) override;
    void CancelAll() override { Jobs.clear(); }
    bool HasNews() const override { return false; }
    bool Waiting() const override { return !Jobs.empty(); }
    std::vector<TPacked> Take() override;
    std::vector<TPacked> TakeAll() override { return Take(); }

private:
    struct TJob {
        std::shared_ptr<const unsigned char[]> Data;
        std::size_t Size = 0;
        std::uint64_t Block = 0;
    };
    std::vector<TJob> Jobs;
};

// Each job runs when it is waited for, on the owner's thread.
std::unique_ptr<IJobsAhead> RunWhenWaited(std::size_t count, std::size_t window,
                                          std::function<void(std::size_t)> job);

} // namespace korvane
