/*
 * Turns a screen buffer into plain text for printing and comparing. RowText builds one row from
 * its cells through AppendCell. ScreenText and AttrText walk the same virtual rows, starting at
 * minus the scrollback count when scrollback is wanted. AttrText builds its row lines through
 * AppendAttrRow, AppendColor and AppendFlags. DumpText joins the rows, the optional "attrs:"
 * section and the optional cursor line in that order.
 */
#include "tools/ScreenDump.h"

#include "terminal/Utf8Lead.h"

#include <array>
#include <utility>

using namespace korvane;

namespace {

// Each cell adds at most one character or cluster. A wide character's tail cell adds nothing, so
// the character appears once. A cluster code that cannot be looked up, including when no pool is
// given, becomes '?'.
void AppendCell(std::string& out, TCellChar ch, const TGraphemePool* clusters) {
    if (ch == 0) {
        out += ' ';
    } else if (ch == WideTailChar) {
        // drawn by the cell before
    } else if (!IsClusterCode(ch)) {
        utf8::Append(out, ch);
    } else if (const std::u32string_view cluster = clusters ? clusters->Lookup(ch) : U"";
               !cluster.empty()) {
        for (char32_t c : cluster)
            utf8::Append(out, c);
    } else {
        out += '?';
    }
}

void AppendColor(std::string& out, TColor c) {
    static constexpr char hex[] = "0123456789abcdef";
    if (IsRgbColor(c)) {
        out += '#';
        // Prints six hex digits, one per 4-bit step from bit 20 down to bit 0. A value of 0x12ab34
        // gives "#12ab34".
        for (int shift = 20; shift >= 0; shift -= 4)
            out += hex[ColorValue(c) >> shift & 0xf];
    } else if (IsIndexColor(c)) {
        out += std::to_string(ColorValue(c));
    } else {
        out += 'd';
    }
}

void AppendFlags(std::string& out, TAttr attr) {
    static constexpr std::array<std::pair<TAttr, char>, 10> names{{{attrBold, 'B'},
                                                                   {attrDim, 'D'},
                                                                   {attrItalic, 'I'},
                                                                   {attrUnderline, 'U'},
                                                                   {attrBlink, 'K'},
                                                                   {attrReverse, 'R'},
                                                                   {attrHidden, 'H'},
                                                                   {attrStrike, 'S'},
                                                                   {attrLineDraw, 'L'},
                                                                   {attrProtected, 'P'}}};
    // Remembers where this field starts, so an attribute with none of the table's flags is written
    // as '-' rather than as nothing.
    const std::size_t before = out.size();
    for (const auto& [flag, name] : names) {
        if (attr & flag) out += name;
    }
    if (out.size() == before) out += '-';
}

void AppendAttrRow(std::string& out, int row, const TScreenBuffer& buffer) {
    std::string runs;
    const auto& cells = buffer.GetLine(row).Cells;
    // Groups neighbouring cells that share the same style into one run by comparing style values.
    // Cells 0 to 2 bold with default colours, followed by plain cells, give " 0-2 d/d/B" and
    // nothing more.
    for (std::size_t start = 0; start < cells.size();) {
        std::size_t end = start + 1;
        while (end < cells.size() && cells[start].Style == cells[end].Style)
            ++end;
        const TStyle& style = buffer.StyleOf(cells[start]);
        // Runs in the default style are skipped, so a row with only plain cells adds no line at
        // all.
        if (!(style == TStyle{})) {
            runs += ' ' + std::to_string(start) + '-' + std::to_string(end - 1) + ' ';
            AppendColor(runs, style.Fg);
            runs += '/';
            AppendColor(runs, style.Bg);
            runs += '/';
            AppendFlags(runs, style.Attr);
            if (style.Link != 0) {
                const std::string_view uri = buffer.Links.Uri(style.Link);
                runs += '@';
                runs += uri.empty() ? std::string_view("?") : uri;
            }
        }
        start = end;
    }
    if (!runs.empty()) out += std::to_string(row) + ':' + runs + '\n';
}

} // namespace

std::string RowText(const TScreenLine& line, const TGraphemePool* clusters) {
    std::string text;
    text.reserve(line.Cells.size());
    for (const TScreenCell& c : line.Cells)
        AppendCell(text, c.Ch, clusters);
    // When every character is a blank, find_last_not_of returns npos, and npos + 1 wraps to 0. The
    // whole row is then erased and comes out as an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ScreenText(const TScreenBuffer& buffer, bool withScrollback,
                       const TGraphemePool* clusters) {
    std::string out;
    const int first = withScrollback ? -buffer.ScrollBackCount() : 0;
    for (int row = first; row < buffer.Rows; ++row)
        out += RowText(buffer.GetLine(row), clusters) + '\n';
    return out;
}

std::string AttrText(const TScreenBuffer& buffer, bool withScrollback) {
    std::string out;
    const int first = withScrollback ? -buffer.ScrollBackCount() : 0;
    for (int row = first; row < buffer.Rows; ++row)
        AppendAttrRow(out, row, buffer);
    return out;
}

std::string CursorText(const TScreenBuffer& buffer) {
    return "cursor: x=" + std::to_string(buffer.CursorX) + " y=" + std::to_string(buffer.CursorY) +
           '\n';
}

std::string DumpText(const TScreenBuffer& buffer, bool withScrollback, bool attrs, bool cursor,
                     const TGraphemePool* clusters) {
    std::string out = ScreenText(buffer, withScrollback, clusters);
    if (attrs) out += "attrs:\n" + AttrText(buffer, withScrollback);
    if (cursor) out += CursorText(buffer);
    return out;
}
