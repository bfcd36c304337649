// The text decoders: a table of "bytes in -> code points out" where every row is also fed
// split at every pair of points; random input must agree with ICU's converter, which
// follows the same maximal-subpart practice.
#include "terminal/Utf8Decoder.h"

#include "terminal/Latin1Decoder.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unicode/ustring.h>
#include <vector>

using namespace korvane;

namespace {

constexpr char32_t R = ReplacementChar;

// "61 C3 A9" -> the bytes.
std::string Hex(const char* text) {
    // Each whitespace-separated token is read as hex, and the loop stops when extraction fails at
    // the end of the text. Each value is narrowed to one byte, so "61 C3 A9" gives the three bytes
    // 0x61, 0xC3 and 0xA9.
    std::istringstream in(text);
    std::string bytes;
    for (unsigned b; in >> std::hex >> b;)
        bytes += static_cast<char>(b);
    return bytes;
}

// Exactly the room the interface promises, so that the sanitizer build catches a write
// past it.
std::u32string Decode(ITextDecoder& decoder, std::string_view bytes) {
    std::vector<char32_t> out(ITextDecoder::MaxOutput(bytes.size()));
    const std::size_t n = decoder.Decode(bytes, out.data());
    // The decoder returns how many code points it wrote, and that count must never go past the
    // room it was promised.
    EXPECT_LE(n, out.size());
    // Only the n code points that were written are kept; the rest of the buffer is ignored.
    return {out.data(), n};
}

std::u32string Finish(ITextDecoder& decoder) {
    // Flush gets room for a single code point, because a pending sequence is expected to end as at
    // most one replacement mark.
    char32_t tail[1];
    return {tail, decoder.Flush(tail)};
}

// One connection: the pieces in turn, then the end of the stream.
std::u32string DecodePieces(const std::vector<std::string_view>& pieces) {
    // A fresh decoder is made for each call, so no state carries over from one split to the next.
    // Within a call the pieces share the decoder, so a sequence left open at the end of a piece
    // continues into the next one.
    TUtf8Decoder decoder;
    std::u32string all;
    for (std::string_view piece : pieces)
        all += Decode(decoder, piece);
    // Finish is appended so that a sequence cut off by the end of the stream still yields its
    // replacement.
    return all + Finish(decoder);
}

// Code points are shown as hex text, so a failed comparison prints readable values.
std::string Show(const std::u32string& s) {
    std::ostringstream out;
    for (char32_t c : s)
        out << std::hex << std::uppercase << static_cast<unsigned>(c) << ' ';
    return out.str();
}

// Shows the input bytes as hex in failure messages, so a failing random case can be copied into
// the table.
std::string ShowBytes(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char b : bytes)
        out << std::hex << std::uppercase << static_cast<unsigned>(b) << ' ';
    return out.str();
}

struct TCase {
    const char* Name;
    std::string Bytes;
    std::u32string Expected;
};

