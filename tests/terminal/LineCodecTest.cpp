// The scrollback's compact line form: every line must read back exactly as it was added,
// also into a style table that no longer knows the ids it was written with.
#include "terminal/LineCodec.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace korvane;

namespace {

// The table the test lines are written with.
TStyleTable& Written() {
    static TStyleTable table;
    return table;
}

TStyleId Id(const TStyle& style) {
    return Written().Intern(style);
}

// A cell as it is drawn: its character and its resolved style.
struct TDrawn {
    TCellChar Ch;
    TStyle Style;
    bool operator==(const TDrawn&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TDrawn& d) {
    return os << d.Ch << '/' << d.Style.Fg << '/' << d.Style.Bg << '/' << d.Style.Attr << '/'
              << d.Style.Link;
}

std::vector<TDrawn> Drawn(const std::vector<TScreenCell>& cells, const TStyleTable& table) {
    std::vector<TDrawn> drawn;
    for (const TScreenCell& c : cells)
        drawn.push_back({c.Ch, table[c.Style]});
    return drawn;
}

// Encodes with the written table and decodes into a fresh one; returns the cells as drawn.
// numbers: the block's style numbers, shared by the lines of one block.
std::vector<TDrawn> RoundTrip(const std::vector<TScreenCell>& cells, TEncodedLine* info = nullptr,
                              TRunStyles* numbers = nullptr) {
    TRunStyles own;
    TRunStyles& block = numbers ? *numbers : own;
    std::vector<unsigned char> bytes(LineCodec::Bound(cells.size()) + 1, 0xAB);
    const TEncodedLine line =
        LineCodec::Encode(cells.data(), cells.size(), bytes.data(), Written(), block);
    EXPECT_LE(line.Bytes, LineCodec::Bound(cells.size()));
    EXPECT_EQ(bytes[LineCodec::Bound(cells.size())], 0xAB) << "wrote past the bound";
    TStyleTable fresh;
    fresh.Intern({RgbColor(1, 2, 3)}); // ids differ from the written table's
    std::vector<TScreenCell> back(cells.size());
    LineCodec::Decode(bytes.data(), line, back.data(), back.size(), fresh, block.Packs);
    if (info) *info = line;
    return Drawn(back, fresh);
}

std::vector<TDrawn> Drawn(const std::vector<TScreenCell>& cells) {
    return Drawn(cells, Written());
}

std::vector<TScreenCell> Text(const char* text, int width, TScreenCell pen = {}) {
    std::vector<TScreenCell> cells(static_cast<std::size_t>(width));
    for (int i = 0; text[i] && i < width; ++i) {
        cells[static_cast<std::size_t>(i)] = pen;
        cells[static_cast<std::size_t>(i)].Ch = static_cast<unsigned char>(text[i]);
    }
    return cells;
}

TEST(LineCodec, ShapedLinesReadBackExactly) {
    const TScreenCell red{' ', Id({IndexColor(1), IndexColor(0), attrBold})};
    const TStyleId rgb = Id({RgbColor(250, 0, 7), IndexColor(200), attrItalic | attrStrike});
    const TStyleId link = Id({DefaultColor, DefaultColor, attrUnderline, 0, 42});
    const TStyleId grey = Id({IndexColor(244), IndexColor(16), attrHidden});
    const TStyleId c23 = Id({IndexColor(2), IndexColor(3)});
    std::vector<std::vector<TScreenCell>> lines = {
        {},
        Text("", 1),
        Text("x", 1),
        Text("ls -l", 200),
        Text("full", 4),
        Text("erased with a colour", 80, red),
        std::vector<TScreenCell>(80, red), // a blank line in a colour
        {TScreenCell{0x2500, c23}, TScreenCell{'a', c23}, TScreenCell{0x1F600, c23}},
        Text("RGB, a link and 256 colours", 80, {' ', rgb}),
        std::vector<TScreenCell>(80, {' ', rgb}), // a blank line in an RGB colour
        {{'a', rgb}, {'b', link}, {'c', grey}, {'d', rgb}, {0x4E2D, link}, {WideTailChar, link}},
        {{0x110005, c23}, {0x110005, c23}, {0x110005, c23}, {'x', c23}}, // a repeated cluster
    };
    // Repeated characters and runs around the lengths where the count takes a byte more.
    for (std::size_t n : {2, 7, 8, 127, 128, 129, 200}) {
        lines.push_back(std::vector<TScreenCell>(n, {'=', c23}));
        lines.push_back(std::vector<TScreenCell>(n, {0xE9, c23})); // a byte of eight bits
        lines.push_back(std::vector<TScreenCell>(n, {0x2500, c23}));
        auto ruled = std::vector<TScreenCell>(n + 3, {'-'});
        ruled.back() = {'+', grey}; // the rule ends in another colour
        lines.push_back(ruled);
        auto text = Text("", static_cast<int>(n) + 1);
        for (std::size_t k = 0; k < n; ++k)
            text[k] = {static_cast<TCellChar>('a' + k % 26), grey};
        lines.push_back(text);
    }
    // More styles than a line numbers by itself, each used twice.
    std::vector<TScreenCell> many;
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 12; ++k) {
            many.push_back({static_cast<TCellChar>('A' + k), Id({IndexColor(k), DefaultColor})});
            many.push_back({' '});
        }
    }
    lines.push_back(many);
    // A colour change and a wide character at every position around the eight-cell steps.
    for (int at = 0; at < 18; ++at) {
        auto changed = Text("abcdefghijklmnopqrstuvwxyz", 40);
        changed[static_cast<std::size_t>(at)].Style = at % 2 ? rgb : Id({IndexColor(4)});
        lines.push_back(changed);
        auto wide = Text("abcdefghijklmnopqrstuvwxyz", 40);
        wide[static_cast<std::size_t>(at)].Ch = 0x100 + static_cast<TCellChar>(at);
        lines.push_back(wide);
        auto lastDiffers = Text("", 9 + at);
        lastDiffers.back().Ch = 'z';
        lines.push_back(lastDiffers);
    }
    for (const auto& cells : lines) {
        EXPECT_EQ(RoundTrip(cells), Drawn(cells)) << "width " << cells.size();
    }
}

