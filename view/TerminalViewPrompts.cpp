// The view's part of the shell's prompt marks: ticks beside the scroll bar, jumps between
// prompts, and a command's output selected or copied.
#include "view/PromptNavigation.h"
#include "view/SearchMarks.h"
#include "view/TerminalView.h"

#include <QApplication>
#include <QClipboard>

namespace korvane {

// Rebuilds the ticks only when a six-value key of the buffer's state changes, so repeated calls
// with nothing new cost one comparison and no call to PromptRows.
void TTerminalView::UpdatePromptTicks() {
    if (!PromptTicks) return;
    TScreenBuffer& b = *ScreenBuffer;
    const auto& records = b.Prompts.Records(b);
    // The row count is shifted left one bit with the alternate screen in the low bit, so 24 rows
    // on the alternate screen give 49; a missing status gives 0 and a status s gives s+1, so exit
    // status 0 differs from no status.
    const std::array<std::uint64_t, 6> key{
        b.ScrollBack.Serial(),
        static_cast<std::uint64_t>(b.ScrollBackCount()),
        static_cast<std::uint64_t>(b.Rows) << 1 | (b.OnAlternate() ? 1u : 0u),
        records.size(),
        records.empty() ? 0 : records.back().Prompt.Line,
        records.empty() || !records.back().Status ? 0 : 1 + std::uint64_t(*records.back().Status)};
    if (key == PromptTicksKey) return;
    PromptTicksKey = key;
    TPromptRows rows = PromptRows(b);
    // Ticks span every row from the oldest scrollback line, at minus ScrollBackCount, to the
    // screen's last row.
    PromptTicks->SetRows(std::move(rows.Rows), -b.ScrollBackCount(), b.Rows - 1,
                         std::move(rows.Colours));
}

bool TTerminalView::JumpToPrompt(bool down) {
    const std::optional<int> row = PromptRowFrom(*ScreenBuffer, CurrentTopRow(), down);
    if (!row) return false;
    // A prompt at row 0 or below clamps the scroll position to 0.
    SetScrollPosition(std::min(*row, 0));
    return true;
}

// PopupRow decides which command's output the select and copy actions below act on.
bool TTerminalView::PopupOnCommandOutput() {
    return CommandOutputAt(*ScreenBuffer, PopupRow).has_value();
}

bool TTerminalView::SelectCommandOutput() {
    const auto range = CommandOutputAt(*ScreenBuffer, PopupRow);
    if (!range) return false;
    SetSelection(*ScreenBuffer, range->Start, range->End);
    update();
    return true;
}

bool TTerminalView::CopyCommandOutput() {
    const auto range = CommandOutputAt(*ScreenBuffer, PopupRow);
    if (!range) return false;
    QApplication::clipboard()->setText(RangeText(*ScreenBuffer, *range, Clusters()));
    return true;
}

} // namespace korvane
