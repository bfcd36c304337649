// The VT100 dialect's meaning of each token: a switch over controls and sequences that
// moves the cursor itself and hands the rest to parts with their own state: the modes,
// rendition, erasing, line editing, the flood of lines, rectangles and the replies
// (VT100Modes.h, VT100Rendition.h, VT100Erase.h, VT100LineEdit.h, VT100LineFlood.h,
// VT100Rectangles.h, VT100Reports.h).
// Printing is its own file. The xterm type adds the VT220/xterm functions on top of the
// same VT100 behaviour.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/GraphemePool.h"
#include "terminal/TerminalType.h"
#include "terminal/TextDecoder.h"
#include "terminal/VT100Erase.h"
#include "terminal/VT100LineEdit.h"
#include "terminal/VT100LineFlood.h"
#include "terminal/VT100Modes.h"
#include "terminal/VT100Rectangles.h"
#include "terminal/VT100Rendition.h"
#include "terminal/VT100Reports.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

class TRowFill; // VT100Print.cpp

class TVT100Dispatch final : public ITerminalDispatch {
public:
    explicit TVT100Dispatch(TScreenBuffer& screen) : Screen(screen) {}

    void Print(std::string_view run) override;
    void EndText() override {
        if (TextPending) FinishText();
    }
    // Lines of printable text and SGR each ended by CR LF, taken together while the flood
    // is open (FloodOpen); a flood of text so costs its bytes, not a screen update per line.
    // The tokenizer hands the lines' pieces to the flood between these two calls.
    TVT100LineFlood* OpenLines() {
        if (!FloodOpen()) return nullptr;
        Flood.Start(Text && Utf8, AmbiguousWide);
        return &Flood;
    }
    TLinesRead CloseLines(std::size_t used, std::size_t n) {
        const TLinesRead read = Flood.Finish(used, n);
        if (read.Used != 0) PromptMarked = false;
        return read;
    }
    void Execute(unsigned char control) override;
    void EscDispatch(const TSequence& sequence) override;
    // SGR straight away: colour output is mostly SGR, and the other functions' dispatch is
    // costly to enter.
    void CsiDispatch(const TSequence& sequence) override {
        if (sequence.Final == 'm' && sequence.IntermediateCount == 0 && sequence.PrivateMarker == 0)
            return Rendition.Select(sequence);
        OtherCsi(sequence);
    }
    // Titles and links (xterm type); device strings change nothing.
    void OscString(std::string_view payload) override;
    // DECRQSS (xterm type); other device strings change nothing.
    void DcsString(std::string_view payload) override { Reports.SettingRequest(payload); }

    // A new connection: modes and the erase bookkeeping start afresh.
    void ResetModes();
    // The screen takes the new size; the normal screen's saved cursor moves with its rows
    // while the alternate screen is shown.
    void ResizeScreen(int columns, int rows);
    void SetType(TTerminalType type) {
        Type = type;
        Rendition.SetType(type);
        Erase.SetType(type);
        Reports.SetType(type);
    }
    TTerminalType GetType() const { return Type; }

    // When set, printed text and line controls are appended (the capture log's form).
    void SetTranscript(std::string* transcript) { Transcript = transcript; }
    // Where answers to the host's queries, clipboard text (OSC 52, xterm type) and the bell
    // go; none: queries go unanswered and the rest is dropped. The host can never read the
    // clipboard.
    void SetEvents(ITerminalEvents* events) {
        Events = events;
        Reports.SetEvents(events);
    }
    // DECCOLM may switch the screen between 80 and 132 columns where the user allows it.
    void SetAllowColumnSwitch(bool allow) { Mode.SetAllowColumnSwitch(allow); }
    void ReleaseHostColumns() { Mode.ReleaseHostColumns(); }
    // Set by the owner at a prompt; cleared by a line or cursor change.
    void MarkPrompt() {
        PromptMarked = true;
        if (Events) Events->PromptSeen();
    }
    bool AtPrompt() const { return PromptMarked; }
    // The modes the widget reads (cursor and keypad keys, mouse, paste, cursor style, the
    // width the host chose).
    const TVT100Modes& Modes() const { return Mode; }
    const std::string& Title() const { return Reports.Title(); }
    // The palette and default colours as the host left them over the owner's.
    THostColors& Colors() { return Reports.Colors(); }
    const THostColors& Colors() const { return Reports.Colors(); }
    unsigned TitleChanges() const { return Reports.TitleChanges(); }
    // The last OSC 7 URL as received, and how many reports came.
    const std::string& HostDirectoryReport() const { return DirectoryReport; }
    unsigned HostDirectoryReports() const { return DirectoryReports; }
    // The size of a cell in pixels, for the host's size queries; the owner knows it.
    void SetCellPixels(int width, int height) { Reports.SetCellPixels(width, height); }