TEST(LineCodec, RandomLinesReadBackExactly) {
    std::mt19937 random(7);
    for (int n = 0; n < 3000; ++n) {
        std::vector<TScreenCell> cells(random() % 300);
        // Few distinct values, so that runs and repeated tails of every length occur.
        for (auto& c : cells) {
            const unsigned pick = random();
            const TStyle style{pick % 11 == 0 ? IndexColor(3) : DefaultColor,
                               pick % 17 == 0 ? RgbColor(0, 0, 255) : DefaultColor,
                               static_cast<TAttr>(pick % 13 == 0 ? attrReverse : 0)};
            c = TScreenCell{pick % 7 == 0 ? 0x100u + pick % 3 : pick % 4 + 'a', Id(style)};
        }
        const auto keep = random() % 5 == 0 ? cells.size() / 2 : cells.size();
        for (std::size_t i = keep; i < cells.size(); ++i)
            cells[i] = TScreenCell{};
        ASSERT_EQ(RoundTrip(cells), Drawn(cells)) << "line " << n;
    }
}

TEST(LineCodec, WideCharactersReadBackExactly) {
    const TCellChar han = 0x4E2D, emoji = 0x1F600, cluster = 0x110005;
    const auto pair = [](TCellChar c, TStyleId style = 0) {
        return std::vector<TScreenCell>{TScreenCell{c, style}, TScreenCell{WideTailChar, style}};
    };
    const auto join = [](std::initializer_list<std::vector<TScreenCell>> parts) {
        std::vector<TScreenCell> cells;
        for (const auto& p : parts)
            cells.insert(cells.end(), p.begin(), p.end());
        return cells;
    };
    const std::vector<std::vector<TScreenCell>> lines = {
        join({pair(han), pair(emoji), pair(cluster), Text("ab", 2), pair(han)}),
        join({pair(han), pair(han, Id({IndexColor(2)})), pair(han)}),    // colours change
        join({Text("x", 1), {TScreenCell{WideTailChar}}, pair(han)}),    // a lone tail
        join({pair(han), {TScreenCell{han}}}),                           // a head cut off
        join({{TScreenCell{0x2500}}, pair(han), {TScreenCell{0x2502}}}), // narrow, three bytes
        // Narrow letters of two and four bytes, tails alone, a cluster without its tail,
        // a value no UTF-8 holds.
        join({{TScreenCell{0x3B1}, TScreenCell{0x1D400}, TScreenCell{WideTailChar},
               TScreenCell{WideTailChar}, TScreenCell{cluster}, TScreenCell{0xD800},
               TScreenCell{0xFFFD}, TScreenCell{0x7FF}, TScreenCell{0x800}}}),
        join({pair(han), pair(han), Text("", 20)}),
    };
    for (const auto& cells : lines)
        EXPECT_EQ(RoundTrip(cells), Drawn(cells)) << "width " << cells.size();
}

