#include "terminal/CharWidth.h"

#include "terminal/GraphemePool.h"

#include <map>
#include <string>
#include <unicode/uchar.h>
#include <unicode/uversion.h>
#include <vector>

namespace korvane {

namespace {

constexpr std::uint8_t Pack(int narrow, int wide) {
    return static_cast<std::uint8_t>(narrow | (wide << 2));
}

// The Unicode version of the C library's wcwidth, which is what the host's readline, vim
// and less count with: characters of later versions are unknown to them.
constexpr int HostUnicodeMajor() {
#if defined(__GLIBC__) && defined(__GLIBC_MINOR__)
    constexpr int minor = __GLIBC__ == 2 ? __GLIBC_MINOR__ : 99;
    return minor >= 41   ? 16
           : minor >= 38 ? 15
           : minor >= 35 ? 14
           : minor >= 32 ? 13
           : minor >= 30 ? 12
           : minor >= 28 ? 11
                         : 10;
#else
    return 99;
#endif
}

// glibc's width rules over ICU's data. Code points it does not know (unassigned, newer, or
// not printable such as the line and paragraph separators) get -1 there; they take one
// cell here, as line editors count them.
std::uint8_t PackedWidth(UChar32 c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return Pack(0, 0);
    UVersionInfo age;
    u_charAge(c, age);
    if (u_charType(c) == U_UNASSIGNED || age[0] > HostUnicodeMajor()) return Pack(1, 1);
    // A soft hyphen is shown where it was sent, and so are the prepended concatenation marks
    // (number signs that sit before digits), though they are format characters.
    if (c == 0xAD || u_hasBinaryProperty(c, UCHAR_PREPENDED_CONCATENATION_MARK)) return Pack(1, 1);
    const std::int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR ||
        u_getIntPropertyValue(c, UCHAR_BIDI_CLASS) == U_DIR_NON_SPACING_MARK)
        return Pack(0, 0);
    // The conjoining medial and final jamo, the filler included, join the leading one.
    if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return Pack(0, 0);
    // Circled numbers on black squares and the hexagram symbols, ambiguous or neutral in
    // the data, are wide there.
    if ((c >= 0x3248 && c <= 0x324F) || (c >= 0x4DC0 && c <= 0x4DFF)) return Pack(2, 2);
    const int eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH) return Pack(2, 2);
    if (eastAsian == U_EA_AMBIGUOUS) return Pack(1, 2);
    return Pack(1, 1);
}

// Grapheme_Cluster_Break Extend, ZWJ, SpacingMark, V and T, and the variation selectors.
bool Extends(UChar32 c) {
    if (c < 0x300) return false; // nothing below the combining diacritics extends
    if (c == 0xFE0E || c == 0xFE0F) return true;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK:
    case U_GCB_V:
    case U_GCB_T:
        return true;
    default:
        return false;
    }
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
            for (int i = 0; i < blockSize; ++i) {
                const int c = b * blockSize + i;
                std::uint8_t packed = PackedWidth(c);
                const bool extends = Extends(c);
                if (packed != 0 && (extends || IsRegionalIndicator(static_cast<char32_t>(c))))
                    packed |= detail::JoinsBit;
                if (extends) packed |= detail::ExtendsBit;
                if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC))
                    packed |= detail::PictographicBit;
                block[i] = static_cast<char>(packed);
            }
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
