/*
 * Keeps a copy of each row's cells, cursor look and blink phase as last handed out for painting,
 * tied to one TFrameKey. TakeChanged compares the current frame with those copies and refreshes
 * them, so each change is reported once. Painted re-checks the rows a paint actually drew and
 * marks any that differ as unknown, so the next TakeChanged reports them again.
 */
#include "view/ShownRows.h"

#include <algorithm>
#include <cstring>

namespace korvane {

bool TShownRows::Same(const TFrameKey& key, const TCursorLook& cursor, bool blinkOn, int r,
                      bool take) {
    TRow& shown = Rows[std::size_t(r)];
    const TScreenBuffer& b = *key.Buffer;
    const int row = key.TopRow + r;
    // Rows above the oldest scrollback line or below the screen are background only and have no
    // cells to compare.
    const bool blank = row < -b.ScrollBackCount() || row >= b.Rows;
    const TCursorLook here = cursor.Row == row ? cursor : TCursorLook{};
    const std::vector<TScreenCell>* cells = blank ? nullptr : &b.GetLine(row).Cells;
    bool same = shown.Known && shown.Blank == blank && shown.Cursor == here;
    // Cells are plain 64-bit words (see CellBits).
    if (same && cells)
        same = shown.Cells.size() == cells->size() &&
               std::memcmp(shown.Cells.data(), cells->data(),
                           cells->size() * sizeof(TScreenCell)) == 0;
    // The blink phase counts only for rows holding blinking text, so a phase flip repaints just
    // those rows.
    if (same && shown.Blinks) same = shown.BlinkOn == blinkOn;
    if (same || !take) return same;
    shown.Known = true;
    shown.Blank = blank;
    shown.Cursor = here;
    shown.BlinkOn = blinkOn;
    if (cells) {
        shown.Cells.assign(cells->begin(), cells->end());
        shown.Blinks = std::any_of(cells->begin(), cells->end(), [&b](const TScreenCell& cell) {
            return b.StyleOf(cell).Attr & attrBlink;
        });
    } else {
        shown.Cells.clear();
        shown.Blinks = false;
    }
    return false;
}

TShownRows::TChanged TShownRows::TakeChanged(const TFrameKey& key, const TCursorLook& cursor,
                                             bool blinkOn) {
    TChanged changed;
    if (!key.Buffer || key.Rows <= 0) return changed;
    // Highlights forces a whole repaint every time, since a match may span rows.
    changed.Whole = !KeyKnown || !(key == Key) || key.Highlights;
    if (changed.Whole) {
        Key = key;
        KeyKnown = true;
        Rows.assign(std::size_t(key.Rows), {});
    }
    for (int r = 0; r < key.Rows; ++r)
        if (!Same(key, cursor, blinkOn, r, true) && !changed.Whole) changed.Rows.push_back(r);
    return changed;
}

void TShownRows::Painted(const TFrameKey& key, const TCursorLook& cursor, bool blinkOn, int first,
                         int last) {
    // Another frame: the next take covers every row anyway.
    if (!KeyKnown || !(key == Key) || !key.Buffer) return;
    first = std::max(first, 0);
    last = std::min(last, int(Rows.size()) - 1);
    for (int r = first; r <= last; ++r)
        if (!Same(key, cursor, blinkOn, r, false)) Rows[std::size_t(r)].Known = false;
}

} // namespace korvane
