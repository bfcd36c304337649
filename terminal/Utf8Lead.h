// UTF-8 both ways. Reading: what a lead byte asks of the three bytes after it, so that a
// whole sequence is checked and assembled from one 4-byte load without a branch on its
// length (the decoder and the flood share it). Writing: one character's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <endian.h>
#include <string>

namespace korvane::utf8 {

struct TLead {
    std::uint32_t ContinuationMask = 0; // over the four bytes read little-endian
    std::uint32_t ContinuationBits = 0;
    std::uint32_t ValueMask = 0;             // 0 for a byte that starts no sequence
    std::uint8_t Length = 0;                 // 0: not a lead byte
    std::uint8_t Shift = 0;                  // drops the bytes past Length from the assembled bits
    std::uint8_t Lower = 0x00, Upper = 0xFF; // the second byte's range
};

constexpr std::array<TLead, 256> MakeLeads() {
    std::array<TLead, 256> leads{};
    for (int b = 0; b < 256; ++b) {
        TLead& lead = leads[b];
        const int length = b < 0x80                 ? 1
                           : b >= 0xC2 && b <= 0xDF ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
        if (length == 0) continue;
        lead.Length = static_cast<std::uint8_t>(length);
        lead.Shift = static_cast<std::uint8_t>(6 * (4 - length));
        lead.ValueMask = length == 1 ? 0x7F : length == 2 ? 0x7FF : length == 3 ? 0xFFFF : 0x1FFFFF;
        for (int i = 1; i < length; ++i) {
            lead.ContinuationMask |= 0xC0u << (8 * i);
            lead.ContinuationBits |= 0x80u << (8 * i);
        }
        // Narrower right after E0, ED, F0 and F4: no overlongs, surrogates or values past
        // U+10FFFF.
        if (length > 1) {
            lead.Lower = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            lead.Upper = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        }
    }
    return leads;
}

inline constexpr std::array<TLead, 256> Leads = MakeLeads();

inline std::uint32_t Load32(const unsigned char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return le32toh(word);
}

// The lead byte's bits and those of the three bytes after it, aligned for TLead::Shift.
inline std::uint32_t AssembleBits(std::uint32_t word) {
    return ((word & 0xFF) << 18) | ((word & 0x3F00) << 4) | ((word & 0x3F0000) >> 10) |
           ((word >> 24) & 0x3F);
}

inline bool SecondInRange(const TLead& lead, std::uint32_t word) {
    const auto second = static_cast<unsigned char>(word >> 8);
    return static_cast<unsigned char>(second - lead.Lower) <= lead.Upper - lead.Lower;
}

// Whether the sequence the lead starts is well formed in `word`; computed without a
// branch so that mixed text costs no mispredicted jumps.
inline bool WellFormed(const TLead& lead, std::uint32_t word) {
    return (lead.Length != 0) & ((word & lead.ContinuationMask) == lead.ContinuationBits) &
           SecondInRange(lead, word);
}

inline char32_t Value(const TLead& lead, std::uint32_t word) {
    return (AssembleBits(word) >> lead.Shift) & lead.ValueMask;
}

// Writes c (up to U+10FFFF) at `at`, which has room for four bytes; returns the end.
inline unsigned char* Put(unsigned char* at, char32_t c) {
    if (c < 0x80) {
        *at++ = static_cast<unsigned char>(c);
        return at;
    }
    if (c < 0x800) {
        *at++ = static_cast<unsigned char>(0xC0 | c >> 6);
    } else if (c < 0x10000) {
        *at++ = static_cast<unsigned char>(0xE0 | c >> 12);
        *at++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    } else {
        *at++ = static_cast<unsigned char>(0xF0 | c >> 18);
        *at++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
        *at++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    }
    *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return at;
}

inline void Append(std::string& out, char32_t c) {
    unsigned char bytes[4];
    out.append(reinterpret_cast<const char*>(bytes),
               static_cast<std::size_t>(Put(bytes, c) - bytes));
}

} // namespace korvane::utf8
