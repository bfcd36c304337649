// The threaded forms of the scrollback's services: the compressor thread, the pool of
// mapped chunks and the walk's unpacking ahead, alone and under a scrollback.
#include "platform/BlockCompressor.h"
#include "platform/BlockPool.h"
#include "platform/JobsAhead.h"
#include "platform/ThreadedServices.h"
#include "terminal/BlockCodec.h"
#include "terminal/ScrollBackBuffer.h"
#include "tests/terminal/BlockLines.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace korvane;
using namespace korvane::blocklines;

namespace {

// Lines read back while the worker packs the blocks behind them, and walks that meet
// blocks unpacked ahead on another thread, give the lines as added.
TEST(BlockServices, PackedLinesReadBackWhileTheWorkerPacks) {
    constexpr int capacity = 30000, added = 20000;
    // Blocks packed as soon as they are sealed, so that reads meet the worker at work.
    const auto packer = TBlockCompressor::Shared();
    packer->PackAtOnce(true);
    struct TCalm {
        TBlockCompressor& Packer;
        ~TCalm() { Packer.PackAtOnce(false); }
    } calm{*packer};
    TScrollBackBuffer store(capacity, &Styles);
    store.SetServices(ThreadedBlockServices());
    std::mt19937 random(7);
    for (int n = 0; n < added; ++n) {
        store.Add(LineOf(n));
        if (n % 97 == 0) {
            const int age = 1 + static_cast<int>(random() % static_cast<unsigned>(store.Count()));
            ExpectLine(store, age, n + 1 - age);
        }
    }
    store.FinishPacking();
    EXPECT_LT(store.StoredBytes(), 40u * static_cast<unsigned>(store.Count()))
        << "sealed blocks were not packed";
    int walked = store.Count();
    store.Walk(store.Count(), 1, [&](const TScreenLine& line) {
        EXPECT_EQ(line.Cells, LineOf(added - walked).Cells) << "age " << walked;
        return --walked > 0;
    });
    EXPECT_EQ(walked, 0);
    store.Walk(1, store.Count(), [&](const TScreenLine& line) {
        ++walked;
        EXPECT_EQ(line.Cells, LineOf(added - walked).Cells) << "age " << walked;
        return walked < 5000; // a walk stopped early ends its thread
    });
    EXPECT_EQ(walked, 5000);
}

// A job never runs so far ahead that it would overwrite what the walker still uses, and
// every job runs once, in order; a walker that stops early leaves the rest unrun.
TEST(BlockServices, JobsAheadKeepTheirWindow) {
    constexpr std::size_t count = 200, window = 3;
    std::atomic<std::size_t> waited{0}; // Wait(i) called for i < waited
    std::vector<std::size_t> ran;
    {
        TThreadAhead ahead(count, window, [&](std::size_t j) {
            EXPECT_TRUE(j + 1 < window || j + 1 - window < waited.load()) << "job " << j;
            ran.push_back(j);
        });
        for (std::size_t i = 0; i < count / 2; ++i) {
            waited = i + 1;
            ahead.Wait(i);
            ASSERT_GE(ran.size(), i + 1);
        }
    }
    ASSERT_LE(ran.size(), count / 2 + window);
    for (std::size_t j = 0; j < ran.size(); ++j)
        EXPECT_EQ(ran[j], j);
}

// Blocks wait before they are packed, so that a flood's blocks that leave the store first
// are never packed: a cancelled job and one whose bytes nobody holds come back unpacked and
// are not waited for; an owner that asks for packing at once gets the rest.
TEST(BlockServices, PackingWaitsAndSkipsBlocksThatLeft) {
    // A delay no run of the test reaches: only packing at once lets blocks through.
    auto packer = std::make_shared<TBlockCompressor>(std::chrono::hours(24));
    auto inbox = std::make_shared<TPackedInbox>();
    const auto block = [](unsigned char fill) {
        auto bytes = std::make_shared<unsigned char[]>(1000);
        std::fill_n(bytes.get(), 1000, fill);
        return bytes;
    };
    auto kept = block('k'), cancelled = block('c');
    packer->Submit(kept, 1000, 1, inbox);
    packer->Submit(cancelled, 1000, 2, inbox);
    packer->Submit(block('x'), 1000, 3, inbox); // its owner let go at once
    packer->Cancel(inbox.get(), 2);
    EXPECT_EQ(cancelled.use_count(), 1) << "a cancelled job still holds the bytes";
    packer->PackAtOnce(true);
    const auto done = inbox->TakeAll();
    packer->PackAtOnce(false);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Block, 1u);
    std::vector<unsigned char> back(1000);
    ASSERT_TRUE(TBlockCodec().Unpack(done[0].Bytes, back.data(), back.size()));
    EXPECT_EQ(back, std::vector<unsigned char>(1000, 'k'));
}