// Each row is one maximal-subpart case. An invalid prefix that could still have started a valid
// sequence becomes one R, and any other bad byte becomes its own R. In Unicode's example, F1 80
// 80, then E1 80, then C2 each become a single R, while the stray 80 and BF each become one R.
const std::vector<TCase> Cases = {
    {"ASCII and C0 controls", Hex("00 41 1B 7F"), {0, 0x41, 0x1B, 0x7F}},
    {"first and last of each length",
     Hex("C2 80 DF BF E0 A0 80 EF BF BF F0 90 80 80 F4 8F BF BF"),
     {0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
    {"either side of the surrogates", Hex("ED 9F BF EE 80 80"), {0xD7FF, 0xE000}},
    {"C1 controls arrive as text", Hex("C2 85 C2 9B 5B"), {0x85, 0x9B, 0x5B}},
    {"text of every length", Hex("48 C3 A9 E4 B8 AD F0 9F 98 80"), {0x48, 0xE9, 0x4E2D, 0x1F600}},
    {"Unicode's own example",
     Hex("61 F1 80 80 E1 80 C2 62 80 63 80 BF 64"),
     {0x61, R, R, R, 0x62, R, 0x63, R, R, 0x64}},
    {"overlong two bytes", Hex("C0 AF C1 BF"), {R, R, R, R}},
    {"overlong three bytes", Hex("E0 80 AF E0 9F BF"), {R, R, R, R, R, R}},
    {"overlong four bytes", Hex("F0 80 80 AF F0 8F BF BF"), {R, R, R, R, R, R, R, R}},
    {"surrogates", Hex("ED A0 80 ED BF BF"), {R, R, R, R, R, R}},
    {"past U+10FFFF", Hex("F4 90 80 80 F5 80 80 80"), {R, R, R, R, R, R, R, R}},
    {"bytes never in UTF-8", Hex("F8 88 80 80 80 FE FF"), {R, R, R, R, R, R, R}},
    {"stray continuation bytes", Hex("80 BF 41"), {R, R, 0x41}},
    {"cut short by ASCII", Hex("E2 82 41 F0 9F 98 41 C3 41"), {R, 0x41, R, 0x41, R, 0x41}},
    {"cut short by another lead", Hex("C3 C3 A9 E2 82 E2 82 AC"), {R, 0xE9, R, 0x20AC}},
    {"an escape sequence breaks a character", Hex("E4 1B 5B 6D"), {R, 0x1B, 0x5B, 0x6D}},
    {"cut at the end of the stream", Hex("41 F0 9F 98"), {0x41, R}},
    {"lone lead at the end of the stream", Hex("E0"), {R}},
};

TEST(Utf8Decoder, TableWholeAndSplitAtEveryPairOfPoints) {
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::string_view bytes = c.Bytes;
        EXPECT_EQ(Show(DecodePieces({bytes})), Show(c.Expected));
        // i and j both run from 0 to the full size, so empty pieces occur at the start, in the
        // middle and at the end. An 18-byte row is split (19 × 20) / 2 = 190 ways.
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            for (std::size_t j = i; j <= bytes.size(); ++j) {
                // This is an ASSERT, so the first failing split ends the test, and SCOPED_TRACE
                // names the row it failed in.
                ASSERT_EQ(Show(DecodePieces(
                              {bytes.substr(0, i), bytes.substr(i, j - i), bytes.substr(j)})),
                          Show(c.Expected))
                    << "split at " << i << " and " << j;
            }
        }
        // With one byte per piece, every multi-byte sequence has to be carried across calls.
        std::vector<std::string_view> single;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            single.push_back(bytes.substr(i, 1));
        EXPECT_EQ(Show(DecodePieces(single)), Show(c.Expected)) << "byte by byte";
    }
}

// The ASCII fast path goes sixteen bytes at a time: a run of every length must end in the
// right place whatever follows it, also after a sequence left open by the previous chunk.
TEST(Utf8Decoder, AsciiRunsOfEveryLengthBeforeOtherBytes) {
    const std::pair<std::string, std::u32string> after[] = {
        {Hex("C3 A9 41"), {0xE9, 0x41}},
        {Hex("FF"), {R}},
        {Hex("E4 B8 41"), {R, 0x41}},
        {Hex("E4 B8"), {R}}, // cut by the end of the stream
    };
    for (const auto& [tail, tailExpected] : after) {
        // Lengths 0 through 70 cover runs shorter than sixteen, exact multiples of it (16, 32, 48,
        // 64) and every remainder in between.
        for (int length = 0; length <= 70; ++length) {
            SCOPED_TRACE(length);
            std::string ascii;
            for (int i = 0; i < length; ++i)
                ascii += static_cast<char>(' ' + i % 95);
            const std::u32string text(ascii.begin(), ascii.end());
            EXPECT_EQ(Show(DecodePieces({ascii + tail})), Show(text + tailExpected));
            // The lone E2 in the first piece leaves a sequence open. The first byte of the run
            // then ends it as one U+FFFD, or the tail's own first byte does when the run is empty.
            EXPECT_EQ(Show(DecodePieces({Hex("E2"), ascii + tail})),
                      Show(U"\uFFFD" + text + tailExpected));
        }
    }
}