    // Text (VT100Print.cpp). Set by the owner: without a decoder every byte is a cell of its
    // value; utf8: the decoder decodes UTF-8, so common sequences may skip it. Without a
    // pool, marks that would join a cell are dropped.
    void SetText(ITextDecoder* text, bool utf8) {
        Text = text;
        Utf8 = utf8;
    }
    void SetClusters(TGraphemePool* clusters) { Clusters = clusters; }
    // East Asian Ambiguous characters take two cells.
    void SetAmbiguousWide(bool wide) { AmbiguousWide = wide; }
    // Ends a character left unfinished by the text so far as U+FFFD (at the end of the
    // connection, or before a control).
    void FinishText();

private:
    // Functions (VT100Dispatch.cpp)
    void OtherCsi(const TSequence& s);
    void LineFeed();
    void CarriageReturn();
    void Backspace();
    void Tab();
    void BackTab();
    void ReverseIndex();
    void CursorPosition(const TSequence& s);
    void CursorTo(int row, int column);
    void CursorUp(int n);
    void CursorDown(int n);
    void SetScrollRegion(const TSequence& s);
    void CursorForward(int n);
    void CursorBack(int n);
    void SetSideMargins(const TSequence& s);
    bool ColumnEdit(const TSequence& s);
    void BackIndex();
    void ForwardIndex();
    void SetMode(const TSequence& s, bool on);
    void SetCursorStyle(int ps);
    void SetPrivateMode(int mode, bool on);
    void SwitchScreen(int mode, bool on);
    void KeyboardRequest(const TSequence& s);
    void SaveCursor();
    void RestoreCursor();
    void SoftReset();
    void FullReset();
    void AlignmentTest();
    void ClearScreen();
    void SetTabStop(bool on);
    void ClearTabStops();
    void EnsureTabStops();
    bool XtermCsi(const TSequence& s, int count);
    // DECSCA, the rectangle functions and the selective erases (xterm type).
    bool ProtectionCsi(const TSequence& s);
    void SetProtection(bool on);

    // The old dialect's ways at the right margin (BS, HT and CUF to the wrap-pending column,
    // HT wrapping) hold for the VT100 type, where hosts and tests rely on them; the xterm
    // type moves as a VT100 does and stops at the last column.
    bool StopsAtLastColumn() const { return Type == TTerminalType::Xterm256Color; }
    void Note(std::string_view text) {
        if (Transcript) Transcript->append(text);
    }

    // Printing with a character set, insert mode or autowrap off (VT100Dispatch.cpp)
    void PrintSlow(std::string_view run);
    // The pen, with the line-drawing attribute a character set adds.
    TStyleId PenWith(TAttr drawing) {
        if (drawing == 0) return Screen.PenStyle();
        TStyle style = Screen.Pen;
        style.Attr |= drawing;
        return Screen.Styles.Intern(style);
    }

    // The flood's one gate: the modes (FloodLines) and the state under which taking lines
    // whole could differ from printing them one by one. Closed while the cursor is off the
    // start of the bottom row, a character or a wrap at a margin is pending, or the
    // transcript writes (it takes the usual way); on the alternate screen (no scrollback),
    // in a scroll region, and while a scroll brings in the pen's background.
    bool FloodOpen() {
        const TScreenBuffer& b = Screen;
        return Mode.FloodLines() && b.CursorX == 0 && b.CursorY == b.Rows - 1 && !TextPending &&
               WrapX < 0 && !Transcript && !b.OnAlternate() && b.ScrollTop == 1 &&
               b.ScrollBottom == b.Rows && Erase.NewRowFill() == TScreenCell{};
    }

    // The cursor's row moved away under it (IL, DL, SU, SD): so did any prompt on it.
    void RowMovedAway() { PromptMarked = false; }

