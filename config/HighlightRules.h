// Highlighting rules: a regular expression and the look its matches are drawn with, over
// the text (the text itself stays as the host sent it). Kept as one line of a settings
// file, global in the user settings and per connection in conn.ini.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct THighlightRule {
    std::string Pattern; // a regular expression, UTF-8
    bool Enabled = true;
    bool MatchCase = true;
    std::optional<std::uint32_t> Fg; // 0xRRGGBB; none: the text's own
    std::optional<std::uint32_t> Bg;
    bool Bold = false;
    bool Underline = false;
    friend bool operator==(const THighlightRule&, const THighlightRule&) = default;
};

// Each drawn row is matched against every rule: bounds what a settings file can cost.
inline constexpr std::size_t MaxHighlightRules = 64;
inline constexpr std::size_t MaxHighlightPattern = 1024;

// Rules separated by ';', each "flags,fg,bg,pattern": flags four of '0'/'1' (enabled,
// match case, bold, underline), colours six hex digits or empty, the pattern with '%', ',',
// ';' and control bytes percent-encoded.
std::string FormatHighlightRules(const std::vector<THighlightRule>& rules);
// Entries that do not read so (or beyond the bounds) are left out; the rest are kept.
std::vector<THighlightRule> ParseHighlightRules(std::string_view text);

// Errors, warnings and IPv4 addresses, all off: what a new settings file starts with.
std::vector<THighlightRule> ExampleHighlightRules();

} // namespace korvane
