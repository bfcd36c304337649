// Text forms of a screen buffer for termreplay and the golden tests.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/GraphemePool.h"

#include <string>

using namespace korvane;

// The row's characters in UTF-8, a wide character once; unwritten cells as blanks; trailing
// blanks trimmed. Grapheme clusters are looked up in `clusters` ('?' without it).
std::string RowText(const TScreenLine& line, const TGraphemePool* clusters = nullptr);

// One line per row, each ended by '\n'; with scrollback, its lines come first, oldest first.
std::string ScreenText(const TScreenBuffer& buffer, bool withScrollback,
                       const TGraphemePool* clusters = nullptr);

// One line per row that holds cells with colours or attributes: "row: runs", each run
// "first-last fg/bg/flags[@uri]": a colour is d (the default), a palette index 0..255 or
// #rrggbb; flags B bold, D dim, I italic, U underline, K blink, R reverse, H hidden,
// S strike, L line drawing, - none; @ the link's URI (? when it is no longer kept).
// Rows are virtual rows.
std::string AttrText(const TScreenBuffer& buffer, bool withScrollback);

std::string CursorText(const TScreenBuffer& buffer);

// What termreplay prints: the rows, then optionally "attrs:" with AttrText, and the cursor.
std::string DumpText(const TScreenBuffer& buffer, bool withScrollback, bool attrs, bool cursor,
                     const TGraphemePool* clusters = nullptr);
