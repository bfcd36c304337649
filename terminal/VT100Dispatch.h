// The VT100 dialect's meaning of each token: changes of a TScreenBuffer, the scrollback
// kept on erase, the prompt flag and the transcript of printed text.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/GraphemePool.h"
#include "terminal/TextDecoder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class TVT100Dispatch final : public ITerminalDispatch {
public:
    explicit TVT100Dispatch(TScreenBuffer& screen) : Screen(screen) {}

    void Print(std::string_view run) override;
    void EndText() override {
        if (TextPending) FinishText();
    }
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

    // Text (VT100Print.cpp). Set by the owner: without a decoder every byte is a cell of its
    // value; without a pool, marks that would join a cell are dropped.
    ITextDecoder* Text = nullptr;
    bool Utf8 = false; // Text decodes UTF-8: common sequences may skip it
    TGraphemePool* Clusters = nullptr;
    // East Asian Ambiguous characters take two cells.
    bool AmbiguousWide = false;
    // Ends a character left unfinished by the text so far as U+FFFD (at the end of the
    // connection, or before a control).
    void FinishText();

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

    // Printing (VT100Print.cpp)
    void PrintBytes(const unsigned char* p, std::size_t n);
    void PrintDecoded(const unsigned char* p, std::size_t n);
    std::size_t PlaceCodes(const char32_t* codes, std::size_t count);
    std::size_t PlaceUtf8(const unsigned char* p, std::size_t n);
    void NoteCodes(const char32_t* codes, std::size_t count);
    void PrintCode(char32_t c);
    // noted: the code point for the transcript, written after any wrap; 0 for none.
    void PutCell(TCellChar c, int width, char32_t noted);
    void Join(char32_t c);
    TScreenCell* CellBeforeCursor();
    void WrapLine();
    bool TextPending = false; // the decoder holds part of a character
    bool MayJoin = false;     // the last character may join the next: ZWJ, a regional indicator

    // Rendition (VT100Rendition.cpp)
    void SelectGraphicRendition(const TSequence& s);
    int ExtendedColor(const TSequence& s, int i, bool foreground);

    TScreenBuffer& Screen; // not owned
    // The lowest row printed into since the last full erase: rows below it hold nothing
    // that an erase in display needs to save.
    std::int32_t HighestRow = 0;
};

} // namespace korvane
