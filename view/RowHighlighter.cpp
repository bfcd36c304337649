/*
 * Keeps compiled highlight patterns and a cache from a row's character key to its match spans.
 * SetRules rebuilds both; Apply asks SpansOf for a row's spans, found under CharsKey or matched
 * rule by rule and stored, and LookOf changes each covered cell's look.
 */
#include "view/RowHighlighter.h"

#include "terminal/ScreenElements.h"
#include "view/TerminalPainter.h"

namespace korvane {

namespace {

// The row's characters (its styles do not change what matches), mixed 64 bits wide.
std::uint64_t CharsKey(const TScreenLine& line) {
    // Only the characters and the row's length enter the key, so a row whose styles alone change
    // finds its spans again; rows with equal characters share one entry.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ line.Cells.size();
    for (const TScreenCell& cell : line.Cells) {
        h ^= cell.Ch;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

} // namespace

void TRowHighlighter::SetRules(const std::vector<THighlightRule>& rules) {
    // Problems gets one entry per given rule, so a non-empty Problems means these same rules were
    // already set.
    if (rules == Given && !Problems.empty()) return; // the rows' matches still hold
    Given = rules;
    Rules.clear();
    Problems.clear();
    Kept.clear();
    for (const THighlightRule& rule : rules) {
        // An entry for every given rule, disabled ones too, so Errors lines up with the given list
        // while Rules, and each span's Rule index, count only enabled rules that compiled.
        Problems.emplace_back();
        if (!rule.Enabled) continue;
        try {
            auto pattern =
                std::make_unique<TSearchPattern>(TSearchQuery{rule.Pattern, true, rule.MatchCase});
            Rules.push_back({std::move(pattern), rule});
        } catch (const TSearchError& error) {
            Problems.back() = QString::fromUtf8(error.what());
        }
    }
}

const std::vector<TRowHighlighter::TSpan>& TRowHighlighter::SpansOf(const TScreenLine& line,
                                                                    const TGraphemePool* clusters) {
    const std::uint64_t key = CharsKey(line);
    if (const auto kept = Kept.find(key); kept != Kept.end()) {
        ++Reused;
        return kept->second;
    }
    ++Matched;
    // When full, the whole cache goes at once; the returned reference to a map value stays valid
    // across later insertions until the next clear.
    if (Kept.size() >= MaxKeptRows) Kept.clear();
    std::vector<TSpan>& spans = Kept[key];
    Batch.Clear();
    const std::vector<const TScreenLine*> rows{&line};
    bool built = false;
    for (std::uint32_t r = 0; r < Rules.size(); ++r) {
        const TSearchPattern& pattern = *Rules[r].Pattern;
        if (!TLineMatcher::MayMatch(pattern, line)) continue;
        // The row's text is built once, only when some rule may match, and shared by every later
        // rule.
        if (!built) {
            TLineMatcher::BuildText(clusters, rows, 0, 1, Batch);
            built = true;
        }
        TLineMatcher::MatchText(pattern, Batch, 0, false, [&](const TTextMatch& m) {
            // A wide character's tail goes with its head.
            int to = m.Last.Col;
            // Example: a match ending at column 4 with a wide tail at column 5 gets To 5.
            if (to + 1 < static_cast<int>(line.Cells.size()) &&
                line.Cells[static_cast<std::size_t>(to) + 1].Ch == WideTailChar)
                ++to;
            spans.push_back({m.First.Col, to, r});
            return true;
        });
    }
    return spans;
}

void TRowHighlighter::LookOf(const TRule& rule, TCellLook& look) const {
    const THighlightRule& r = rule.Look;
    // Colours are packed 0xRRGGBB: 0x336699 gives qRgb(0x33, 0x66, 0x99). Bold and underline are
    // only added, so an earlier rule's stay.
    if (r.Fg) look.Fg = qRgb((*r.Fg >> 16) & 255, (*r.Fg >> 8) & 255, *r.Fg & 255);
    if (r.Bg) look.Bg = qRgb((*r.Bg >> 16) & 255, (*r.Bg >> 8) & 255, *r.Bg & 255);
    look.Bold = look.Bold || r.Bold;
    look.Underline = look.Underline || r.Underline;
}

} // namespace korvane