// Bytes drawn mostly from the ones where UTF-8's rules change, so that random strings hit
// every branch: boundaries of the continuation ranges and of the lead bytes.
std::string RandomBytes(std::mt19937& random) {
    static const unsigned char interesting[] = {
        0x00, 0x1B, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
        0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // The length can be 0, so empty input is also checked against ICU.
    std::string bytes(std::uniform_int_distribution<int>(0, 48)(random), '\0');
    for (char& b : bytes) {
        // About one byte in three is fully random, and the rest come from the boundary table.
        b = static_cast<char>(random() % 3 == 0 ? random() % 256
                                                : interesting[random() % std::size(interesting)]);
    }
    return bytes;
}

std::u32string IcuDecode(const std::string& bytes) {
    // Each input byte yields at most one UTF-16 unit: a four-byte sequence gives two units and
    // each bad subpart gives one. The extra slot leaves room for the terminator.
    std::vector<UChar> utf16(bytes.size() + 1);
    int32_t length16 = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length16, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
    // There are never more UTF-32 code points than UTF-16 units, so the same bound is enough here.
    std::vector<UChar32> utf32(bytes.size() + 1);
    int32_t length32 = 0;
    u_strToUTF32(utf32.data(), static_cast<int32_t>(utf32.size()), &length32, utf16.data(),
                 length16, &status);
    // An ICU call does nothing once status holds a failure, so this one check covers both
    // conversions.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return {utf32.begin(), utf32.begin() + length32};
}

TEST(Utf8Decoder, AgreesWithIcuOnRandomInputInRandomPieces) {
    // The fixed seed makes every run draw the same strings. A failure prints its bytes so it can
    // be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = RandomBytes(random);
        const std::string_view view = bytes;
        std::vector<std::string_view> pieces;
        // Pieces are 1 to 5 bytes long, and the last may be shorter because substr stops at the
        // end of the view.
        for (std::size_t at = 0; at < view.size();) {
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 5)(random);
            pieces.push_back(view.substr(at, n));
            at += n;
        }
        const std::string expected = Show(IcuDecode(bytes));
        ASSERT_EQ(Show(DecodePieces({view})), expected) << "bytes " << ShowBytes(bytes);
        ASSERT_EQ(Show(DecodePieces(pieces)), expected) << "bytes " << ShowBytes(bytes);
    }
}

TEST(Utf8Decoder, FlushAndResetEndThePendingSequence) {
    TUtf8Decoder decoder;
    EXPECT_EQ(Finish(decoder), U"") << "nothing pending";

    EXPECT_EQ(Decode(decoder, Hex("E2 82")), U"");
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(Finish(decoder), U"\uFFFD");
    EXPECT_FALSE(decoder.Pending());
    // Once the lead has been flushed, AC has nothing to continue, so it decodes as a stray
    // continuation byte.
    EXPECT_EQ(Decode(decoder, Hex("AC")), U"\uFFFD") << "the flushed lead is gone";

    EXPECT_EQ(Decode(decoder, Hex("E2 82")), U"");
    // Reset discards the open E2 82 without any output, unlike Finish, which emitted U+FFFD above.
    decoder.Reset();
    EXPECT_EQ(Decode(decoder, Hex("AC 41")), U"\uFFFDA") << "a reset drops the lead unseen";
    EXPECT_EQ(Finish(decoder), U"");
}

// Both decoders fill the same slot; only UTF-8 turns C1 bytes into text.
TEST(TextDecoder, Latin1PassesEveryByteThroughAndKeepsC1Controls) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    TLatin1Decoder latin1;
    TUtf8Decoder utf8;
    ITextDecoder* decoders[] = {&latin1, &utf8};

    // The first decoder is driven only through the ITextDecoder interface, and every byte from 0
    // to 255 must come out as the code point of the same value.
    const std::u32string out = Decode(*decoders[0], all);
    ASSERT_EQ(out.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(out[b], static_cast<char32_t>(b));
    EXPECT_EQ(Finish(*decoders[0]), U"");
    EXPECT_TRUE(decoders[0]->C1Controls());
    // The two flags differ through the same interface: only the UTF-8 decoder answers false.
    EXPECT_FALSE(decoders[1]->C1Controls());
}

} // namespace
