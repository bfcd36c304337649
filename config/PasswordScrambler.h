// Keeps saved passwords out of plain sight in conn.ini. This is obfuscation
// with a fixed key, not encryption: the file's 0600 mode is what protects it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// The scrambler's key. Fixed forever: changing any of these makes every
// password saved before the change unreadable.
inline constexpr std::uint32_t ScrambleSeed = 0x4B6F7276u;
inline constexpr std::uint32_t GeneratorMultiplier = 1664525u;
inline constexpr std::uint32_t GeneratorIncrement = 1013904223u;
inline constexpr unsigned RepeatFactor = 3;

class TCipher {
public:
    // Base64 text of 4 * ceil(2n / 3) characters for n bytes; "" for "".
    std::string Scramble(std::string_view plain) const;
    // Any text gives some bytes; one that decodes to an odd count gives "".
    std::string Unscramble(std::string_view scrambled) const;
};

} // namespace korvane
