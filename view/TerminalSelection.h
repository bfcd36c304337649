// The selection rule of the screen buffer's selection fields, the mouse-drag update and
// the two forms of copied text.
#pragma once

#include "view/CellChars.h"

#include <QString>

namespace korvane {

class TScreenBuffer;

struct TCellPos {
    int Col = 0;
    int Row = 0; // virtual row
};

// True when (col, row) lies in the buffer's selection.
bool IsSelected(const TScreenBuffer& buffer, int col, int row);
bool SelectionEmpty(const TScreenBuffer& buffer);
void SetSelection(TScreenBuffer& buffer, TCellPos start, TCellPos end);

// Dragging from anchor to pointer: forwards the pointer cell is excluded, backwards the
// anchor cell is.
void ExtendSelection(TScreenBuffer& buffer, TCellPos anchor, TCellPos pointer);

// Every scrollback line and every screen row.
void SelectAll(TScreenBuffer& buffer);

// A double click: selects the word under (col, row) — letters, digits, marks and
// connector punctuation of any script, a wide character's tail with its head — within
// the row. False, and nothing changed, when the cell holds no word character.
bool SelectWordAt(TScreenBuffer& buffer, TCellPos cell, const TGraphemePool* clusters = nullptr);

// Copy-on-release: selected rows on view, rows ended by CR LF, blanks kept. A wide
// character is copied once, a cluster whole (looked up in clusters; without it, dropped).
QString CopyOnReleaseText(const TScreenBuffer& buffer, int topRow,
                          const TGraphemePool* clusters = nullptr);
// The Copy command: rows on view ended by CR, trailing blanks removed.
QString CopyCommandText(const TScreenBuffer& buffer, int topRow,
                        const TGraphemePool* clusters = nullptr);

// Every scrollback line and screen row as the Copy command forms a row, each ended by LF,
// blank rows at the bottom left out: the scrollback saved as a text file.
QString AllRowsText(const TScreenBuffer& buffer, const TGraphemePool* clusters = nullptr);

// A cell's character as text: never-written cells and wide tails give nothing.
void AppendCellChar(QString& text, unsigned ch, const TGraphemePool* clusters = nullptr);

} // namespace korvane
