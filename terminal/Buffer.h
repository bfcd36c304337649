// The screen of one terminal: screen lines, cursor, current attributes, scroll region,
// scrollback and selection. What the host's bytes do to it is decided elsewhere.
#pragma once

#include "terminal/LinkTable.h"
#include "terminal/PromptMarks.h"
#include "terminal/ScreenElements.h"
#include "terminal/ScreenRows.h"
#include "terminal/ScrollBackBuffer.h"
#include "terminal/StyleTable.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace korvane {

class TGraphemePool;

class TScreenBuffer {
public:
    static constexpr int DefaultColumns = 80;
    static constexpr int DefaultRows = 25;
    // Bounds for Resize: a screen needs one cell; the maximum keeps a bad size from a
    // caller from allocating gigabytes (8K display with a tiny font stays below it).
    static constexpr int MinSize = 1;
    static constexpr int MaxSize = 4096;

    TScreenBuffer();
    TScreenBuffer(const TScreenBuffer&) = delete;
    TScreenBuffer& operator=(const TScreenBuffer&) = delete;

    // The normal screen's lines are cut again at a new width (see Rewrap), the cursor
    // staying on its character. A shorter screen then drops blank rows below the cursor
    // first, and pushes rows into the scrollback (the alternate screen: drops them) only as
    // far as keeps the cursor's row on view; a taller one takes back the rows its resizes
    // pushed while they are still the scrollback's newest, else adds blank rows at the
    // bottom. KeepBottomOnShrink off: lines are cut at the new width, the rows below the new
    // height go, and none are taken back.
    // While the alternate screen is shown, the normal one is fitted around its waiting
    // cursor (waitingX, waitingY: kept by the owner, moved with the rows; top left if none).
    // The scrollback's lines are cut again too (KeepBottomOnShrink): the newest
    // ReflowCellsAtOnce cells' worth at once, the rest by ContinueReflow.
    void Resize(int columns, int rows, std::int32_t* waitingX = nullptr,
                std::int32_t* waitingY = nullptr);
    static constexpr std::size_t ReflowCellsAtOnce = std::size_t{1} << 20;
    // Cuts again about `cells` cells more of the scrollback's lines that still wait for it
    // (newest first); the virtual rows of lines older than those move. Returns whether
    // lines still wait.
    bool ContinueReflow(std::size_t cells);
    // The row brought in is made of fill (unwritten cells unless a caller says otherwise).
    void ScrollUp(const TScreenCell& fill = {});
    void ScrollDown(const TScreenCell& fill = {});
    // What printing count rows at the start of the bottom row, each followed by CR LF, does
    // while the region is the whole screen and the bottom row holds only never-written
    // cells: the rows above and the rows that leave the screen go to the scrollback, the
    // rest stay above the blank bottom row. Row k holds the runs [starts[k], starts[k + 1])
    // (see TTextRun), no wider than the screen, whose style ids are live. Rows that never
    // show are stored without cells. wraps: the numbers of the rows that wrapped into the
    // next, ascending.
    void ScrollInRows(const TTextRun* runs, const std::uint32_t* starts, std::size_t count,
                      const std::vector<std::uint32_t>& wraps = {});
    // The alternate screen: a second set of rows of the same size, from which nothing
    // reaches the scrollback. The normal rows wait unchanged.
    void UseAlternate(bool on);
    bool OnAlternate() const { return Alternate; }

    // Virtual row: 0..Rows-1 screen rows, -1..-ScrollBackCount() scrollback (newest first).
    // A scrollback row is a copy read back from the store (see TScrollBackBuffer::GetLine);
    // screen rows are changed through Lines. A screen row a flood left waiting reads blank
    // until FillWaiting.
    const TScreenLine& GetLine(int row) const;
    // Writes the cells of the rows a flood left waiting (see TScreenRows): a reader calls it
    // before it reads the screen; floods leave rows waiting so that rows scrolled off again
    // before anyone reads them never get cells.
    void FillWaiting() {
        Lines.FillWaiting();
        OtherLines.FillWaiting();
    }
    int ScrollBackCount() const { return ScrollBack.Count(); }

    std::int32_t Columns = 0;
    std::int32_t Rows = 0;
    std::int32_t ScrollTop = 1;    // counted from 1
    std::int32_t ScrollBottom = 1; // counted from 1
    std::int32_t CursorX = 0;      // == Columns: a wrap is pending
    std::int32_t CursorY = 0;
    // The style newly written and erased cells receive. Change it through Pen, then call
    // PenChanged; PenStyle interns it on first use.
    TStyle Pen;
    void PenChanged() { PenValid = false; }
    TStyleId PenStyle() {
        if (!PenValid) {
            PenId = Styles.Intern(Pen);
            PenValid = true;
        }
        return PenId;
    }
    // The pen and the id it was interned as, while the table has not swept since.
    void SetPen(const TStyle& pen, TStyleId id) {
        Pen = pen;
        PenId = id;
        PenValid = true;
    }
    std::int32_t DefaultBg = 0;
    std::int32_t DefaultFg = 0;
    // What the style ids of the cells stand for; declared before every holder of cells.
    TStyleTable Styles;
    TLinkTable Links;
    TScreenRows Lines;
    TScrollBackBuffer ScrollBack;
    // The shell's prompts on the normal screen and in the scrollback (OSC 133).
    TPromptMarks Prompts;
    std::int32_t SelStartCol = 0;
    std::int32_t SelStartRow = 0;
    std::int32_t SelEndCol = 0; // exclusive on the end row
    std::int32_t SelEndRow = 0;
    bool KeepBottomOnShrink = false;
    // Counts scrolls and resizes: whatever was known about a row by its number holds
    // only while this stays the same.
    std::uint64_t RowMoves = 0;
    bool Alternate = false;
    TScreenRows OtherLines; // the screen not shown: empty until the alternate is first used
    // DECSCNM: the whole screen drawn with default foreground and background swapped.
    bool ReverseScreen = false;
    // DECTCEM: the host hid the cursor.
    bool CursorVisible = true;

    // The style of a cell of any row (a scrollback row's ids are interned as it is read).
    const TStyle& StyleOf(const TScreenCell& cell) const { return Styles[cell.Style]; }
    // Marks the grapheme cluster codes that both screens and the scrollback hold.
    void MarkClusters(TGraphemePool& pool) const;
    // The URI of the link at a cell of a virtual row; empty for none.
    std::string_view LinkAt(int row, int column) const;

private:
    // Fits one set of rows to the new size, and its cursor with them; main: the normal
    // screen, whose rows go to and come from the scrollback. Returns how far its rows
    // moved down.
    int Fit(TScreenRows& screen, std::int32_t& cursorX, std::int32_t& cursorY, int columns,
            int rows, bool main);
    void MarkStyles(TStyleMarks& marks);
    // Rows that resizes pushed into the scrollback, while they are its newest lines (its
    // Serial is ResizePushedAt).
    std::size_t ResizePushed = 0;
    std::uint64_t ResizePushedAt = 0;
    // The rows a resize holds while it rebuilds the screen: their styles are in use.
    const std::vector<std::unique_ptr<TScreenLine>>* Fitting = nullptr;
    std::vector<std::uint32_t> WrapMarks; // the wrapped rows of a run of waiting rows
    TStyleId PenId = 0;
    bool PenValid = true;
};

} // namespace korvane