// The lines of one block share the style numbers; past the block's room for numbers a style
// goes in whole, and a style id the screen's table gave another style since is not taken
// for the number it had.
TEST(LineCodec, BlockStyleNumbersReadBackExactly) {
    TRunStyles block;
    for (int n = 0; n < 300; ++n) { // more 256-colour styles than a block numbers
        const TStyleId style = Id({IndexColor(n % 256), IndexColor(n / 256 + 1)});
        const auto cells = Text("colour  text", 20, {' ', style});
        ASSERT_EQ(RoundTrip(cells, nullptr, &block), Drawn(cells)) << "line " << n;
    }
    EXPECT_EQ(block.Packs.size(), TRunStyles::MaxStyles);

    TRunStyles shared;
    std::vector<unsigned char> bytes(LineCodec::Bound(8));
    std::vector<TScreenCell> back(8);
    for (const TColor colour : {IndexColor(1), IndexColor(2)}) {
        TStyleTable table; // the same id, 1, each time: first red, then green
        const auto cells = Text("reused", 8, {' ', table.Intern({colour})});
        const TEncodedLine line =
            LineCodec::Encode(cells.data(), cells.size(), bytes.data(), table, shared);
        TStyleTable read;
        LineCodec::Decode(bytes.data(), line, back.data(), back.size(), read, shared.Packs);
        EXPECT_EQ(Drawn(back, read), Drawn(cells, table));
    }
}

// A colour listing: a byte for each run, one for each blank run's character and one for
// each colour's number beside the letters.
TEST(LineCodec, ColourListingCostsAByteARun) {
    const TStyleId blue = Id({IndexColor(4), DefaultColor, attrBold});
    const TStyleId green = Id({IndexColor(2), DefaultColor, attrBold});
    const TStyleId cyan = Id({IndexColor(6)});
    std::vector<TScreenCell> cells(80);
    std::size_t x = 0;
    const std::pair<const char*, TStyleId> names[] = {{"bin", blue},   {"lib", green},
                                                      {"src", blue},   {"a.out", green},
                                                      {"notes", cyan}, {"tmp", blue}};
    for (const auto& [name, style] : names) {
        if (x != 0) x += 2; // two unwritten cells erased to blanks
        for (std::size_t k = 0; name[k]; ++k)
            cells[x++] = {static_cast<unsigned char>(name[k]), style};
    }
    for (std::size_t k = 0; k < x; ++k) {
        if (cells[k].Ch == 0) cells[k] = {' '};
    }
    TRunStyles block;
    for (int line = 0; line < 2; ++line) {
        TEncodedLine info;
        EXPECT_EQ(RoundTrip(cells, &info, &block), Drawn(cells));
        EXPECT_EQ(info.Bytes, 11u + 5u + 3u + 22u) << "line " << line;
    }
}

// A colour per cell: a one-cell run costs its tag, a byte saying which fields follow, the
// 24-bit colours' three bytes each and the character; other fields only where set.
TEST(LineCodec, ColourPerCellCostsItsColours) {
    const struct {
        TStyle Style;
        std::size_t Bytes; // per cell
    } cases[] = {
        {{RgbColor(1, 2, 3), RgbColor(4, 5, 6)}, 9},
        {{DefaultColor, RgbColor(4, 5, 6)}, 6},
        {{IndexColor(200), RgbColor(4, 5, 6), attrBold}, 9},
        {{RgbColor(1, 2, 3), DefaultColor, attrItalic, 0, 77}, 12},
    };
    for (const auto& c : cases) {
        std::vector<TScreenCell> cells;
        for (int x = 0; x < 80; ++x) {
            TStyle style = c.Style; // a new colour each cell, of the same form
            if (IsRgbColor(style.Bg)) style.Bg = RgbColor(x, 255 - x, x / 2);
            if (IsRgbColor(style.Fg)) style.Fg = RgbColor(255 - x, x, 7);
            cells.push_back({static_cast<TCellChar>('a' + x % 26), Id(style)});
        }
        cells.back().Ch = 'Z'; // no repeated tail
        TEncodedLine line;
        EXPECT_EQ(RoundTrip(cells, &line), Drawn(cells));
        EXPECT_EQ(line.Bytes, 79 * c.Bytes + 16) // the last cell is the fill, kept whole
            << c.Style.Fg << '/' << c.Style.Bg;
    }
}

