// Compresses sealed scrollback blocks on a worker thread, so that the thread that parses
// output never spends time on it; the owner takes the packed bytes back when it likes.
#pragma once

#include "terminal/BlockServices.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

// Where one owner's finished blocks wait until it collects them.
class TPackedInbox {
public:
    using TPacked = IBlockPacker::TPacked;

    // Cheap enough to ask on every line added.
    bool HasNews() const { return News.load(std::memory_order_acquire); }
    // Whether a block submitted has not come back yet.
    bool Waiting() const;
    std::vector<TPacked> Take();
    // Blocks until every submitted block has come back, then takes them.
    std::vector<TPacked> TakeAll();

private:
    friend class TBlockCompressor;
    void Expect();
    void Deliver(TPacked packed);
    void Dropped();

    mutable std::mutex Lock;
    std::condition_variable Arrived;
    std::vector<TPacked> Done;
    std::size_t Outstanding = 0;
    std::atomic<bool> News{false};
};

// One worker thread shared by every scrollback of the process; it lives while any owner
// holds it and is joined when the last lets go.
class TBlockCompressor {
public:
    static std::shared_ptr<TBlockCompressor> Shared();

    explicit TBlockCompressor(std::chrono::milliseconds delay = DefaultDelay);
    ~TBlockCompressor();
    TBlockCompressor(const TBlockCompressor&) = delete;
    TBlockCompressor& operator=(const TBlockCompressor&) = delete;

    // A block waits this long before it is packed. In a flood the lines of a block leave the
    // store soon after it fills, and packing them would only take the processor from the
    // parser; what stays is packed once the flood is over.
    static constexpr std::chrono::milliseconds DefaultDelay{1000};

    // The bytes must not change until they come back; the job keeps them alive. A job whose
    // bytes nobody else holds any more is dropped unpacked.
    void Submit(std::shared_ptr<const unsigned char[]> data, std::size_t size, std::uint64_t block,
                std::shared_ptr<TPackedInbox> inbox);
    // The owner let the block go: a job not yet begun is dropped.
    void Cancel(const TPackedInbox* inbox, std::uint64_t block);
    // Every job of the owner not yet begun is dropped.
    void CancelAll(const TPackedInbox* inbox);
    // While any owner asks for it, blocks are packed without waiting out the delay.
    void PackAtOnce(bool on);

private:
    struct TJob {
        std::shared_ptr<const unsigned char[]> Data;
        std::size_t Size = 0;
        std::uint64_t Block = 0;
        std::shared_ptr<TPackedInbox> Inbox;
        std::chrono::steady_clock::time_point Due;
    };
    void Run();
    // once: only the first job that matches.
    template <class TPredicate> void Drop(TPredicate matches, bool once);

    const std::chrono::milliseconds Delay;
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Jobs; // in the order of their Due
    int PackingAtOnce = 0;
    bool Stopping = false;
    std::thread Worker;
};

// One scrollback's share of a compressor.
class TCompressorClient final : public IBlockPacker {
public:
    explicit TCompressorClient(std::shared_ptr<TBlockCompressor> packer)
        : Packer(std::move(packer)), Inbox(std::make_shared<TPackedInbox>()) {}
    ~TCompressorClient() override { CancelAll(); }

    void Submit(std::shared_ptr<const unsigned char[]> data, std::size_t size,
                std::uint64_t block) override {
        Packer->Submit(std::move(data), size, block, Inbox);
    }
    void Cancel(std::uint64_t block) override { Packer->Cancel(Inbox.get(), block); }
    void CancelAll() override { Packer->CancelAll(Inbox.get()); }
    bool HasNews() const override { return Inbox->HasNews(); }
    bool Waiting() const override { return Inbox->Waiting(); }
    std::vector<TPacked> Take() override { return Inbox->Take(); }
    std::vector<TPacked> TakeAll() override;

private:
    std::shared_ptr<TBlockCompressor> Packer;
    std::shared_ptr<TPackedInbox> Inbox;
};

} // namespace korvane
