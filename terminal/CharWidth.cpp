#include "terminal/CharWidth.h"

#include <map>
#include <string>
#include <unicode/uchar.h>
#include <vector>

namespace korvane {

namespace {

constexpr std::uint8_t Pack(int narrow, int wide) {
    return static_cast<std::uint8_t>(narrow | (wide << 2));
}

std::uint8_t PackedWidth(UChar32 c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return Pack(0, 0);
    // A soft hyphen is shown where it was sent, as terminals do, though it is a format
    // character.
    if (c == 0xAD) return Pack(1, 1);
    const std::int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR)
        return Pack(0, 0);
    const int jamo = u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE);
    if (jamo == U_HST_VOWEL_JAMO || jamo == U_HST_TRAILING_JAMO) return Pack(0, 0);
    const int eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ||
        u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION))
        return Pack(2, 2);
    if (eastAsian == U_EA_AMBIGUOUS) return Pack(1, 2);
    return Pack(1, 1);
}

struct TBuiltTable {
    std::vector<std::uint16_t> Blocks;
    std::vector<std::uint8_t> Widths;
    detail::TWidthTable View;

    TBuiltTable() {
        constexpr int blockSize = 1 << detail::TWidthTable::BlockBits;
        constexpr int blockCount = 0x110000 / blockSize;
        // Most blocks repeat (unassigned planes, runs of CJK, runs of letters): store each
        // distinct one once.
        std::map<std::string, std::uint16_t> seen;
        Blocks.reserve(blockCount);
        std::string block(blockSize, '\0');
        for (int b = 0; b < blockCount; ++b) {
            for (int i = 0; i < blockSize; ++i)
                block[i] = static_cast<char>(PackedWidth(b * blockSize + i));
            auto [at, added] = seen.try_emplace(block, static_cast<std::uint16_t>(seen.size()));
            if (added) Widths.insert(Widths.end(), block.begin(), block.end());
            Blocks.push_back(at->second);
        }
        View = {Blocks.data(), Widths.data()};
    }
};

} // namespace

const detail::TWidthTable& detail::WidthTable() {
    static const TBuiltTable table;
    return table.View;
}

} // namespace korvane
