// A style in the four bytes the scrollback's lines store it in, when it fits: the style
// table keeps this form beside each id, and the line codec writes it.
#pragma once

#include "terminal/ScreenElements.h"

#include <cstdint>

namespace korvane::LineCodec {

// A style in four bytes (0 for the default style), or Unpacked when it needs more.
inline constexpr std::uint32_t Unpacked = 0x80000000u;
std::uint32_t Pack(const TStyle& style);
TStyle Unpack(std::uint32_t packed);

} // namespace korvane::LineCodec