// After a flood the packed blocks come in when the owner says it is idle, not only at
// the next block: an idle tab does not hold both forms.
TEST(BlockServices, IdleOwnersTakeTheirPackedBlocksIn) {
    TScrollBackBuffer store(100000, &Styles);
    store.SetServices(ThreadedBlockServices());
    constexpr int lines = 20000;
    for (int n = 0; n < lines; ++n)
        store.Add(LineOf(n));
    const std::size_t raw = store.StoredBytes();
    // The worker packs a block a second after it fills; a busy machine may take longer.
    for (int waited = 0; store.StoredBytes() > raw / 2 && waited < 60000; waited += 50) {
        store.TakePacked();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(store.StoredBytes(), raw / 2) << "raw " << raw;
    ExpectLine(store, lines, 0);
    ExpectLine(store, 1, lines - 1);
}

// Raw blocks come from 2 MiB chunks: each block its own slot, whole and writable, given
// back on any thread; freed slots are taken again lowest first, once every block is back
// the pool keeps at most one chunk, and a trim leaves only the slots in use.
TEST(BlockServices, PoolGivesSlotsAndTakesThemBack) {
    TBlockPool pool;
    const std::size_t slots = 2 * TBlockPool::SlotsPerChunk + 5; // three chunks
    std::vector<std::shared_ptr<unsigned char[]>> blocks;
    for (std::size_t i = 0; i < slots; ++i) {
        blocks.push_back(pool.Take());
        std::memset(blocks.back().get(), static_cast<int>(i), TBlockPool::SlotBytes);
    }
    std::vector<unsigned char*> starts;
    for (const auto& block : blocks)
        starts.push_back(block.get());
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i)
        ASSERT_GE(starts[i] - starts[i - 1], static_cast<std::ptrdiff_t>(TBlockPool::SlotBytes));
    for (std::size_t i = 0; i < slots; ++i)
        ASSERT_EQ(blocks[i][TBlockPool::SlotBytes - 1], static_cast<unsigned char>(i));
    EXPECT_EQ(pool.HeldBytes(), 3 * TBlockPool::ChunkBytes);

    // A slot given back in the lowest chunk is the next one taken.
    unsigned char* const lowest = starts[3];
    const auto at = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const auto& block) { return block.get() == lowest; });
    at->reset();
    *at = pool.Take();
    EXPECT_EQ(at->get(), lowest);

    // Given back on another thread, as the packing worker does.
    std::thread([&] { blocks.clear(); }).join();
    EXPECT_EQ(pool.HeldBytes(), TBlockPool::ChunkBytes);
    const auto again = pool.Take();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again.get()) % TBlockPool::ChunkBytes, 0u);
    EXPECT_EQ(pool.HeldBytes(), TBlockPool::ChunkBytes);

    // A trim gives back all but the slots in use; a slot taken again is memory as before.
    auto other = pool.Take();
    other.reset();
    pool.Trim();
    EXPECT_EQ(pool.HeldBytes(), TBlockPool::SlotBytes);
    other = pool.Take();
    std::memset(other.get(), 7, TBlockPool::SlotBytes);
    EXPECT_EQ(other[TBlockPool::SlotBytes - 1], 7);
    EXPECT_EQ(pool.HeldBytes(), 2 * TBlockPool::SlotBytes);
}

} // namespace
