// Highlighting rules applied where rows are drawn: the looks of the cells their matches
// cover change, the cells do not, so copy, find and the capture log see the host's text.
// A row's matches are kept by its characters, so that a flood's rows that did not change
// are not matched again frame after frame.
#pragma once

#include "config/HighlightRules.h"
#include "terminal/TextSearch.h"

#include <QRgb>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace korvane {

class TGraphemePool;
struct TCellLook;
struct TScreenLine;

class TRowHighlighter {
public:
    // Rows whose matches are kept; beyond, the kept ones are let go at once.
    static constexpr std::size_t MaxKeptRows = 4096;

    // Enabled rules only; a rule that does not compile is left out (see Errors).
    void SetRules(const std::vector<THighlightRule>& rules);
    bool Empty() const { return Rules.empty(); }
    // Per rule given, "" or why its pattern does not compile.
    const std::vector<QString>& Errors() const { return Problems; }

    // Changes the looks of the row's cells that matches cover, later rules over earlier
    // ones; a cell for which skip(column) holds keeps its look (selected, under the cursor).
    template <class TSkip>
    void Apply(const TScreenLine& line, const TGraphemePool* clusters, TCellLook* looks,
               int columns, const TSkip& skip);

    // For the benchmark: how often a row was matched, and found kept.
    std::uint64_t Matched = 0, Reused = 0;

private:
    struct TSpan {
        std::int32_t From, To; // cells, both included
        std::uint32_t Rule;
    };
    struct TRule {
        std::unique_ptr<TSearchPattern> Pattern;
        THighlightRule Look;
    };
    const std::vector<TSpan>& SpansOf(const TScreenLine& line, const TGraphemePool* clusters);
    void LookOf(const TRule& rule, TCellLook& look) const;
    std::vector<THighlightRule> Given;
    std::vector<TRule> Rules;
    std::vector<QString> Problems;
    std::unordered_map<std::uint64_t, std::vector<TSpan>> Kept;
    TLineBatch Batch;
};

template <class TSkip>
void TRowHighlighter::Apply(const TScreenLine& line, const TGraphemePool* clusters,
                            TCellLook* looks, int columns, const TSkip& skip) {
    if (Rules.empty()) return;
    for (const TSpan& span : SpansOf(line, clusters))
        for (int col = span.From; col <= span.To && col < columns; ++col)
            if (!skip(col)) LookOf(Rules[span.Rule], looks[col]);
}

} // namespace korvane
