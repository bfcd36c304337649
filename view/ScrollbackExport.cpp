/*
 * Renders the whole buffer as ANSI text or an HTML page. Both walk virtual rows from the oldest
 * scrollback line (-ScrollBackCount) to LastUsedRow, drop each row's trailing blank cells with
 * UsedColumns, and turn cells into code points with EachCode, which maps the line-drawing set and
 * replaces controls. AnsiText writes an SGR only when the drawn style changes; HtmlText opens a
 * span only when the painted look changes.
 */
#include "view/ScrollbackExport.h"

#include "terminal/Buffer.h"
#include "view/CellChars.h"
#include "view/TerminalPainter.h"

#include <cstdio>

namespace korvane {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The characters of the DEC line-drawing set (0x5F..0x7E) as Unicode has them.
constexpr char32_t LineDrawChars[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

// Controls never reach the file: a saved page shown with cat must not act on the terminal.
char32_t Printable(char32_t c) {
    // C0 and C1 controls (tab and DEL included), lone surrogates and values beyond Unicode become
    // U+FFFD.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return Replacement;
    return c;
}

void PutUtf8(std::string& out, char32_t c) {
    // Plain UTF-8 encoding; example U+00E9 gives 0xC3 0xA9. Callers pass only Printable results,
    // table entries or a space, so no surrogate or out-of-range value reaches it.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Calls put with each code point the cell shows: a never-written cell is a space, the
// tail of a wide character nothing.
template <typename TPut>
void EachCode(const TScreenCell& cell, const TStyle& style, const TGraphemePool* clusters,
              TPut&& put) {
    // A never-written cell still takes a column, so the characters after it stay aligned.
    if (cell.Ch == 0) return put(U' ');
    // Example: 0x71 in the line-drawing set picks entry 0x71 - 0x5F = 18.
    if ((style.Attr & attrLineDraw) && cell.Ch >= 0x5F && cell.Ch <= 0x7E)
        return put(LineDrawChars[cell.Ch - 0x5F]);
    for (const char32_t c : CellCodes(cell.Ch, clusters))
        put(Printable(c));
}

// Blank cells at a row's end that show nothing of their style are left out.
int UsedColumns(const TScreenBuffer& b, const std::vector<TScreenCell>& cells) {
    // Example: "ab" followed by default blanks gives 2; a blank with a coloured background,
    // reverse, underline or strike would show, so it stops the trim.
    int used = std::min<int>(b.Columns, int(cells.size()));
    while (used > 0) {
        const TScreenCell& cell = cells[used - 1];
        const TStyle& style = b.StyleOf(cell);
        const bool blank = cell.Ch == 0 || cell.Ch == U' ';
        if (!blank || style.Bg != DefaultColor ||
            (style.Attr & (attrReverse | attrUnderline | attrStrike)))
            break;
        --used;
    }
    return used;
}

// The rows from the oldest scrollback line to the screen's last, without the empty rows
// at the end.
int LastUsedRow(const TScreenBuffer& b) {
    int last = b.Rows - 1;
    // When every row is empty this leaves -ScrollBackCount() - 1, and the exporters write no rows.
    while (last >= -b.ScrollBackCount() && UsedColumns(b, b.GetLine(last).Cells) == 0)
        --last;
    return last;
}

void PutColor(std::string& out, TColor c, int base, int brightBase, int extended) {
    // Example: foreground index 3 gives ;33, background index 9 gives ;101, index 200 gives
    // ;38;5;200 or ;48;5;200, RGB gives ;38;2;r;g;b. A default colour writes nothing and so stays
    // default after the reset.
    if (IsRgbColor(c)) {
        const std::uint32_t v = ColorValue(c);
        out += ';' + std::to_string(extended) + ";2;" + std::to_string(v >> 16) + ';' +
               std::to_string((v >> 8) & 0xff) + ';' + std::to_string(v & 0xff);
    } else if (IsIndexColor(c)) {
        const int index = int(ColorValue(c));
        if (index < 8)
            out += ';' + std::to_string(base + index);
        else if (index < 16)
            out += ';' + std::to_string(brightBase + index - 8);
        else
            out += ';' + std::to_string(extended) + ";5;" + std::to_string(index);
    }
}

std::string Sgr(const TStyle& style) {
    // Each SGR starts with 0, a full reset, so nothing of the previous style lingers; bold with
    // foreground index 1 gives ESC[0;1;31m.
    std::string out = "\x1b[0";
    static constexpr std::pair<TAttr, const char*> attrs[] = {
        {attrBold, ";1"},  {attrDim, ";2"},     {attrItalic, ";3"}, {attrUnderline, ";4"},
        {attrBlink, ";5"}, {attrReverse, ";7"}, {attrHidden, ";8"}, {attrStrike, ";9"}};
    for (const auto& [attr, code] : attrs)
        if (style.Attr & attr) out += code;
    PutColor(out, style.Fg, 30, 90, 38);
    PutColor(out, style.Bg, 40, 100, 48);
    return out + 'm';
}

// What an SGR carries: the link and the line-drawing set are not colours.
TStyle Drawn(TStyle style) {
    // Without this, a change of link or line-drawing set alone would write another SGR.
    style.Link = 0;
    style.Attr &= TAttr(~attrLineDraw);
    return style;
}

std::string Hex(QRgb c) {
    char text[8];
    // Seven characters plus the terminator, such as #ff8000.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return text;
}

void PutEscaped(std::string& out, char32_t c) {
    switch (c) {
    case U'<':
        out += "&lt;";
        break;
    case U'>':
        out += "&gt;";
        break;
    case U'&':
        out += "&amp;";
        break;
    case U'"':
        out += "&quot;";
        break;
    default:
        PutUtf8(out, c);
    }
}

std::string SpanStyle(const TCellLook& look) {
    std::string css = "color:" + Hex(look.Fg) + ";background:" + Hex(look.Bg);
    if (look.Bold) css += ";font-weight:bold";
    if (look.Italic) css += ";font-style:italic";
    if (look.Underline || look.Strike)
        css += std::string(";text-decoration:") + (look.Underline ? "underline" : "") +
               (look.Underline && look.Strike ? " " : "") + (look.Strike ? "line-through" : "");
    return css;
}

} // namespace

std::string AnsiText(const TScreenBuffer& b, const TGraphemePool* clusters) {
    std::string out;
    const int last = LastUsedRow(b);
    for (int row = -b.ScrollBackCount(); row <= last; ++row) {
        const auto& cells = b.GetLine(row).Cells;
        // Each row starts from the default style, matching the reset at the end of the row before,
        // so a default cell writes no SGR.
        TStyle pen;
        for (int col = 0, used = UsedColumns(b, cells); col < used; ++col) {
            const TStyle& style = b.StyleOf(cells[col]);
            if (Drawn(style) != pen) {
                pen = Drawn(style);
                out += Sgr(pen);
            }
            EachCode(cells[col], style, clusters, [&](char32_t c) { PutUtf8(out, c); });
        }
        if (pen != TStyle{}) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

std::string HtmlText(const TFrame& shown, const std::string& title) {
    TFrame frame = shown;
    // A copy without blink and hover, so that the page does not depend on the moment it was saved.
    frame.BlinkOn = false;
    frame.HoverLink = 0;
    const TScreenBuffer& b = *frame.Buffer;
    // The default style's look gives the page colours and the start of each row's comparison.
    const TCellLook page = CellLook(TStyle{}, frame, false, false);
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    // ASCII characters of the title are filtered and escaped; other bytes are copied as they are,
    // so a UTF-8 title keeps its characters.
    for (const char c : title)
        if (static_cast<unsigned char>(c) < 0x80)
            PutEscaped(out, Printable(char32_t(c)));
        else
            out += c;
    out += "</title></head>\n<body style=\"color:" + Hex(page.Fg) + ";background:" + Hex(page.Bg) +
           "\"><pre style=\"font-family:monospace\">";
    const int last = LastUsedRow(b);
    for (int row = -b.ScrollBackCount(); row <= last; ++row) {
        const auto& cells = b.GetLine(row).Cells;
        bool open = false;
        TCellLook current = page;
        for (int col = 0, used = UsedColumns(b, cells); col < used; ++col) {
            const TStyle& style = b.StyleOf(cells[col]);
            TCellLook look = CellLook(style, frame, false, false);
            // EachCode maps line-drawing characters itself, so the flag must not split spans.
            look.LineDraw = false;
            // Each row opens its first span anew and closes it before the line feed, so spans
            // never cross rows.
            if (!open || look != current) {
                if (open) out += "</span>";
                out += "<span style=\"" + SpanStyle(look) + "\">";
                open = true;
                current = look;
            }
            EachCode(cells[col], style, frame.Clusters, [&](char32_t c) { PutEscaped(out, c); });
        }
        if (open) out += "</span>";
        out += '\n';
    }
    return out + "</pre></body></html>\n";
}

} // namespace korvane
