// Base64 (RFC 4648 standard alphabet) for the scrambled passwords of conn.ini.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class TStringFormat_MIME64 {
public:
    // Padded with "=" to a multiple of four characters, no line breaks.
    std::string Encode(const std::uint8_t* bytes, std::size_t count) const;
    std::string Encode(std::string_view bytes) const;

    // Lenient: missing padding is accepted, characters outside the alphabet are
    // skipped, the first "=" ends the data, and the bits of an incomplete last
    // character group that do not make a whole byte are dropped.
    std::string Decode(std::string_view text) const;
};

} // namespace korvane
