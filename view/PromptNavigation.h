// The shell's prompts as the view uses them: where they are on the virtual rows, the output
// of the command run at a row, and that output as text.
#pragma once

#include "view/TerminalSelection.h"

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace korvane {

class TGraphemePool;
class TScreenBuffer;

// The rows of the prompts that can be shown (not those of the normal screen while the
// alternate one is shown), ascending, each with the colour of its command's exit status.
struct TPromptRows {
    std::vector<int> Rows;
    std::vector<QColor> Colours;
};
TPromptRows PromptRows(TScreenBuffer& b);

// The row of the nearest prompt above (or below) row; none: nullopt.
std::optional<int> PromptRowFrom(TScreenBuffer& b, int row, bool down);

// The output of the command whose prompt is the last at or above row: from where it started
// to where it ended, or to the cursor while it runs (End excluded). None, or an empty
// output: nullopt.
struct TCellRange {
    TCellPos Start, End;
};
std::optional<TCellRange> CommandOutputAt(TScreenBuffer& b, int row);

// The text of a range: a line that wrapped goes on without a break, every other ends with
// LF, trailing blanks removed.
QString RangeText(const TScreenBuffer& b, const TCellRange& range,
                  const TGraphemePool* clusters = nullptr);

} // namespace korvane
