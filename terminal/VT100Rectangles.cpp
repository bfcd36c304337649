// Rectangle functions. The cells move as they are, styles included; a wide character
// cut by an edge is blanked whole so that no half of one is left.
#include "terminal/VT100Rectangles.h"

#include "terminal/WideCells.h"

#include <algorithm>
#include <array>
#include <vector>

namespace korvane {

namespace {

constexpr int MaxFields = 8;

// The fields as written: an empty field keeps its place ("CSI ;5 ..." has 0 then 5).
std::array<int, MaxFields> Fields(const TSequence& s) {
    std::array<int, MaxFields> fields{};
    for (int i = 0, at = 0; i < s.ParamCount && at < MaxFields; ++i, ++at) {
        if (s.EmptyBefore(i)) ++at;
        if (at < MaxFields) fields[static_cast<std::size_t>(at)] = s.Param(i);
    }
    return fields;
}

} // namespace

// Left and right margins, when there are any, bound the columns here.
TVT100Rectangles::TArea TVT100Rectangles::Page() const {
    const TScreenBuffer& b = Screen;
    if (Modes.OriginMode())
        return {b.ScrollTop - 1, Modes.LeftMargin(b.Columns), b.ScrollBottom,
                Modes.RightMargin(b.Columns) + 1};
    return {0, 0, b.Rows, b.Columns};
}

TVT100Rectangles::TArea TVT100Rectangles::AreaOf(const int* fields) const {
    const TArea page = Page();
    const auto edge = [](int field, int origin, int whole) {
        return field == 0 ? whole : origin + field;
    };
    TArea area;
    area.Top = std::max(edge(fields[0], page.Top, page.Top + 1) - 1, page.Top);
    area.Left = std::max(edge(fields[1], page.Left, page.Left + 1) - 1, page.Left);
    area.Bottom = std::min(edge(fields[2], page.Top, page.Bottom), page.Bottom);
    area.Right = std::min(edge(fields[3], page.Left, page.Right), page.Right);
    return area;
}

// DECCRA: top, left, bottom, right, page, then the destination's top, left and page. The
// source is read whole first, so overlapping rectangles copy as if at once.
void TVT100Rectangles::Copy(const TSequence& s) {
    TScreenBuffer& b = Screen;
    const std::array<int, MaxFields> f = Fields(s);
    const TArea from = AreaOf(f.data());
    const int to[4] = {f[5], f[6], 0, 0};
    const TArea dest = AreaOf(to);
    if (from.Empty() || dest.Empty()) return;
    const int rows = std::min(from.Bottom - from.Top, dest.Bottom - dest.Top);
    const int columns = std::min(from.Right - from.Left, dest.Right - dest.Left);
    std::vector<TScreenCell> cells;
    cells.reserve(std::size_t(rows) * std::size_t(columns));
    for (int row = 0; row < rows; ++row) {
        const auto& line = b.Lines[std::size_t(from.Top + row)]->Cells;
        const auto first =
            cells.insert(cells.end(), line.begin() + from.Left, line.begin() + from.Left + columns);
        // The halves of wide characters the edges cut off go.
        if (first->Ch == WideTailChar) first->Ch = ' ';
        const std::size_t after = std::size_t(from.Left + columns);
        if (after < line.size() && line[after].Ch == WideTailChar) cells.back().Ch = ' ';
    }
    Erase.CellsMoved();
    for (int row = 0; row < rows; ++row) {
        TScreenLine& line = *b.Lines[std::size_t(dest.Top + row)];
        ClearWideHalves(line, dest.Left, dest.Left + columns);
        std::copy_n(cells.begin() + std::ptrdiff_t(row) * columns, columns,
                    line.Cells.begin() + dest.Left);
        Erase.Written(dest.Top + row);
    }
}

// DECERA and DECSERA. Like an erase in line, DECERA takes the pen's colours; a selective
// erase keeps each cell's look and blanks only its character.
void TVT100Rectangles::EraseArea(const TSequence& s, bool only) {
    TScreenBuffer& b = Screen;
    const std::array<int, MaxFields> f = Fields(s);
    const TArea area = AreaOf(f.data());
    if (area.Empty()) return;
    Erase.CellsMoved();
    for (int row = area.Top; row < area.Bottom; ++row) {
        if (only) {
            Erase.EraseUnprotected(row, area.Left, area.Right);
            continue;
        }
        TScreenLine& line = *b.Lines[std::size_t(row)];
        ClearWideHalves(line, area.Left, area.Right);
        Erase.BlankCells(line, area.Left, area.Right);
    }
}

// DECFRA: the character, then the rectangle; filled in the pen's style. Only a printable
// character of one cell fills.
void TVT100Rectangles::Fill(const TSequence& s) {
    TScreenBuffer& b = Screen;
    const std::array<int, MaxFields> f = Fields(s);
    const int ch = f[0];
    if (!((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF))) return;
    const TArea area = AreaOf(f.data() + 1);
    if (area.Empty()) return;
    const TScreenCell cell{static_cast<TCellChar>(ch), b.PenStyle()};
    Erase.CellsMoved();
    for (int row = area.Top; row < area.Bottom; ++row) {
        TScreenLine& line = *b.Lines[std::size_t(row)];
        ClearWideHalves(line, area.Left, area.Right);
        FillCells(line.Cells.data() + area.Left, std::size_t(area.Right - area.Left), cell);
        Erase.Written(row);
    }
}

} // namespace korvane
