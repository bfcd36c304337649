// Any bytes in any pieces decode to the same valid scalar values as the whole input, and to
// what ICU's converter makes of it.
#include "terminal/Utf8Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string_view>
#include <unicode/ustring.h>
#include <vector>

using namespace korvane;

namespace {

// Exactly the promised room per piece, so that the sanitizer catches a write past it.
std::u32string DecodePieces(std::string_view bytes, std::minstd_rand* random) {
    // One decoder serves every piece, so a sequence split across pieces must be carried in its own
    // state. Without a random source the whole input is one piece, and empty input only reaches
    // Flush.
    TUtf8Decoder decoder;
    std::u32string all;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n =
            random ? std::uniform_int_distribution<std::size_t>(1, 40)(*random) : bytes.size();
        const std::string_view piece = bytes.substr(at, n);
        std::vector<char32_t> out(ITextDecoder::MaxOutput(piece.size()));
        all.append(out.data(), decoder.Decode(piece, out.data()));
        at += piece.size();
    }
    // Flush gets room for a single value, for bytes still pending after the last piece; only the
    // count it returns is appended.
    char32_t tail[1];
    all.append(tail, decoder.Flush(tail));
    return all;
}

std::u32string IcuDecode(std::string_view bytes) {
    // UTF-8 never gives more UTF-16 units than it has bytes, so size + 1 is enough. Invalid
    // sequences become U+FFFD through the substitution argument.
    std::vector<UChar> utf16(bytes.size() + 1);
    std::int32_t length16 = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length16,
                         bytes.data(), static_cast<std::int32_t>(bytes.size()), 0xFFFD, nullptr,
                         &status);
    // No input has more code points than bytes, so this buffer is large enough as well.
    std::vector<UChar32> utf32(bytes.size() + 1);
    std::int32_t length32 = 0;
    u_strToUTF32(utf32.data(), static_cast<std::int32_t>(utf32.size()), &length32, utf16.data(),
                 length16, &status);
    // Both calls share one status, so a failure in either, such as an overflow, stops the run.
    if (U_FAILURE(status)) std::abort();
    return {utf32.begin(), utf32.begin() + length32};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u32string whole = DecodePieces(bytes, nullptr);
    // Every value must be a Unicode scalar value: no surrogates, and nothing past U+10FFFF.
    for (char32_t c : whole) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
    }
    // The piece sizes are seeded from the input's size and first byte, so a failing input
    // reproduces the same pieces.
    std::minstd_rand random(static_cast<unsigned>(size) * 2654435761u + (size ? data[0] : 0));
    if (DecodePieces(bytes, &random) != whole) std::abort();
    if (IcuDecode(bytes) != whole) std::abort();
    return 0;
}
