// Raw scrollback blocks carved out of 2 MiB chunks that the kernel may back with huge
// pages. A flood into a long scrollback writes tens of megabytes round a ring of blocks;
// on 4 KiB pages every 4 KiB of it costs a page walk, which in a virtual machine is about
// a tenth of the time the flood takes.
#pragma once

#include "terminal/BlockServices.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane {

class TBlockPool final : public IBlockMemory {
public:
    static constexpr std::size_t SlotBytes = 64 * 1024;
    static constexpr std::size_t ChunkBytes = 2 * 1024 * 1024;
    static constexpr std::size_t SlotsPerChunk = ChunkBytes / SlotBytes;

    // The one of the process; it outlives every block (blocks may come back on any thread,
    // also while the process ends).
    static TBlockPool& Shared();

    // chunked: false hands out the allocator's memory, as when no chunk can be mapped.
    explicit TBlockPool(bool chunked = true) : Chunked(chunked) {}
    ~TBlockPool() override;
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // SlotBytes of memory, from the lowest chunk with room so that long-lived blocks
    // gather in few chunks; from the allocator when no chunk can be mapped.
    std::shared_ptr<unsigned char[]> Take() override;
    // Once a flood is over: the memory of free slots goes back to the system.
    void Trim() override;
    // Chunk memory the process may hold: slots in use and free ones not trimmed since.
    std::size_t HeldBytes() const;

private:
    using TSlots = std::uint32_t; // a bit per slot
    static_assert(SlotsPerChunk == 32);
    struct TChunk {
        unsigned char* Base = nullptr;
        TSlots Used = 0;
        TSlots Trimmed = 0; // free slots whose memory went back since they were last used
    };
    void Give(unsigned char* slot);
    static unsigned char* Map();
    static void Unmap(unsigned char* base);

    const bool Chunked;
    mutable std::mutex Lock;
    std::vector<TChunk> Chunks; // by address
    // A chunk left empty is kept while no other is, until the next trim: a flood that
    // goes round a ring of chunks does not map and fault in a new one each time.
    unsigned char* Idle = nullptr;
};

} // namespace korvane
