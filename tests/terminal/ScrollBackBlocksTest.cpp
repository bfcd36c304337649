// The scrollback's storage blocks: lines come back cell for cell once their block is sealed
// and packed, in any order, while the worker packs and after; old blocks leave whole.
#include "terminal/BlockCompressor.h"
#include "terminal/BlockPool.h"
#include "terminal/GraphemePool.h"
#include "terminal/ScrollBackBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace korvane;

namespace {

constexpr int Width = 100;

// The ids of the lines' styles; every store here reads them through this table.
TStyleTable Styles;

TStyleId StyleOf(TColor fg, TColor bg, TAttr attr) {
    return Styles.Intern(TStyle{fg, bg, attr});
}

// Line n: its number in a colour of its own (24-bit on every third line), a bold wide
// character with its tail, a cluster code, a reverse word and a blank tail whose length
// varies, so that runs, widths, tails and stored styles differ from line to line; every
// fifth line wrapped into the next.
TScreenLine LineOf(int n, int width = Width) {
    TScreenLine line(width);
    std::size_t at = 0;
    const auto put = [&](TCellChar ch, TStyleId style) {
        if (at < line.Cells.size()) line.Cells[at++] = TScreenCell{ch, style};
    };
    const TColor number = n % 3 == 0 ? RgbColor(n % 256, 50, 200) : IndexColor(n % 16);
    for (char c : std::to_string(n))
        put(static_cast<unsigned char>(c), StyleOf(number, DefaultColor, 0));
    put(' ', 0);
    const TStyleId wide = StyleOf(IndexColor(3), IndexColor(4), attrBold);
    put(0x4E00 + static_cast<TCellChar>(n % 500), wide);
    put(WideTailChar, wide);
    put(FirstClusterCode + static_cast<TCellChar>(n % 40), 0);
    for (int i = 0; i < n % 37; ++i)
        put('a' + static_cast<TCellChar>((n + i) % 26),
            StyleOf(DefaultColor, IndexColor(5), attrReverse));
    line.Wrapped = n % 5 == 0;
    return line;
}

// Lines 1000, 2000 ... and the two after each are blank lines added as one entry.
bool Blank(int n) {
    return n >= 1000 && n % 1000 < 3;
}

void ExpectLine(const TScrollBackBuffer& store, int age, int n, int width = Width) {
    ASSERT_EQ(store.GetLine(age).Cells, LineOf(n, width).Cells) << "age " << age << " line " << n;
    ASSERT_EQ(store.GetLine(age).Wrapped, n % 5 == 0) << "age " << age << " line " << n;
}

TEST(ScrollBackBlocks, PackedLinesReadBackInAnyOrder) {
    constexpr int capacity = 30000, added = 20000;
    // Blocks packed as soon as they are sealed, so that reads meet the worker at work.
    const auto packer = TBlockCompressor::Shared();
    packer->PackAtOnce(true);
    struct TCalm {
        TBlockCompressor& Packer;
        ~TCalm() { Packer.PackAtOnce(false); }
    } calm{*packer};
    TScrollBackBuffer store(capacity, &Styles);
    std::mt19937 random(7);
    int n = 0;
    for (; n < added; ++n) {
        store.Add(LineOf(n));
        if (n % 1000 == 999) {
            store.AddUniform(Width, TScreenCell{}, 3);
            n += 3;
        }
        if (n % 97 == 0) { // reads while the worker packs the blocks behind
            const int age = 1 + static_cast<int>(random() % static_cast<unsigned>(store.Count()));
            const int line = n + 1 - age;
            if (!Blank(line)) ExpectLine(store, age, line);
        }
    }
    store.FinishPacking();
    // Unpacked, a line's entry takes about 80 bytes.
    EXPECT_LT(store.StoredBytes(), 40u * static_cast<unsigned>(store.Count()))
        << "sealed blocks were not packed";

    const auto expected = [&](int age) {
        return Blank(n - age) ? std::vector<TScreenCell>(Width) : LineOf(n - age).Cells;
    };
    // A walk reads the same lines in order, either way, and stops when told.
    int walked = store.Count();
    store.Walk(store.Count(), 1, [&](const TScreenLine& line) {
        EXPECT_EQ(line.Cells, expected(walked)) << "age " << walked;
        return --walked > 0;
    });
    EXPECT_EQ(walked, 0);
    store.Walk(1, store.Count(), [&](const TScreenLine& line) {
        EXPECT_EQ(line.Cells, expected(++walked)) << "age " << walked;
        return walked < 5000;
    });
    EXPECT_EQ(walked, 5000);

    std::vector<int> ages(static_cast<std::size_t>(store.Count()));
    for (std::size_t i = 0; i < ages.size(); ++i)
        ages[i] = static_cast<int>(i) + 1;
    std::shuffle(ages.begin(), ages.end(), random);
    for (int age : ages) {
        ASSERT_EQ(store.GetLine(age).Cells, expected(age)) << "age " << age;
        ASSERT_EQ(store.GetLine(age).Wrapped, !Blank(n - age) && (n - age) % 5 == 0);
    }
}

// Lines go at the capacity, but memory only by whole blocks: what the store holds stays
// what a full store of the same lines holds.
TEST(ScrollBackBlocks, OldBlocksLeaveWhole) {
    constexpr int capacity = 2 * TScrollBackBuffer::PackFromLines;
    TScrollBackBuffer store(capacity, &Styles);
    int n = 0;
    for (; n < capacity; ++n)
        store.Add(LineOf(n));
    store.FinishPacking();
    const std::size_t full = store.StoredBytes();
    for (; n < 40 * capacity; ++n)
        store.Add(LineOf(n));
    store.FinishPacking();
    ASSERT_EQ(store.Count(), capacity);
    EXPECT_LE(store.StoredBytes(), full + 2 * TScrollBackBuffer::BlockBytes);
    ExpectLine(store, capacity, n - capacity);
    ExpectLine(store, 1, n - 1);
    // Fewer lines at once: the blocks before the new oldest line go.
    store.SetMaxLines(10);
    EXPECT_LE(store.StoredBytes(), TScrollBackBuffer::BlockBytes * 2);
    ExpectLine(store, 10, n - 10);
}

// Blocks wait before they are packed, so that a flood's blocks that leave the store first
// are never packed: a cancelled job and one whose bytes nobody holds come back unpacked and
// are not waited for; an owner that asks for packing at once gets the rest.
TEST(ScrollBackBlocks, PackingWaitsAndSkipsBlocksThatLeft) {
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
    ASSERT_TRUE(BlockCodec::Unpack(done[0].Bytes, back.data(), back.size()));
    EXPECT_EQ(back, std::vector<unsigned char>(1000, 'k'));
}

// After a flood the packed blocks come in when the owner says it is idle, not only with
// the next line: an idle tab does not hold both forms.
TEST(ScrollBackBlocks, IdleOwnersTakeTheirPackedBlocksIn) {
    TScrollBackBuffer store(100000, &Styles);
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

// A narrower terminal cuts the lines of packed blocks as it cuts those still open, and a
// wider one shows them whole again; lines added after keep their own width.
TEST(ScrollBackBlocks, WidthChangesReachPackedBlocks) {
    constexpr int capacity = 10000, before = 6000;
    TScrollBackBuffer store(capacity, &Styles);
    for (int n = 0; n < before; ++n)
        store.Add(LineOf(n));
    store.FinishPacking();
    ExpectLine(store, before, 0); // read once at the old width
    store.SetWidth(20);
    for (int age : {1, before / 2, before}) {
        TScreenLine cut = LineOf(before - age);
        cut.Cells.resize(20);
        ASSERT_EQ(store.GetLine(age).Cells, cut.Cells) << "age " << age;
    }
    store.SetWidth(120);
    store.Add(LineOf(before, 120));
    store.FinishPacking();
    ExpectLine(store, 1, before, 120);
    for (int age : {2, before / 2, before + 1}) {
        const int n = before + 1 - age;
        TScreenLine padded = LineOf(n);
        padded.Cells.resize(120);
        ASSERT_EQ(store.GetLine(age).Cells, padded.Cells) << "age " << age;
    }
}

// Lines taken back from the newest end, from packed blocks, across a block's boundary and
// through a run of equal lines; lines added after them read back in their place, by
// number and by walking.
TEST(ScrollBackBlocks, NewestLinesTakenBack) {
    constexpr int capacity = 20000, added = 9000;
    TScrollBackBuffer store(capacity, &Styles);
    int n = 0;
    for (; n < added; ++n) {
        store.Add(LineOf(n));
        if (n % 1000 == 999) {
            store.AddUniform(Width, TScreenCell{}, 3);
            n += 3;
        }
    }
    store.FinishPacking();
    // Every block holds a few hundred lines: this reaches back over several of them, and
    // ends inside the run 8000..8002.
    constexpr int kept = 8001;
    const auto expected = [](int line) {
        return Blank(line) && line < kept ? std::vector<TScreenCell>(Width) : LineOf(line).Cells;
    };
    const int dropped = n - kept;
    store.DropNewest(dropped);
    n -= dropped;
    ASSERT_EQ(store.Count(), n);
    ASSERT_EQ(store.GetLine(1).Cells, expected(n - 1));
    ASSERT_EQ(store.GetLine(2).Cells, expected(n - 2));
    for (int k = 0; k < 500; ++k, ++n)
        store.Add(LineOf(n));
    store.FinishPacking();
    for (int age = 1; age <= 800; ++age)
        ASSERT_EQ(store.GetLine(age).Cells, expected(n - age)) << "age " << age;
    int walked = 800;
    store.Walk(800, 1, [&](const TScreenLine& line) {
        EXPECT_EQ(line.Cells, expected(n - walked)) << "age " << walked;
        return --walked > 0;
    });
    EXPECT_EQ(walked, 0);
    store.DropNewest(capacity * 2); // more than it holds: all of them
    EXPECT_EQ(store.Count(), 0);
    store.Add(LineOf(5));
    ExpectLine(store, 1, 5);
}

// The text of each logical line, as Rewrap joins its rows: the blank a wide character left
// at a row's end goes, and so does the blank tail of the line. Oldest first.
std::vector<std::vector<TScreenCell>> LogicalLines(const TScrollBackBuffer& store) {
    std::vector<std::vector<TScreenCell>> lines(1);
    bool padded = false; // the row before ended in the blank a wide character left
    store.Walk(store.Count(), 1, [&](const TScreenLine& row) {
        std::vector<TScreenCell>& text = lines.back();
        if (padded && !row.Cells.empty() && row.Cells.size() > 1 && row.Cells[1].Ch == WideTailChar)
            text.pop_back();
        text.insert(text.end(), row.Cells.begin(), row.Cells.end());
        padded = !row.Cells.empty() && row.Cells.back().Ch == 0;
        if (!row.Wrapped) {
            while (!text.empty() && text.back() == TScreenCell{})
                text.pop_back();
            lines.emplace_back();
            padded = false;
        }
        return true;
    });
    lines.pop_back();
    return lines;
}

// Width changes over packed blocks, each interrupting the lazy reflow of the one before:
// the newest lines are cut again at once and keep their ages while the rest follows in
// steps, every line keeps its text, styles and wide characters at each width, and the
// original width gives back every row cell for cell.
TEST(ScrollBackBlocks, ReflowRoundTripsThroughPackedBlocks) {
    constexpr int capacity = 20000, added = 9000;
    TScrollBackBuffer store(capacity, &Styles);
    std::vector<TScreenLine> rows;
    for (int n = 0; n < added; ++n) {
        if (Blank(n)) {
            store.AddUniform(Width, TScreenCell{}, 1);
            rows.emplace_back(Width);
            continue;
        }
        // Long lines: a wrapped row is full, as printing leaves it.
        TScreenLine line = LineOf(n);
        if (line.Wrapped) std::fill(line.Cells.begin() + 50, line.Cells.end(), TScreenCell{'w', 0});
        store.Add(line);
        rows.push_back(line);
    }
    store.FinishPacking();
    const std::size_t packedBytes = store.StoredBytes();
    const auto original = LogicalLines(store);

    store.Reflow(23, 2000);
    ASSERT_TRUE(store.Reflowing());
    std::vector<TScreenLine> newest;
    for (int age = 1; age <= 40; ++age)
        newest.push_back(store.GetLine(age));
    for (const TScreenLine& line : newest)
        ASSERT_EQ(line.Cells.size(), 23u);
    // Lines still waiting keep their distance from the oldest line through the steps.
    const int waiting = store.WaitingLines();
    ASSERT_GT(waiting, 1000);
    const TScreenLine oldest = store.GetLine(store.Count());
    const TScreenLine hundredth = store.GetLine(store.Count() - 99);
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(store.ContinueReflow(5000));
    EXPECT_LT(store.WaitingLines(), waiting);
    EXPECT_EQ(store.GetLine(store.Count()).Cells, oldest.Cells);
    EXPECT_EQ(store.GetLine(store.Count() - 99).Cells, hundredth.Cells);
    for (int age = 1; age <= 40; ++age)
        ASSERT_EQ(store.GetLine(age).Cells, newest[static_cast<std::size_t>(age - 1)].Cells)
            << "age " << age;

    int count = store.Count();
    for (const int width : {61, 7, 3}) {
        store.Reflow(width, 3000);
        int steps = 0;
        while (store.ContinueReflow(20000))
            ++steps;
        EXPECT_GT(steps, 2) << width;
        EXPECT_GT(store.Count(), count) << width;
        count = store.Count();
        ASSERT_EQ(LogicalLines(store), original) << width;
        for (int age : {1, count / 2, count})
            ASSERT_EQ(store.GetLine(age).Cells.size(), static_cast<std::size_t>(width));
    }

    store.Reflow(Width, 1000);
    while (store.ContinueReflow(50000)) {
    }
    ASSERT_EQ(store.Count(), added);
    int age = added;
    store.Walk(added, 1, [&](const TScreenLine& line) {
        const TScreenLine& was = rows[static_cast<std::size_t>(added - age)];
        EXPECT_EQ(line.Cells, was.Cells) << "age " << age;
        EXPECT_EQ(line.Wrapped, was.Wrapped) << "age " << age;
        return --age > 0;
    });
    EXPECT_EQ(age, 0);
    store.FinishPacking();
    EXPECT_LE(store.StoredBytes(), packedBytes * 3 / 2);
}

} // namespace

namespace {

// Raw blocks come from 2 MiB chunks: each block its own slot, whole and writable, given
// back on any thread; freed slots are taken again lowest first, once every block is back
// the pool keeps at most one chunk, and a trim leaves only the slots in use.
TEST(ScrollBackBlocks, BlockPoolGivesSlotsAndTakesThemBack) {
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
