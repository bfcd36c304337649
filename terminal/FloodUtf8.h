// The UTF-8 a flood of lines takes as it came, without cells: well-formed characters of
// one or two cells (letters, symbols, CJK, emoji), but none that may join the one before
// (a regional indicator, a skin tone). Controls and marks end it; they go the usual way.
#pragma once

#include "terminal/CharWidth.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

namespace utf8 {
struct TLead;
}

class TFloodUtf8 {
public:
    explicit TFloodUtf8(bool ambiguousWide)
        : Widths(detail::WidthTable()), Shift(ambiguousWide ? 2 : 0) {}
    void SetAmbiguousWide(bool wide) { Shift = wide ? 2 : 0; }

    // Length of the text at p (up to limit bytes) taken, up to room cells, which it adds
    // to cells.
    std::size_t Take(const unsigned char* p, std::size_t limit, std::size_t room,
                     std::size_t& cells) const;

private:
    struct TBlock;
    // The bytes of one character in word: how many, or 0 when it is not taken.
    std::size_t Step(std::uint32_t word, std::size_t room, std::size_t& used) const;
    // The cells of the character in word, 0 for one the flood does not take.
    std::size_t Width(const utf8::TLead& lead, std::uint32_t word, bool formed) const;
    // Sixteen bytes at a time where the processor allows: the whole characters at p, and
    // whether every character above ASCII that starts at a bit of others is taken.
    static TBlock Classify(const unsigned char* p);
    // Adds to cells what the characters' widths change from the block's guess.
    bool Checked(const unsigned char* p, unsigned others, std::size_t& cells) const;

    const detail::TWidthTable& Widths;
    int Shift;
};

} // namespace korvane
