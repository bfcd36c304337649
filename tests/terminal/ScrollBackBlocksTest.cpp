// The scrollback's storage blocks: lines come back cell for cell once their block is sealed
// and packed, in any order; old blocks leave whole. Packing and unpacking ahead here run on
// the test's thread (the threaded forms are tested with them).
#include "terminal/GraphemePool.h"
#include "terminal/ScrollBackBuffer.h"
#include "tests/terminal/BlockLines.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace korvane;
using namespace korvane::blocklines;

namespace {

TEST(ScrollBackBlocks, PackedLinesReadBackInAnyOrder) {
    constexpr int capacity = 30000, added = 20000;
    TScrollBackBuffer store(capacity, &Styles);
    std::mt19937 random(7);
    int n = 0;
    for (; n < added; ++n) {
        store.Add(LineOf(n));
        if (n % 1000 == 999) {
            store.AddUniform(Width, TScreenCell{}, 3);
            n += 3;
        }
        if (n % 97 == 0) { // reads of raw blocks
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
    // A walk reads the same lines in order, either way, and stops when told; from its
    // second packed block on it has the rest unpacked ahead.
    TBlockServices ahead;
    ahead.RunAhead = RunWhenWaited;
    store.SetServices(ahead);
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

// After a flood the packed blocks come in when the owner says it is idle, not only at the
// next block: an idle tab does not hold both forms.
TEST(ScrollBackBlocks, IdleOwnersTakeTheirPackedBlocksIn) {
    TScrollBackBuffer store(100000, &Styles);
    constexpr int lines = 20000;
    for (int n = 0; n < lines; ++n)
        store.Add(LineOf(n));
    const std::size_t raw = store.StoredBytes();
    store.TakePacked();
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
