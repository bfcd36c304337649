// What each row of the view shows once the paints asked for are done, so that new output
// and the cursor's blink repaint the rows they changed instead of the whole view: an echo
// then costs a row's pixels, not a full frame sent to the display.
#pragma once

#include "terminal/Buffer.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace korvane {

class TShownRows {
public:
    // What the look of every row depends on: when any of it changes, all rows are painted.
    struct TFrameKey {
        const TScreenBuffer* Buffer = nullptr;
        QSize Area;
        int TopRow = 0;
        int Columns = 0;
        int Rows = 0;
        qreal Ratio = 1;
        QSize Cell;
        QString FontName;
        int FontSize = 0;
        std::array<QColor, 8> Palette;
        std::array<QColor, 8> FadePalette;
        std::array<QColor, 8> BrightPalette;
        int DefaultFg = 0;
        int DefaultBg = 0;
        std::uint64_t HostColors = 0; // THostColors::Changes
        bool ReverseScreen = false;
        bool FaintOverBackground = false;
        std::uint32_t HoverLink = 0;
        std::array<int, 4> Selection{}; // start column and row, end column and row
        // Style ids and cluster codes keep their meaning while these stay the same.
        std::uint64_t StyleSweeps = 0;
        std::uint64_t ClusterFrees = 0;
        // Search highlights may reach across rows: every paint covers all of them.
        bool Highlights = false;

        friend bool operator==(const TFrameKey&, const TFrameKey&) = default;
    };
    // The cursor as drawn: on a virtual row, over columns From..To, in a shape; none when
    // Row is out of the screen.
    struct TCursorLook {
        int Row = -1;
        int From = 0;
        int To = 0;
        int Shape = 0;

        friend bool operator==(const TCursorLook&, const TCursorLook&) = default;
    };
    struct TChanged {
        bool Whole = false;    // the frame changed: the whole area, margins included
        std::vector<int> Rows; // else these rows on view (0 at the top), ascending
    };

    // The rows whose look differs from what was taken last; they count as shown from now
    // on, since a paint of them is asked for.
    TChanged TakeChanged(const TFrameKey& key, const TCursorLook& cursor, bool blinkOn);
    // A paint drew rows first..last as they are now, maybe not as taken (output that a
    // timer holds back, a grab into another image): those are taken again next time.
    void Painted(const TFrameKey& key, const TCursorLook& cursor, bool blinkOn, int first,
                 int last);

private:
    struct TRow {
        bool Known = false;
        bool Blank = false; // beyond the scrollback's start: background only
        std::vector<TScreenCell> Cells;
        TCursorLook Cursor;  // Row -1 when the cursor is elsewhere
        bool Blinks = false; // holds blinking text, drawn in the phase BlinkOn
        bool BlinkOn = false;
    };
    // Whether row r on view looks as shown; with take, it is taken as shown when not.
    bool Same(const TFrameKey& key, const TCursorLook& cursor, bool blinkOn, int r, bool take);

    TFrameKey Key;
    bool KeyKnown = false;
    std::vector<TRow> Rows;
};

} // namespace korvane
