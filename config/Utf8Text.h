// UTF-8 checks for text kept as bytes. Credentials are UTF-8; older files may hold them
// in Latin-1, which is read as such when the bytes are not valid UTF-8.
#pragma once

#include "terminal/Utf8Lead.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane {

// Length of the valid UTF-8 sequence at the start of s (shortest form, no surrogates,
// at most U+10FFFF), or 0 when it is not one. The terminal's lead table holds the rules.
inline std::size_t Utf8SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    // Padded with zeros, which no continuation byte is: a sequence cut short fails.
    unsigned char bytes[4] = {};
    std::memcpy(bytes, s.data(), std::min<std::size_t>(s.size(), sizeof bytes));
    const utf8::TLead& lead = utf8::Leads[bytes[0]];
    if (!utf8::WellFormed(lead, utf8::Load32(bytes)) || s.size() < lead.Length) return 0;
    return lead.Length;
}

inline bool IsUtf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = Utf8SequenceLength(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

inline std::string Latin1ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Text as it is when valid UTF-8, else read as Latin-1.
inline std::string Utf8OrLatin1(std::string_view s) {
    return IsUtf8(s) ? std::string(s) : Latin1ToUtf8(s);
}

} // namespace korvane
