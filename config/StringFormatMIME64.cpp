/*
 * Converts bytes to and from Base64 text. Encode packs each group of three bytes into a 24-bit
 * number and writes it as four six-bit characters of the alphabet, padding a short last group with
 * "=". Decode does the reverse through a 256-entry table built at compile time: it shifts in six
 * bits per character and emits a byte whenever eight bits have gathered.
 */
#include "config/StringFormatMIME64.h"

#include <array>

namespace korvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kNotInAlphabet = -1;

// Every byte value maps to -1 except the 64 alphabet characters, which map to their index, so
// Decode needs one lookup per character.
constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = kNotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecodeTable = MakeDecodeTable();

} // namespace

std::string TStringFormat_MIME64::Encode(const std::uint8_t* bytes, std::size_t count) const {
    std::string out;
    // Four characters per started group of three: for example, 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((count + 2) / 3 * 4);
    for (std::size_t i = 0; i < count; i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < count) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < count) group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        // A last group of one byte ends in "==", and one of two bytes ends in a single "=".
        out += i + 1 < count ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string TStringFormat_MIME64::Encode(std::string_view bytes) const {
    return Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string TStringFormat_MIME64::Decode(std::string_view text) const {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : text) {
        if (c == '=') break;
        std::int8_t v = kDecodeTable[static_cast<unsigned char>(c)];
        if (v == kNotInAlphabet) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        bitCount += 6;
        // At most seven bits are left over after each byte, so a character always completes at
        // most one byte.
        if (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    return out;
}

} // namespace korvane