TEST(LineCodec, WideTextCostsThreeBytesACharacter) {
    std::vector<TScreenCell> cells;
    for (int i = 0; i < 40; ++i) {
        cells.push_back(TScreenCell{0x4E00u + static_cast<TCellChar>(i)});
        cells.push_back(TScreenCell{WideTailChar});
    }
    TEncodedLine line;
    EXPECT_EQ(RoundTrip(cells, &line), Drawn(cells));
    EXPECT_EQ(line.Bytes, 2u + 40u * 3u); // the run's tag and count, three bytes a pair
}

TEST(LineCodec, PlainTextCostsAByteACharacter) {
    TEncodedLine line;
    RoundTrip(Text("a line of fifty characters, as a build log prints", 200), &line);
    EXPECT_EQ(line.FillFrom, 49);
    EXPECT_LE(line.Bytes, 49u + 8u);
}

// A printed row encoded from its runs must be byte for byte what encoding its cells
// gives: both forms meet in one store block and read back through one decoder.
TEST(LineCodec, TextRunsEncodeAsTheirCells) {
    const TStyleId pens[] = {0,
                             Id({IndexColor(1), DefaultColor, attrBold}),
                             Id({RgbColor(9, 8, 7), DefaultColor, 0}),
                             Id({IndexColor(200)}),
                             Id({IndexColor(3), IndexColor(4)}),
                             Id({IndexColor(5)}),
                             Id({DefaultColor, IndexColor(6), attrItalic})};
    std::mt19937 random(11);
    TRunStyles fromCells, fromRuns;
    for (int round = 0; round < 5000; ++round) {
        const std::size_t width = 1 + random() % 120;
        // Few letters and styles, so that repeats, equal neighbours and full rows come up.
        std::vector<std::string> texts;
        std::vector<TTextRun> runs;
        std::size_t used = 0;
        const std::size_t wanted = random() % 4 == 0 ? width : random() % (width + 1);
        while (used < wanted) {
            const std::size_t length = std::min<std::size_t>(random() % 12, wanted - used);
            std::string text(length, ' ');
            const char* letters = random() % 3 == 0 ? "a" : " ax~";
            for (char& c : text)
                c = letters[random() % std::strlen(letters)];
            texts.push_back(text);
            runs.push_back({nullptr, static_cast<std::uint32_t>(length),
                            pens[random() % (random() % 2 ? 2 : std::size(pens))],
                            static_cast<std::uint16_t>(length)});
            used += length;
        }
        std::vector<TScreenCell> cells(width);
        std::size_t x = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            runs[r].Text = reinterpret_cast<const unsigned char*>(texts[r].data());
            for (char c : texts[r])
                cells[x++] = {static_cast<unsigned char>(c), runs[r].Style};
        }
        std::vector<unsigned char> a(LineCodec::Bound(width)), b(LineCodec::Bound(width));
        const TEncodedLine p =
            LineCodec::Encode(cells.data(), width, a.data(), Written(), fromCells);
        const TEncodedLine q =
            LineCodec::EncodeRuns(runs.data(), runs.size(), width, b.data(), Written(), fromRuns);
        std::string row;
        for (const std::string& text : texts)
            row += text + '|';
        ASSERT_EQ(std::tie(p.FillCh, p.FillStyle, p.FillFrom, p.Bytes, p.Clusters),
                  std::tie(q.FillCh, q.FillStyle, q.FillFrom, q.Bytes, q.Clusters))
            << '"' << row << "\" width " << width;
        ASSERT_LE(q.Bytes, LineCodec::RunsBound(runs.size(), used));
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + p.Bytes, b.begin()))
            << '"' << row << "\" width " << width;
        ASSERT_EQ(fromCells.Packs, fromRuns.Packs);
    }
}

} // namespace
