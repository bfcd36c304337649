#include "tools/ScreenDump.h"

#include <array>
#include <utility>

using namespace korvane;

namespace {

constexpr TCellChar MaxByte = 0xFF;

void AppendColor(std::string& out, TColorIndex c) {
    out += c == ColorDefault ? std::string("d") : std::to_string(c);
}

void AppendFlags(std::string& out, std::uint8_t attr) {
    static constexpr std::array<std::pair<std::uint8_t, char>, 6> names{{{attrBold, 'B'},
                                                                         {attrDim, 'D'},
                                                                         {attrUnderline, 'U'},
                                                                         {attrBlink, 'K'},
                                                                         {attrReverse, 'R'},
                                                                         {attrLineDraw, 'L'}}};
    const std::size_t before = out.size();
    for (const auto& [flag, name] : names) {
        if (attr & flag) out += name;
    }
    if (out.size() == before) out += '-';
}

bool Plain(const TScreenCell& c) {
    return c.Fg == ColorDefault && c.Bg == ColorDefault && c.Attr == 0;
}

bool SameLook(const TScreenCell& a, const TScreenCell& b) {
    return a.Fg == b.Fg && a.Bg == b.Bg && a.Attr == b.Attr;
}

void AppendAttrRow(std::string& out, int row, const TScreenLine& line) {
    std::string runs;
    const auto& cells = line.Cells;
    for (std::size_t start = 0; start < cells.size();) {
        std::size_t end = start + 1;
        while (end < cells.size() && SameLook(cells[start], cells[end]))
            ++end;
        if (!Plain(cells[start])) {
            runs += ' ' + std::to_string(start) + '-' + std::to_string(end - 1) + ' ';
            AppendColor(runs, cells[start].Fg);
            runs += '/';
            AppendColor(runs, cells[start].Bg);
            runs += '/';
            AppendFlags(runs, cells[start].Attr);
        }
        start = end;
    }
    if (!runs.empty()) out += std::to_string(row) + ':' + runs + '\n';
}

} // namespace

std::string RowText(const TScreenLine& line) {
    std::string text;
    text.reserve(line.Cells.size());
    for (const TScreenCell& c : line.Cells) {
        text += c.Ch == 0 ? ' ' : c.Ch > MaxByte ? '?' : static_cast<char>(c.Ch);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ScreenText(const TScreenBuffer& buffer, bool withScrollback) {
    std::string out;
    const int first = withScrollback ? -buffer.ScrollBackCount() : 0;
    for (int row = first; row < buffer.Rows; ++row)
        out += RowText(buffer.GetLine(row)) + '\n';
    return out;
}

std::string AttrText(const TScreenBuffer& buffer, bool withScrollback) {
    std::string out;
    const int first = withScrollback ? -buffer.ScrollBackCount() : 0;
    for (int row = first; row < buffer.Rows; ++row)
        AppendAttrRow(out, row, buffer.GetLine(row));
    return out;
}

std::string CursorText(const TScreenBuffer& buffer) {
    return "cursor: x=" + std::to_string(buffer.CursorX) + " y=" + std::to_string(buffer.CursorY) +
           '\n';
}

std::string DumpText(const TScreenBuffer& buffer, bool withScrollback, bool attrs, bool cursor) {
    std::string out = ScreenText(buffer, withScrollback);
    if (attrs) out += "attrs:\n" + AttrText(buffer, withScrollback);
    if (cursor) out += CursorText(buffer);
    return out;
}
