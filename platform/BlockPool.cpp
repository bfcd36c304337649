/*
 * Hands out fixed-size slots carved from chunks that are mapped anonymously and aligned to
 * ChunkBytes, each slot tracked by one bit of a chunk's Used mask. Take returns a shared_ptr whose
 * deleter calls Give, which clears the bit. Give unmaps an emptied chunk only after a later chunk
 * empties, keeping one spare as Idle. Trim gives the pages of free slots back to the kernel and
 * records them in Trimmed, and HeldBytes counts what is still held. Chunks stays sorted by Base so
 * Give can find a slot's chunk by binary search. When the pool is not chunked, or mapping fails,
 * slots come from the ordinary heap.
 */
#include "platform/BlockPool.h"

#include <algorithm>
#include <bit>
#include <sys/mman.h>

namespace korvane {

TBlockPool& TBlockPool::Shared() {
    // Under AddressSanitizer blocks come from the allocator, whose red zones catch a write
    // past a block's end; the chunks have none.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool chunked = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr bool chunked = false;
#else
    constexpr bool chunked = true;
#endif
#else
    constexpr bool chunked = true;
#endif
    static TBlockPool* const pool = new TBlockPool(chunked); // never destroyed: see the header
    return *pool;
}

TBlockPool::~TBlockPool() {
    for (const TChunk& chunk : Chunks)
        Unmap(chunk.Base);
    if (Idle) Unmap(Idle);
}

// Rounds the mapping up to the next ChunkBytes boundary and unmaps the unused head and tail. If
// start lies 0x1000 above a boundary, the head is ChunkBytes minus 0x1000 bytes and the tail is
// 0x1000 bytes. Returns null when mmap fails.
unsigned char* TBlockPool::Map() {
    // Twice the size, so that a 2 MiB-aligned chunk lies inside; the rest is given back.
    void* mapped =
        ::mmap(nullptr, 2 * ChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + ChunkBytes - 1) & ~(std::uintptr_t{ChunkBytes} - 1);
    if (aligned != start) ::munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + 2 * ChunkBytes; end != aligned + ChunkBytes)
        ::munmap(reinterpret_cast<void*>(aligned + ChunkBytes), end - aligned - ChunkBytes);
    auto* base = reinterpret_cast<unsigned char*>(aligned);
#if defined(MADV_HUGEPAGE)
    ::madvise(base, ChunkBytes, MADV_HUGEPAGE); // only a hint: small pages work too
#endif
    return base;
}

void TBlockPool::Unmap(unsigned char* base) {
    ::munmap(base, ChunkBytes);
}

std::shared_ptr<unsigned char[]> TBlockPool::Take() {
    unsigned char* slot = nullptr;
    if (Chunked) {
        std::lock_guard<std::mutex> hold(Lock);
        auto chunk = std::find_if(Chunks.begin(), Chunks.end(),
                                  [](const TChunk& c) { return c.Used != ~TSlots{0}; });
        if (chunk == Chunks.end()) {
            unsigned char* base = Idle ? Idle : Map();
            Idle = nullptr;
            if (base) {
                const auto after = std::upper_bound(
                    Chunks.begin(), Chunks.end(), base,
                    [](const unsigned char* b, const TChunk& c) { return b < c.Base; });
                // Inserted in Base order, as the binary search in Give requires.
                chunk = Chunks.insert(after, TChunk{base, 0, 0});
            }
        }
        if (chunk != Chunks.end()) {
            // The count of trailing ones is the lowest free slot: Used 0b0111 gives slot 3.
            const int free = std::countr_one(chunk->Used);
            chunk->Used |= TSlots{1} << free;
            // The slot will be written again, so its pages no longer count as trimmed.
            chunk->Trimmed &= ~(TSlots{1} << free);
            slot = chunk->Base + static_cast<std::size_t>(free) * SlotBytes;
        }
    }
    // Uninitialised heap memory, used when the pool is not chunked or no chunk could be mapped.
    if (!slot) return std::make_shared_for_overwrite<unsigned char[]>(SlotBytes);
    return {slot, [this](unsigned char* p) { Give(p); }};
}

void TBlockPool::Give(unsigned char* slot) {
    unsigned char* release = nullptr;
    {
        std::lock_guard<std::mutex> hold(Lock);
        auto chunk =
            std::upper_bound(Chunks.begin(), Chunks.end(), slot,
                             [](const unsigned char* p, const TChunk& c) { return p < c.Base; });
        // upper_bound finds the first chunk starting after the slot, so the one before it holds
        // the slot.
        --chunk; // the last chunk that starts at or before the slot: its own
        chunk->Used &= ~(TSlots{1} << ((slot - chunk->Base) / SlotBytes));
        if (chunk->Used == 0) {
            release = Idle;
            Idle = chunk->Base;
            Chunks.erase(chunk);
        }
    }
    // The older idle chunk is unmapped after the lock is released, so other threads taking or
    // giving slots do not wait on the system call.
    if (release) Unmap(release);
}

void TBlockPool::Trim() {
    std::lock_guard<std::mutex> hold(Lock);
    if (Idle) Unmap(Idle);
    Idle = nullptr;
    for (TChunk& chunk : Chunks) {
        // Each stretch of free slots not yet trimmed, in one call.
        TSlots left = ~chunk.Used & ~chunk.Trimmed;
        while (left != 0) {
            const int from = std::countr_zero(left);
            const int count = std::countr_one(left >> from);
            ::madvise(chunk.Base + static_cast<std::size_t>(from) * SlotBytes,
                      static_cast<std::size_t>(count) * SlotBytes, MADV_DONTNEED);
            // The run of count ones is shifted up to the stretch's place, with a full-width run
            // taken separately because shifting by the whole width of the type is undefined. For
            // left 0b0111000, from is 3, count is 3 and the stretch is 0b111000.
            const TSlots stretch = (count == 32 ? ~TSlots{0} : (TSlots{1} << count) - 1) << from;
            chunk.Trimmed |= stretch;
            left &= ~stretch;
        }
    }
}

std::size_t TBlockPool::HeldBytes() const {
    std::lock_guard<std::mutex> hold(Lock);
    // The idle chunk counts whole; in used chunks, every slot that has not been trimmed counts,
    // free or not.
    std::size_t slots = Idle ? SlotsPerChunk : 0;
    for (const TChunk& chunk : Chunks)
        slots += SlotsPerChunk - static_cast<std::size_t>(std::popcount(chunk.Trimmed));
    return slots * SlotBytes;
}

} // namespace korvane
