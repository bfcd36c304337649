// The VT100 dialect's meaning of each token: changes of a TScreenBuffer, the scrollback
// kept on erase, the prompt flag and the transcript of printed text.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TVT100Dispatch final : public ITerminalDispatch {
public:
    explicit TVT100Dispatch(TScreenBuffer& screen) : Screen(screen) {}

    void Print(std::string_view run) override;
    void Execute(unsigned char control) override;
    void EscDispatch(const TSequence& sequence) override;
    void CsiDispatch(const TSequence& sequence) override;
    // Titles and device strings change nothing on this terminal.
    void OscString(std::string_view) override {}
    void DcsString(std::string_view) override {}

    // A new connection: modes and the erase bookkeeping start afresh.
    void ResetModes();

    // When set, printed text and line controls are appended (the capture log's form).
    std::string* Transcript = nullptr;
    // Set by the owner at a prompt; cleared by a line or cursor change.
    bool AtPrompt = false;
    // Cursor keys and F1..F4 are sent with ESC O instead of ESC [.
    bool CursorKeysApp = false;

private:
    // Functions (VT100Dispatch.cpp)
    void LineFeed();
    void CarriageReturn();
    void Backspace();
    void Tab();
    void ReverseIndex();
    void CursorPosition(const TSequence& s);
    void SetScrollRegion(const TSequence& s);
    void SetMode(const TSequence& s, bool on);
    void Note(std::string_view text) {
        if (Transcript) Transcript->append(text);
    }

    // Erasing (VT100Erase.cpp)
    void EraseInDisplay(const TSequence& s);
    void EraseInLine(const TSequence& s);
    void BlankCells(TScreenLine& line, int from, int to);
    void SaveRow(int row, int from, int to);
    void SaveWholeRow(int row);
    void SaveWholeRows(int from, int to);
    void BlankWholeRow(int row);
    void BlankRowPart(int row, int from, int to);
    void SyncFills();
    TScreenCell& KnownFill(int row) { return Fills[static_cast<std::size_t>(row)]; }
    TScreenCell Blank() const { return {' ', Screen.CurFg, Screen.CurBg, Screen.CurAttr}; }
    void MarkWritten(int row) {
        HighestRow = std::max(HighestRow, row);
        if (static_cast<std::size_t>(row) < Fills.size())
            Fills[static_cast<std::size_t>(row)] = Unknown;
    }

    // Rendition (VT100Rendition.cpp)
    void SelectGraphicRendition(const TSequence& s);
    int ExtendedColor(const TSequence& s, int i, bool foreground);

    TScreenBuffer& Screen; // not owned
    // The lowest row printed into since the last full erase: rows below it hold nothing
    // that an erase in display needs to save.
    std::int32_t HighestRow = 0;
    // Per row, the cell an erase filled it with while nothing was written into it since;
    // Unknown otherwise. Valid while Screen.RowMoves equals FillsMoves. An erase stores
    // and blanks such a row without reading its cells, so that erasing again and again
    // costs what was written in between, not the screen's size.
    static constexpr TScreenCell Unknown{0, 0, 0, 0, 1}; // Spare is 0 in every real cell
    std::vector<TScreenCell> Fills;
    std::uint64_t FillsMoves = 0;
};

} // namespace korvane
