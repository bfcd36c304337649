// Finding a text or a pattern in the scrollback and the screen from the current selection:
// forwards from its end, backwards from its start (itself examined first); with an empty
// selection from the first or the last cell.
#pragma once

#include "terminal/BufferSearch.h"
#include "view/TerminalSelection.h"

#include <optional>
#include <string>

namespace korvane {

struct TSearchMatch {
    TCellPos First; // first cell of the match
    TCellPos Last;  // last cell of the match, a wide character's tail included
};

std::optional<TSearchMatch> FindText(const TScreenBuffer& buffer, const TSearchPattern& pattern,
                                     const TGraphemePool* clusters, bool down);

// A plain text: with matchCase characters compare exactly, else by Unicode case folding
// (Σ, σ and ς alike); never-written cells match nothing.
std::optional<TSearchMatch> FindText(const TScreenBuffer& buffer, const std::u32string& text,
                                     bool down, bool matchCase = true,
                                     const TGraphemePool* clusters = nullptr);

// A match as the selection shows it: its last cell a wide character's tail where it ends
// in one.
TSearchMatch ShownMatch(const TScreenBuffer& buffer, const TTextMatch& match);

} // namespace korvane
