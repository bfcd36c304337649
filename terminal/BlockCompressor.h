// Compresses sealed scrollback blocks on a worker thread, so that the thread that parses
// output never spends time on it; the owner takes the packed bytes back when it likes.
#pragma once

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

namespace BlockCodec {

// zstd at level 1: text packs about three to one at several hundred MB/s.
std::vector<unsigned char> Pack(const unsigned char* data, std::size_t size);
// Fills out with exactly size bytes; false when packed is not such a frame.
[[nodiscard]] bool Unpack(const std::vector<unsigned char>& packed, unsigned char* out,
                          std::size_t size);

} // namespace BlockCodec

// Where one owner's finished blocks wait until it collects them.
class TPackedInbox {
public:
    struct TPacked {
        std::uint64_t Block = 0; // the owner's name for the block
        std::vector<unsigned char> Bytes;
    };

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

} // namespace korvane
