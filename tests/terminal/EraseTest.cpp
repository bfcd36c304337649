// Erasing in display: rows an erase already blanked are stored and blanked again without
// being copied cell by cell, and the result is what reading every cell gives.
#include "terminal/Terminal.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <new>
#include <random>
#include <string>

using namespace korvane;

namespace {

std::atomic<long> g_allocations{0};

} // namespace

// Counted, so that a test can tell a row copied into a new line from one that is not.
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

const std::string Csi = "\x1b[";

// Every cell of the scrollback (oldest first) and of the screen, one line per row.
std::string Cells(const TScreenBuffer& b) {
    std::string s;
    for (int row = -b.ScrollBackCount(); row < b.Rows; ++row) {
        for (const TScreenCell& c : b.GetLine(row).Cells) {
            const TStyle& style = b.StyleOf(c);
            s += std::to_string(c.Ch) + '/' + std::to_string(style.Fg) + '/' +
                 std::to_string(style.Bg) + '/' + std::to_string(style.Attr) + ' ';
        }
        s += '\n';
    }
    return s;
}

// Erases, colour changes, text, cursor moves, scrolls, regions and the functions that
// move cells in random order.
std::string RandomStream(std::mt19937& random, int pieces) {
    static const char* const erases[] = {"J", "0J", "1J", "2J", "K", "0K", "1K", "2K"};
    std::string s;
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 9) {
        case 0:
        case 1:
            s += Csi + erases[random() % 8];
            break;
        case 2:
            s += Csi + std::to_string(30 + random() % 8) + ';' + std::to_string(40 + random() % 8) +
                 (random() % 2 ? ";7m" : "m");
            break;
        case 3:
            s += std::string(1 + random() % 14, static_cast<char>('a' + random() % 26));
            break;
        case 4:
            s += Csi + std::to_string(1 + random() % 8) + ';' + std::to_string(1 + random() % 12) +
                 'H';
            break;
        case 5:
            s += random() % 2 ? "\r\n" : "\x1bM";
            break;
        case 6:
            s += random() % 3 ? Csi + "r" : Csi + "2;4r";
            break;
        case 7: {
            // Whatever else moves or changes cells: the editing functions, the alternate
            // screen, the modes of the slow print path, wide and joined characters.
            static const char* const others[] = {"\x1b[2@",
                                                 "\x1b[3P",
                                                 "\x1b[4X",
                                                 "\x1b[2L",
                                                 "\x1b[1M",
                                                 "\x1b[S",
                                                 "\x1b[2T",
                                                 "x\x1b[3b",
                                                 "\x1b[?1049h",
                                                 "\x1b[?1049l",
                                                 "\x1b[?47h",
                                                 "\x1b[?47l",
                                                 "\x1b#8",
                                                 "\x1b[4h",
                                                 "\x1b[4l",
                                                 "\x1b[?7l",
                                                 "\x1b[?7h",
                                                 "\x1b(0qx\x1b(B",
                                                 "\xe6\x97\xa5\xe6\x9c\xac",
                                                 "e\xcc\x81"};
            s += others[random() % std::size(others)];
            break;
        }
        default:
            s += Csi + "m ";
            break;
        }
    }
    return s;
}

} // namespace

// The reference terminal forgets what it knew of its rows after every byte (as a scroll
// would make it), so every erase there reads and copies each cell.
TEST(Erase, KnownBlankRowsGiveWhatReadingEveryCellGives) {
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        const std::string stream = RandomStream(random, 60);
        const int capacity = round % 2 ? 40 : 4; // 4: an erase adds more lines than it keeps
        TTerminal fast, reference;
        for (TTerminal* t : {&fast, &reference}) {
            t->SetType(round % 3 ? TTerminalType::Xterm256Color : TTerminalType::VT100);
            t->Resize(10, 6);
            t->SetScrollbackLines(capacity);
        }
        fast.Write(stream);
        for (char c : stream) {
            reference.Write(std::string_view(&c, 1));
            ++reference.Screen().RowMoves;
        }
        ASSERT_EQ(Cells(fast.Screen()), Cells(reference.Screen())) << "round " << round;
    }
}

// The hostile case: one character on the last row, then a full erase, again and again.
TEST(Erase, RepeatedFullEraseAllocatesNoLinePerBlankRow) {
    const std::string once = Csi + "9999;9999HX" + Csi + "2J";
    for (auto [columns, rows] : {std::pair{80, 25}, std::pair{500, 200}}) {
        TTerminal term;
        term.Resize(columns, rows);
        for (int i = 0; i < 100; ++i) // the scrollback full, its blocks allocated
            term.Write(once);
        constexpr int rounds = 200;
        const long before = g_allocations;
        for (int i = 0; i < rounds; ++i)
            term.Write(once);
        EXPECT_LT(g_allocations - before, rounds) << columns << 'x' << rows;
        // Still every row saved: the X row last, the blank rows above it.
        const TScreenBuffer& b = term.Screen();
        EXPECT_EQ(b.GetLine(-1).Cells[static_cast<std::size_t>(columns - 1)].Ch, 'X');
        EXPECT_EQ(b.GetLine(-2).Cells[0], (TScreenCell{' '}));
    }
}
