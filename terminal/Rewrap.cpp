#include "terminal/Rewrap.h"

#include <algorithm>

namespace korvane {

namespace {

bool IsBlankCell(const TScreenCell& cell) {
    return cell.Style == 0 && (cell.Ch == 0 || cell.Ch == ' ');
}

bool WideAt(const std::vector<TScreenCell>& cells, std::size_t i) {
    return i + 1 < cells.size() && cells[i + 1].Ch == WideTailChar;
}

} // namespace

std::vector<std::unique_ptr<TScreenLine>> Rewrap(std::vector<std::unique_ptr<TScreenLine>>& rows,
                                                 int columns, TRowPlace& cursor) {
    const auto width = static_cast<std::size_t>(std::max(columns, 1));
    constexpr std::size_t nowhere = static_cast<std::size_t>(-1);
    std::vector<std::unique_ptr<TScreenLine>> out;
    out.reserve(rows.size());
    TRowPlace moved;
    std::vector<TScreenCell> text; // the cells of one line, its rows joined
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        while (last + 1 < rows.size() && rows[last]->Wrapped)
            ++last;
        text.clear();
        std::size_t cursorAt = nowhere;
        for (std::size_t r = first; r <= last; ++r) {
            const std::vector<TScreenCell>& cells = rows[r]->Cells;
            std::size_t take = cells.size();
            // The blank a wide character left behind when it went on to the next row.
            if (r < last && take != 0 && cells[take - 1].Ch == 0 && WideAt(rows[r + 1]->Cells, 0))
                --take;
            if (r == cursor.Row)
                cursorAt = text.size() + static_cast<std::size_t>(std::max(cursor.Column, 0));
            text.insert(text.end(), cells.begin(),
                        cells.begin() + static_cast<std::ptrdiff_t>(take));
        }
        std::size_t length = text.size();
        while (length != 0 && IsBlankCell(text[length - 1]))
            --length;
        // The cursor's line keeps what it wrote up to the cursor: a prompt's closing blank
        // is what prompt patterns look for.
        if (cursorAt != nowhere) length = std::max(length, std::min(cursorAt, text.size()));

        bool placed = false;
        std::size_t lastStart = 0;
        for (std::size_t at = 0;;) {
            auto line = std::make_unique<TScreenLine>(static_cast<int>(width));
            std::size_t take = std::min(width, length - at);
            std::size_t next = at + take;
            if (take == width && next < length && text[next].Ch == WideTailChar) {
                if (take > 1) { // the wide character goes on to the next row whole
                    --take;
                    --next;
                    line->Cells[take] = TScreenCell{0, text[next].Style};
                } else {
                    ++next; // one column: its first cell alone, as printing leaves it
                }
            }
            std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), take, line->Cells.begin());
            if (cursorAt != nowhere && cursorAt >= at && cursorAt < next) {
                moved = {out.size(), static_cast<int>(std::min(cursorAt - at, width - 1))};
                placed = true;
            }
            lastStart = at;
            at = next;
            line->Wrapped = at < length;
            out.push_back(std::move(line));
            if (at >= length) break;
        }
        if (cursorAt != nowhere && !placed) {
            const std::size_t column = cursorAt - lastStart;
            if (cursorAt == length && column >= width) {
                // Right after a full last row: where the next character would go.
                out.back()->Wrapped = true;
                out.push_back(std::make_unique<TScreenLine>(static_cast<int>(width)));
                moved = {out.size() - 1, 0};
            } else {
                moved = {out.size() - 1, static_cast<int>(std::min(column, width - 1))};
            }
        }
        first = last + 1;
    }
    cursor = moved;
    return out;
}

} // namespace korvane