    // Printing (VT100Print.cpp)
    void RepeatLast(int n); // REP
    void PrintBytes(const unsigned char* p, std::size_t n);
    void PrintSpecial(const unsigned char* p, std::size_t n);
    void PrintDecoded(const unsigned char* p, std::size_t n);
    std::size_t PlaceCodes(const char32_t* codes, std::size_t count);
    std::size_t PlaceUtf8(const unsigned char* p, std::size_t n);
    bool JoinInRow(TRowFill& row, char32_t c);
    void NoteCodes(const char32_t* codes, std::size_t count);
    void PrintCode(char32_t c);
    // noted: the code point for the transcript, written after any wrap; 0 for none.
    void PutCell(TCellChar c, int width, char32_t noted);
    void Join(char32_t c, int advance);
    bool JoinsCluster(TCellChar was, char32_t c) const;
    TScreenCell* CellBeforeCursor();
    // A wrap pending at the right margin taken: with autowrap the character goes on the
    // next row, without it writes over the last cell.
    void ResolvePendingWrap() {
        if (Screen.CursorX < Screen.Columns) {
            if (WrapX >= 0) ResolveMarginWrap();
            return;
        }
        if (Mode.AutoWrap())
            WrapLine();
        else
            Screen.CursorX = Screen.Columns - 1;
    }
    void WrapLine();
    // Side margins: the column the cursor's row keeps to on either side: the margin for a
    // cursor inside it, else the screen's edge.
    int LeftEdge() const {
        const int left = Mode.LeftMargin(Screen.Columns);
        return Screen.CursorX >= left ? left : 0;
    }
    int RightEdge() const {
        const int right = Mode.RightMargin(Screen.Columns);
        return Screen.CursorX <= right ? right : Screen.Columns - 1;
    }
    // After a character of width cells printed at the cursor, whose row ends at edge.
    void Advance(int width, int edge);
    // A wrap pending at a right margin short of the last column: the cursor stays on the
    // margin, and this notes where; any move away ends it.
    bool MarginWrapPending() const { return WrapX == Screen.CursorX && WrapY == Screen.CursorY; }
    void ResolveMarginWrap();
    // Where the cells the cursor's row may still take end: past the right edge, or at the
    // cursor while a wrap is pending at a margin.
    int RoomEnd() const { return MarginWrapPending() ? Screen.CursorX : RightEdge() + 1; }
    int WrapX = -1, WrapY = -1;
    bool TextPending = false; // the decoder holds part of a character
    bool MayJoin = false;     // the last character may join the next: ZWJ, a regional indicator
    // The cluster last given cells of blank after it, and where that left the cursor: what
    // joins next belongs to it. Code 0: none.
    struct TPadded {
        TCellChar Code = 0;
        int Row = 0, Head = 0, End = 0;
    } Padded;

    // Control strings (VT100Dispatch.cpp)
    void ClipboardWrite(std::string_view request);
    // OSC 8: the pen's link.
    void SetLink(std::string_view payload);

    TScreenBuffer& Screen;             // not owned
    std::string* Transcript = nullptr; // the terminal's, while it keeps one
    ITerminalEvents* Events = nullptr;
    bool PromptMarked = false;   // by the owner; lines and cursor moves clear it
    std::string DirectoryReport; // OSC 7 as received
    unsigned DirectoryReports = 0;
    ITextDecoder* Text = nullptr;      // not owned; none: a byte is a cell
    bool Utf8 = false;                 // Text decodes UTF-8
    TGraphemePool* Clusters = nullptr; // not owned
    bool AmbiguousWide = false;
    TTerminalType Type = TTerminalType::VT100;
    // The parts; each sees only the screen and the parts it is given.
    TVT100Modes Mode;
    TVT100Rendition Rendition{Screen};
    TVT100Erase Erase{Screen};
    TVT100LineFlood Flood{Screen, Rendition, Erase};
    TVT100LineEdit Edit{Screen, Erase, Mode};
    TVT100Reports Reports{Screen, Mode, Rendition};
    TVT100Rectangles Rectangles{Screen, Mode, Erase};
    // What DECSC keeps; the main and the alternate screen each have their own.
    struct TSavedCursor {
        std::int32_t X = 0, Y = 0;
        TStyle Pen; // a restore without a save gives the default style
        TCharsets Charsets;
        bool OriginMode = false;
    };
    std::array<TSavedCursor, 2> Saved;
    TSavedCursor& SavedCursor() { return Saved[Screen.OnAlternate() ? 1 : 0]; }
    // Empty: the fixed stops every 8 columns that this dialect always had.
    std::vector<bool> TabStops;
};

} // namespace korvane
