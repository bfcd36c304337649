// Finding a text in the scrollback and the screen, read as one run of cells from the
// oldest scrollback line to the last screen row, rows joined without a separator.
#pragma once

#include "terminal/view/TerminalSelection.h"

#include <optional>
#include <string>

namespace korvane {

class TScreenBuffer;

struct TSearchMatch {
    TCellPos First; // first cell of the match
    TCellPos Last;  // last cell of the match
};

// Forwards from the selection end, backwards from the selection start (itself examined
// first); with an empty selection from the first or the last cell. With matchCase
// characters compare exactly, else by Unicode simple case folding (Σ, σ and ς alike);
// never-written cells match nothing.
std::optional<TSearchMatch> FindText(const TScreenBuffer& buffer, const std::u32string& text,
                                     bool down, bool matchCase = true);

} // namespace korvane
