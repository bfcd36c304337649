/*
 * Converts highlighting rules to and from their one-line settings form and supplies the example
 * set. FormatHighlightRules writes each rule as flags, two colours and a percent-encoded pattern,
 * joined by ';'. ParseHighlightRules splits on ';' and hands each entry to ParseRule, which drops
 * any entry it cannot read. Encode/Decode and FormatColour/ParseColour are the pairs that the two
 * directions share.
 */
#include "config/HighlightRules.h"

#include <charconv>

namespace korvane {

namespace {

// ',' and ';' separate fields and rules and '%' starts an escape, so a raw one would break the
// split; control bytes are encoded so the line stays one line.
bool Escaped(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == ',' || c == ';';
}

std::string Encode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (Escaped(c)) {
            out += '%';
            // For example, ';' (0x3B) becomes "%3B".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> Decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Two characters must follow the '%', so a trailing "%4" makes the whole pattern
        // unreadable.
        if (i + 2 >= text.size()) return std::nullopt;
        const auto [end, error] =
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // The end check requires two hex digits: "%4G" stops after one digit and fails. Either
        // case is accepted, and any byte, even "%00", can result.
        if (error != std::errc{} || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::string FormatColour(const std::optional<std::uint32_t>& colour) {
    if (!colour) return {};
    char text[7];
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i)
        text[i] = hex[(*colour >> (20 - 4 * i)) & 15];
    return std::string(text, 6);
}

// Empty: none; else exactly six hex digits.
bool ParseColour(std::string_view text, std::optional<std::uint32_t>& colour) {
    if (text.empty()) {
        colour.reset();
        return true;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // "12345" and "12345g" are both rejected, so a stored colour is always exactly six digits.
    if (text.size() != 6 || error != std::errc{} || end != text.data() + text.size()) return false;
    colour = value;
    return true;
}

std::optional<THighlightRule> ParseRule(std::string_view entry) {
    std::string_view field[4];
    // Only the first three commas split fields; everything after them, even a raw comma, is the
    // pattern.
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = entry.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        field[i] = entry.substr(0, comma);
        entry.remove_prefix(comma + 1);
    }
    field[3] = entry;
    const std::string_view flags = field[0];
    if (flags.size() != 4 || flags.find_first_not_of("01") != std::string_view::npos)
        return std::nullopt;
    THighlightRule rule;
    rule.Enabled = flags[0] == '1';
    rule.MatchCase = flags[1] == '1';
    rule.Bold = flags[2] == '1';
    rule.Underline = flags[3] == '1';
    if (!ParseColour(field[1], rule.Fg) || !ParseColour(field[2], rule.Bg)) return std::nullopt;
    std::optional<std::string> pattern = Decode(field[3]);
    // An empty or oversized pattern rejects the whole rule, not just the pattern.
    if (!pattern || pattern->empty() || pattern->size() > MaxHighlightPattern) return std::nullopt;
    rule.Pattern = std::move(*pattern);
    return rule;
}

} // namespace

std::string FormatHighlightRules(const std::vector<THighlightRule>& rules) {
    std::string out;
    for (const THighlightRule& r : rules) {
        if (!out.empty()) out += ';';
        out += r.Enabled ? '1' : '0';
        out += r.MatchCase ? '1' : '0';
        out += r.Bold ? '1' : '0';
        out += r.Underline ? '1' : '0';
        // A missing colour leaves its field empty, as in "1010,dc322f,,..." for the errors
        // example.
        out += ',' + FormatColour(r.Fg) + ',' + FormatColour(r.Bg) + ',' + Encode(r.Pattern);
    }
    return out;
}

std::vector<THighlightRule> ParseHighlightRules(std::string_view text) {
    std::vector<THighlightRule> rules;
    // Only kept rules count toward the limit, so unreadable entries do not use up the 64.
    while (!text.empty() && rules.size() < MaxHighlightRules) {
        const std::size_t semi = text.find(';');
        // On the last entry, substr with npos takes the rest; an empty entry between ";;" fails
        // and is dropped.
        if (auto rule = ParseRule(text.substr(0, semi))) rules.push_back(std::move(*rule));
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
    return rules;
}

std::vector<THighlightRule> ExampleHighlightRules() {
    // Fields in declaration order: pattern, disabled, case-insensitive, foreground, no background,
    // then bold; the addresses rule instead matches case and underlines.
    THighlightRule errors{R"(\b(error|failed|fatal)\b)", false, false, 0xdc322f, {}, true, false};
    THighlightRule warnings{R"(\bwarn(ing)?\b)", false, false, 0xb58900, {}, true, false};
    THighlightRule addresses{R"(\b(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}\b)",
                             false,
                             true,
                             0x268bd2,
                             {},
                             false,
                             true};
    return {errors, warnings, addresses};
}

} // namespace korvane
