/*
 * Turns a TFrame (buffer, palettes, host colours, selection, cursor and highlights) into pixels.
 * CellLook resolves a cell's style to foreground and background RGB plus text flags, through
 * ShadeOf, Invert and Resolve. Paint chooses among three paths. Tiles writes into the target
 * image's own pixels through DirectTarget, or else through a shared image. Runs fills background
 * stretches and gathers glyphs into colour and style batches for drawGlyphRun. The per-cell path
 * fills and draws each cell on its own. SetFont fills the font variants, glyph tables and metrics
 * that every path reads, and Paint draws nothing while the cell size is not positive.
 */
#include "view/TerminalPainter.h"

#include "terminal/Buffer.h"
#include "terminal/HostColors.h"
#include "view/RowHighlighter.h"
#include "view/TerminalFont.h"
#include "view/TerminalLineDraw.h"
#include "view/TerminalSelection.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Highest index of the eight base colours held by Palette and FadePalette.
constexpr int LastIndex = 7;

// Settings may hold any number.
int PaletteIndex(int index, int fallback) {
    // ColorDefault becomes the fallback first. An index still outside 0..7 gives way to the
    // fallback clamped to that range, so index 9 with fallback 12 yields 7.
    if (index == ColorDefault) index = fallback;
    return index >= 0 && index <= LastIndex ? index : std::clamp(fallback, 0, LastIndex);
}

// Indexes 8..15 are the bright eight. Indexes above 15 come from the host's entries or from
// ExtendedColour.
constexpr int LastBright = 15;

// A colour on its way to the screen: one of the eight (Index 0..7, which the palettes
// give), of the bright eight (8..15) or an RGB value.
struct TShade {
    // Index -1 means the colour is in Rgb.
    int Index = -1;
    QRgb Rgb = 0;
};

// The host's colours (frame.Colors) stand in for the defaults and the extended palette it
// changed; the view's palettes already hold its changes to the sixteen.
TShade ShadeOf(TColor c, int fallback, const TFrame& frame, int dynamic) {
    const THostColors* host = frame.Colors;
    // The checks run in order. An RGB colour passes through made opaque. The default colour takes
    // the host's colour for its role when one is set. An index above 15 takes the host's entry, or
    // else the extended table. The rest go on as palette indexes.
    if (IsRgbColor(c)) return {-1, 0xff000000u | ColorValue(c)};
    if (c == DefaultColor && host && host->DynamicSet(dynamic))
        return {-1, 0xff000000u | host->Dynamic(dynamic)};
    if (IsIndexColor(c) && ColorValue(c) > LastBright) {
        const int index = int(ColorValue(c));
        if (host && host->EntrySet(index)) return {-1, 0xff000000u | host->Entry(index)};
        return {-1, ExtendedColour(index)};
    }
    // Bright indexes stay as they are; Resolve maps them onto BrightPalette.
    if (IsIndexColor(c) && ColorValue(c) > LastIndex) return {int(ColorValue(c)), 0};
    // The default colour uses the fallback (ScreenFg or ScreenBg), so a reverse screen swaps which
    // default is used.
    return {PaletteIndex(c == DefaultColor ? fallback : int(ColorValue(c)), fallback), 0};
}

void Invert(TShade& s) {
    // Bright indexes mirror within 8..15, so 10 becomes 13. Base indexes mirror within 0..7, so 2
    // becomes 5. An RGB colour has its colour bits flipped and stays opaque.
    if (s.Index > LastIndex)
        s.Index = LastIndex + 1 + LastBright - s.Index;
    else if (s.Index >= 0)
        s.Index = LastIndex - s.Index;
    else
        s.Rgb = 0xff000000u | (~s.Rgb & 0xffffffu);
}

// Each channel is scaled to three quarters with integer division, so 255 becomes 191.
QRgb Darkened(QRgb c) {
    return qRgb(qRed(c) * 3 / 4, qGreen(c) * 3 / 4, qBlue(c) * 3 / 4);
}

// The fade palette darkens the eight to about three quarters; other colours alike.
QRgb Resolve(const TShade& s, bool dim, const TFrame& frame) {
    // A bright index uses BrightPalette when the frame has one, else the extended table, and is
    // darkened when dim. The base eight switch to FadePalette for dim text, and RGB colours are
    // darkened.
    if (s.Index > LastIndex) {
        const int bright = s.Index - LastIndex - 1;
        const QRgb c =
            frame.BrightPalette ? (*frame.BrightPalette)[bright].rgb() : ExtendedColour(s.Index);
        return dim ? Darkened(c) : c;
    }
    if (s.Index >= 0) return (dim ? *frame.FadePalette : *frame.Palette)[s.Index].rgb();
    return dim ? Darkened(s.Rgb) : s.Rgb;
}

// Each channel is averaged, so 200 and 100 give 150.
QRgb Halfway(QRgb from, QRgb to) {
    return qRgb((qRed(from) + qRed(to)) / 2, (qGreen(from) + qGreen(to)) / 2,
                (qBlue(from) + qBlue(to)) / 2);
}

} // namespace

// The index is clamped to 0..255. Indexes 16..231 form a six-level cube: 196 gives i = 180, so
// level[5], level[0], level[0], which is (255, 0, 0). Indexes 232..255 are greys from 8 in steps
// of 10, so 255 gives 238.
QRgb ExtendedColour(int index) {
    static constexpr QRgb bright[8] = {0xff7f7f7f, 0xffff5555, 0xff55ff55, 0xffffff55,
                                       0xff5c5cff, 0xffff55ff, 0xff55ffff, 0xffffffff};
    static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    index = std::clamp(index, 0, 255);
    if (index < 8) return bright[0];
    if (index < 16) return bright[index - 8];
    if (index < 232) {
        const int i = index - 16;
        return qRgb(level[i / 36], level[i / 6 % 6], level[i % 6]);
    }
    const int grey = 8 + 10 * (index - 232);
    return qRgb(grey, grey, grey);
}

// A reverse screen swaps the default foreground and background indexes.
int ScreenFg(const TScreenBuffer& b) {
    return b.ReverseScreen ? b.DefaultBg : b.DefaultFg;
}

int ScreenBg(const TScreenBuffer& b) {
    return b.ReverseScreen ? b.DefaultFg : b.DefaultBg;
}

// Plain frames are black on white and keep only the line-drawing flag. Under a reverse screen, the
// host's dynamic roles swap along with the defaults.
TCellLook CellLook(const TStyle& style, const TFrame& frame, bool selected, bool cursor) {
    if (frame.Plain) {
        TCellLook plain{qRgb(0, 0, 0), qRgb(255, 255, 255)};
        plain.LineDraw = style.Attr & attrLineDraw;
        return plain;
    }
    const TScreenBuffer& b = *frame.Buffer;
    const int fgRole = b.ReverseScreen ? THostColors::Background : THostColors::Foreground;
    const int bgRole = b.ReverseScreen ? THostColors::Foreground : THostColors::Background;
    TShade fg = ShadeOf(style.Fg, ScreenFg(b), frame, fgRole);
    TShade bg = ShadeOf(style.Bg, ScreenBg(b), frame, bgRole);
    const TAttr attr = style.Attr;
    // A highlight or cursor colour the host set is drawn instead of inverting.
    const THostColors* host = frame.Colors;
    const bool hostHighlight = selected && host && host->DynamicSet(THostColors::HighlightBg);
    const bool hostCursor = cursor && host && host->DynamicSet(THostColors::Cursor);
    // Four toggles are combined by XOR, so any two cancel. Reverse text under the selection shows
    // unreversed, and the cursor over blinking text in its on phase shows plain.
    const bool invert = ((attr & attrBlink) && frame.BlinkOn) ^ bool(attr & attrReverse) ^
                        (selected && !hostHighlight) ^ (cursor && !hostCursor);
    if (invert) {
        Invert(fg);
        Invert(bg);
    }
    const bool dim = attr & attrDim;
    TCellLook look;
    // With FaintOverBackground, dim text mixes its colour halfway toward an undimmed background.
    // Otherwise dim darkens both colours.
    if (frame.FaintOverBackground) {
        look.Bg = Resolve(bg, false, frame);
        look.Fg = Resolve(fg, false, frame);
        if (dim) look.Fg = Halfway(look.Fg, look.Bg);
    } else {
        look.Bg = Resolve(bg, dim, frame);
        look.Fg = Resolve(fg, dim, frame);
    }
    // Equal colours are what AddCell, PaintContent and the highlight exemption all read as nothing
    // to draw.
    if (attr & attrHidden) look.Fg = look.Bg;
    // The host's highlight replaces the background. It also replaces the foreground only when
    // HighlightFg is set.
    if (hostHighlight) {
        look.Bg = 0xff000000u | host->Dynamic(THostColors::HighlightBg);
        if (host->DynamicSet(THostColors::HighlightFg))
            look.Fg = 0xff000000u | host->Dynamic(THostColors::HighlightFg);
    }
    // The host's cursor colour becomes the background and the former background becomes the text
    // colour; this comes after the highlight, so the cursor wins.
    if (hostCursor) {
        look.Fg = look.Bg;
        look.Bg = 0xff000000u | host->Dynamic(THostColors::Cursor);
    }
    look.Bold = attr & attrBold;
    look.Italic = attr & attrItalic;
    // A hovered link is underlined when its id matches a nonzero HoverLink.
    look.Underline =
        (attr & attrUnderline) || (frame.HoverLink != 0 && style.Link == frame.HoverLink);
    look.Strike = attr & attrStrike;
    look.LineDraw = attr & attrLineDraw;
    return look;
}

// CursorX past the last column is clamped to it. On the tail of a wide character the cursor covers
// that cell and the one before, so CursorX 5 gives {4, 5}. When the next cell is a tail, it covers
// both cells; otherwise it covers one.
std::pair<int, int> CursorColumns(const TScreenBuffer& b) {
    const int col = std::min(b.CursorX, b.Columns - 1);
    const auto& cells = b.GetLine(b.CursorY).Cells;
    if (col < 0 || std::size_t(col) >= cells.size()) return {col, col};
    if (cells[col].Ch == WideTailChar && col > 0) return {col - 1, col};
    if (std::size_t(col + 1) < cells.size() && cells[col + 1].Ch == WideTailChar)
        return {col, col + 1};
    return {col, col};
}

// Bits of the variant index pick bold (1), italic (2) and underline (4).
void TTerminalPainter::SetFont(const QFont& font) {
    for (int i = 0; i < int(Fonts.size()); ++i) {
        Fonts[i] = font;
        Fonts[i].setBold(i & 1);
        Fonts[i].setItalic(i & 2);
        Fonts[i].setUnderline(i & 4);
    }
    // Styles[i] takes its raw font from Fonts[i]. Latin caches a glyph index for each code below
    // its size, with 0 where the font gives no single glyph.
    for (int i = 0; i < int(Styles.size()); ++i) {
        TStyle& style = Styles[i];
        style.Raw = QRawFont::fromFont(Fonts[i]);
        for (char16_t c = 0; c < style.Latin.size(); ++c) {
            const QChar ch(c);
            int count = 1;
            if (!style.Raw.glyphIndexesForChars(&ch, 1, &style.Latin[c], &count) || count != 1)
                style.Latin[c] = 0;
        }
    }
    Cell = CellSizeOf(font);
    const QFontMetrics metrics(font);
    Ascent = metrics.ascent();
    // Both offsets are kept inside the cell's pixel rows.
    UnderlineOffset = std::min(Ascent + metrics.underlinePos(), Cell.height() - 1);
    UnderlineWidth = std::max(1, metrics.lineWidth());
    StrikeOffset = std::clamp(Ascent - metrics.strikeOutPos(), 0, Cell.height() - 1);
    constexpr int PixelsPerStroke = 14; // one-pixel lines up to about 13 pt
    // A cell 20 pixels high gives 1-pixel strokes, and one 28 pixels high gives 2.
    Stroke = std::max(1, Cell.height() / PixelsPerStroke);
    // The tiles are reset to the new cell size at their current ratio, and cached cluster glyphs
    // are dropped along with the old font.
    Tiles.Reset(Cell, Tiles.Ratio());
    ClusterGlyphs.clear();
}

// Tiles need the cell width, cell height and Margin to land on whole device pixels. At ratio 1.5 a
// 9-pixel cell gives 13.5, so Runs is used instead. A ratio of 0 (no device) also falls back to
// Runs.
TTerminalPainter::TMode TTerminalPainter::ModeFor(TMode wanted, qreal ratio) const {
    if (wanted != TMode::Tiles) return wanted;
    auto whole = [ratio](int pixels) {
        const qreal device = pixels * ratio;
        return qFuzzyCompare(device, std::round(device));
    };
    const bool fits = ratio > 0 && whole(Cell.width()) && whole(Cell.height()) && whole(Margin);
    return fits ? TMode::Tiles : TMode::Runs;
}

// Codes below Latin's size use the cached indexes. Other codes ask the raw font, and 0 is returned
// unless exactly one glyph comes back; AddCell then draws the text through font fallback.
quint32 TTerminalPainter::GlyphIndex(const TStyle& style, char32_t ch) const {
    if (ch < style.Latin.size()) return style.Latin[ch];
    const QString text = QString::fromUcs4(&ch, 1);
    quint32 glyphs[2] = {0, 0};
    int count = 2;
    if (!style.Raw.glyphIndexesForChars(text.constData(), int(text.size()), glyphs, &count) ||
        count != 1)
        return 0;
    return glyphs[0];
}

void TTerminalPainter::Paint(QPainter& painter, const TFrame& frame, TMode mode) {
    const TScreenBuffer& b = *frame.Buffer;
    if (b.Columns <= 0 || b.Rows <= 0 || Cell.width() <= 0 || Cell.height() <= 0) return;
    // Kept for AddCell and PaintContent, which resolve cluster codes through it.
    Clusters = frame.Clusters;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 0;
    mode = ModeFor(mode, ratio);
    if (mode == TMode::Tiles) {
        // The tiles go straight into the target image's memory. The allowed region is moved into
        // the sub-image's coordinates, and an empty region means nothing may be drawn.
        if (const std::optional<TDirect> direct = DirectTarget(painter, frame.Area, ratio)) {
            QImage pixels = direct->Pixels();
            pixels.setDevicePixelRatio(ratio);
            const QRegion clip = direct->Allowed.translated(-direct->Rect.topLeft());
            if (!clip.isEmpty())
                PaintTiles(pixels, frame, clip == QRegion(pixels.rect()) ? QRegion() : clip);
            return;
        }
        // One image for all views: each repaint rewrites every pixel of it that it shows.
        static QImage shared;
        const QSize area(qRound(frame.Area.width() * ratio), qRound(frame.Area.height() * ratio));
        const QSize need = area.expandedTo(shared.size());
        if (need != shared.size()) shared = QImage(need, QImage::Format_RGB32);
        shared.setDevicePixelRatio(ratio);
        PaintTiles(shared, frame);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(frame.Area)), shared,
                          QRectF(QPointF(0, 0), QSizeF(area)));
        return;
    }
    // Margins take the background of a default style.
    if (!frame.Plain)
        PaintMargins(painter, frame, QColor::fromRgb(CellLook({}, frame, false, false).Bg));
    // Cells beyond the area are not drawn at all.
    const int columns =
        std::min<int>(b.Columns, (frame.Area.width() + Cell.width() - 1) / Cell.width());
    const int rows =
        std::min<int>(b.Rows, (frame.Area.height() + Cell.height() - 1) / Cell.height());
    // The device pixels this paint may change (the widget's update region): rows outside
    // it are not drawn at all.
    const QPaintEngine* engine = painter.paintEngine();
    // An empty system clip means no restriction.
    const QRegion reach = engine ? engine->systemClip() : QRegion();
    for (int r = 0; r < rows; ++r) {
        const int row = frame.TopRow + r;
        if (row < -b.ScrollBackCount() || row >= b.Rows) continue;
        const int y = Margin + r * Cell.height();
        // The row's rectangle is mapped to device coordinates before testing it against the update
        // region.
        if (!reach.isEmpty() && !reach.intersects(painter.deviceTransform().mapRect(
                                    QRect(0, y, frame.Area.width(), Cell.height()))))
            continue;
        if (mode == TMode::Runs) {
            PaintRowRuns(painter, frame, row, y, columns);
            // Row by row, so that the glyphs land on pixels still in the cache.
            DrawBatches(painter);
        } else {
            PaintRowCells(painter, frame, row, y, columns);
        }
    }
}

// Wraps the target's memory for Rect without copying, with the full image's stride and 4 bytes per
// pixel. It is valid only while Image lives.
QImage TTerminalPainter::TDirect::Pixels() const {
    const int bpl = int(Image->bytesPerLine());
    uchar* bits = Image->bits() + std::ptrdiff_t(Rect.y()) * bpl + Rect.x() * 4;
    return QImage(bits, Rect.width(), Rect.height(), bpl, QImage::Format_RGB32);
}

// Only a raster engine painting a QImage qualifies.
std::optional<TTerminalPainter::TDirect> TTerminalPainter::DirectTarget(QPainter& painter,
                                                                        QSize area, qreal ratio) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return {};
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QImage::Format format = image->format();
    // The image must be detached, since bits() on a shared image would copy it and the writes
    // would miss the painted image.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        !image->isDetached())
        return {};
    // Only a plain placement: no rotation or other scale, whole pixels, nothing blended.
    const QTransform t = painter.deviceTransform();
    // The only transform accepted is a scale equal to the ratio plus a whole-pixel translation,
    // with full opacity and SourceOver, so writing pixels directly matches what the painter would
    // draw.
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio ||
        t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()) || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return {};
    // The rectangle is in device pixels: an area of 800 by 600 at ratio 1.25 gives 1000 by 750.
    const QRect rect(int(t.dx()), int(t.dy()), qRound(area.width() * ratio),
                     qRound(area.height() * ratio));
    if (!image->rect().contains(rect)) return {};
    QRegion allowed(rect);
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) allowed &= system;
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        // A clip that covers the whole area is ignored. A partial clip is intersected in device
        // coordinates, but only at a whole-number ratio.
        const bool covers = QRegion(QRect(QPoint(0, 0), area)).subtracted(clip).isEmpty();
        // A clip edge between device pixels is the painter's to blend.
        if (!covers && ratio != std::round(ratio)) return {};
        if (!covers) allowed &= t.map(clip);
    }
    return TDirect{image, rect, allowed};
}

// Fills the left and top strips and whatever lies right of or below the grid of b.Columns by
// b.Rows. With Margin 2 and 80 columns of 9 pixels, the right strip starts at 722.
void TTerminalPainter::PaintMargins(QPainter& painter, const TFrame& frame,
                                    const QColor& background) const {
    const TScreenBuffer& b = *frame.Buffer;
    const int width = frame.Area.width(), height = frame.Area.height();
    const int right = Margin + b.Columns * Cell.width();
    const int bottom = Margin + b.Rows * Cell.height();
    painter.fillRect(0, 0, Margin, height, background);
    painter.fillRect(0, 0, width, Margin, background);
    if (right < width) painter.fillRect(right, 0, width - right, height, background);
    if (bottom < height) painter.fillRect(0, bottom, width, height - bottom, background);
}

// Fills RowLooks for the first columns cells of the row, then lets the highlighter recolour them.
// Selected cells, cursor cells and cells whose colours are equal are exempt. Returns the line's
// cells for the caller's glyph pass.
const TScreenCell* TTerminalPainter::RowLooksOf(const TFrame& frame, int row, int columns) {
    const TScreenBuffer& b = *frame.Buffer;
    const TScreenLine& line = b.GetLine(row);
    const TScreenCell* cells = line.Cells.data();
    const bool cursorRow = frame.CursorOn && row == b.CursorY;
    const auto [cursorFrom, cursorTo] = cursorRow ? CursorColumns(b) : std::pair(-1, -1);
    RowLooks.resize(std::size_t(columns));
    for (int col = 0; col < columns; ++col)
        RowLooks[col] = CellLook(b.StyleOf(cells[col]), frame, IsSelected(b, col, row),
                                 col >= cursorFrom && col <= cursorTo);
    // Selected cells, the cursor's and hidden text keep their looks.
    if (frame.Highlights && !frame.Plain)
        frame.Highlights->Apply(line, frame.Clusters, RowLooks.data(), columns, [&](int col) {
            return IsSelected(b, col, row) || (col >= cursorFrom && col <= cursorTo) ||
                   RowLooks[col].Fg == RowLooks[col].Bg;
        });
    return cells;
}

// Backgrounds are filled first, so that no glyph is covered by a later fill. Cells with colours A
// A B give two fills.
void TTerminalPainter::PaintRowRuns(QPainter& painter, const TFrame& frame, int row, int y,
                                    int columns) {
    const TScreenCell* cells = RowLooksOf(frame, row, columns);
    const int w = Cell.width();
    // Backgrounds first, one fill for each stretch of one colour.
    for (int col = 0; col < columns;) {
        const QRgb bg = RowLooks[col].Bg;
        int end = col + 1;
        while (end < columns && RowLooks[end].Bg == bg)
            ++end;
        painter.fillRect(Margin + col * w, y, (end - col) * w, Cell.height(), QColor::fromRgb(bg));
        col = end;
    }
    // Each run of equal looks queues its glyphs in the batches and gets one underline and one
    // strike rectangle. The glyphs themselves are drawn when Paint calls DrawBatches.
    for (int col = 0; col < columns;) {
        const TCellLook& look = RowLooks[col];
        const QColor fg = QColor::fromRgb(look.Fg);
        int end = col;
        for (; end < columns && RowLooks[end] == look; ++end)
            AddCell(painter, cells[end], look, Margin + end * w, y, fg,
                    end + 1 < columns && cells[end + 1].Ch == WideTailChar);
        if (look.Underline)
            painter.fillRect(Margin + col * w, y + UnderlineOffset, (end - col) * w, UnderlineWidth,
                             fg);
        if (look.Strike)
            painter.fillRect(Margin + col * w, y + StrikeOffset, (end - col) * w, UnderlineWidth,
                             fg);
        col = end;
    }
}

void TTerminalPainter::AddCell(QPainter& painter, const TScreenCell& cell, const TCellLook& look,
                               int x, int y, const QColor& fg, bool wide) {
    // The order matters: an empty cell is a space, a 0 from ShownChar or equal colours draw
    // nothing, and the line-drawing set maps the raw cell code.
    char32_t glyph = cell.Ch == 0 ? U' ' : ShownChar(cell.Ch, Clusters);
    if (glyph == 0 || look.Fg == look.Bg) return;
    if (look.LineDraw) glyph = LineDrawGlyph(cell.Ch);
    if (glyph == U' ') return;
    if (IsShape(glyph)) {
        PaintLineShape(painter, glyph, x, y, fg);
        return;
    }
    // Only bold and italic pick the style, because runs draw underlines as rectangles.
    const int styleIndex = (look.Bold ? 1 : 0) | (look.Italic ? 2 : 0);
    const std::u32string_view cluster = ClusterCodes(cell.Ch, Clusters);
    if (!cluster.empty()) {
        // Marks are placed by the font's shaping, which needs the whole cluster at once.
        DrawCluster(painter, cluster, styleIndex, QPointF(x, y + Ascent), wide ? 2 : 1, fg);
        return;
    }
    const quint32 index = GlyphIndex(Styles[styleIndex], glyph);
    // Most cells are a glyph of the terminal font and need no text of their own.
    const QString single = wide || index == 0 ? QString::fromUcs4(&glyph, 1) : QString();
    const qreal left = x + (wide ? WideGlyphShift(styleIndex, single) : 0);
    if (index == 0) {
        // Not in the terminal font: the font fallback finds a glyph for this cell.
        DrawText(painter, single, styleIndex, QPointF(left, y + Ascent), fg);
        return;
    }
    TGlyphBatch& batch = Batch(fg.rgb(), styleIndex);
    batch.Glyphs.push_back(index);
    batch.Positions.emplace_back(left, y + Ascent);
}

void TTerminalPainter::DrawText(QPainter& painter, const QString& text, int style, QPointF baseline,
                                const QColor& fg) const {
    painter.setFont(Fonts[style]);
    painter.setPen(fg);
    painter.drawText(baseline, text);
}

// Batches are found by a linear search on colour and style. A batch the last flush left empty is
// reused before a new one is added.
TTerminalPainter::TGlyphBatch& TTerminalPainter::Batch(QRgb colour, int style) {
    for (TGlyphBatch& batch : Batches)
        if (batch.Colour == colour && batch.Style == style) return batch;
    for (TGlyphBatch& batch : Batches)
        if (batch.Glyphs.empty()) { // reuse one that the last frame left empty
            batch.Colour = colour;
            batch.Style = style;
            return batch;
        }
    Batches.push_back({colour, style, {}, {}});
    return Batches.back();
}

// Positions are absolute, so each run is drawn at the origin. Each batch is cleared but kept for
// reuse.
void TTerminalPainter::DrawBatches(QPainter& painter) {
    QGlyphRun run;
    for (TGlyphBatch& batch : Batches) {
        if (batch.Glyphs.empty()) continue;
        painter.setPen(QColor::fromRgb(batch.Colour));
        run.setRawFont(Styles[batch.Style].Raw);
        run.setRawData(batch.Glyphs.data(), batch.Positions.data(), int(batch.Glyphs.size()));
        painter.drawGlyphRun(QPointF(0, 0), run);
        batch.Glyphs.clear();
        batch.Positions.clear();
    }
}

// The per-cell path puts the underline bit into the style, so the underline comes from the font
// variant. Font and pen are set only when they differ from the current ones.
void TTerminalPainter::PaintContent(QPainter& painter, const TScreenCell& cell,
                                    const TCellLook& look, int x, int y, const QColor& fg) {
    if (look.Fg == look.Bg) return;
    const char32_t glyph = look.LineDraw ? LineDrawGlyph(cell.Ch)
                                         : (cell.Ch == 0 ? U' ' : ShownChar(cell.Ch, Clusters));
    if (glyph == 0 || glyph == U' ') return;
    if (IsShape(glyph)) {
        PaintLineShape(painter, glyph, x, y, fg);
        return;
    }
    const int style = (look.Bold ? 1 : 0) | (look.Italic ? 2 : 0) | (look.Underline ? 4 : 0);
    const std::u32string_view cluster = ClusterCodes(cell.Ch, Clusters);
    if (!cluster.empty()) {
        DrawCluster(painter, cluster, style, QPointF(x, y + Ascent), 1, fg);
        return;
    }
    const QFont& font = Fonts[style];
    if (painter.font() != font) painter.setFont(font);
    if (painter.pen().color() != fg) painter.setPen(fg);
    painter.drawText(QPointF(x, y + Ascent), QString::fromUcs4(&glyph, 1));
}

void TTerminalPainter::PaintRowCells(QPainter& painter, const TFrame& frame, int row, int y,
                                     int columns) {
    const TScreenBuffer& b = *frame.Buffer;
    const auto& cells = b.GetLine(row).Cells;
    const int w = Cell.width();
    const bool cursorRow = frame.CursorOn && row == b.CursorY;
    // The cursor columns are found once per row, as in RowLooksOf.
    const auto [cursorFrom, cursorTo] = cursorRow ? CursorColumns(b) : std::pair(-1, -1);
    for (int col = 0; col < columns; ++col) {
        const TScreenCell& cell = cells[col];
        const TCellLook look = CellLook(b.StyleOf(cell), frame, IsSelected(b, col, row),
                                        col >= cursorFrom && col <= cursorTo);
        const QColor fg = QColor::fromRgb(look.Fg);
        painter.fillRect(Margin + col * w, y, w, Cell.height(), QColor::fromRgb(look.Bg));
        PaintContent(painter, cell, look, Margin + col * w, y, fg);
        if (look.Strike)
            painter.fillRect(Margin + col * w, y + StrikeOffset, w, UnderlineWidth, fg);
    }
}

// With 9-pixel cells and an advance of 14, the shift is (18 - 14) / 2 = 2. A glyph wider than two
// cells gets no shift.
qreal TTerminalPainter::WideGlyphShift(int style, const QString& text) const {
    // Fallback fonts give wide glyphs of their own width; centre them on the two cells.
    const qreal advance = QFontMetricsF(Fonts[style]).horizontalAdvance(text);
    return std::max<qreal>(0, (2 * Cell.width() - advance) / 2);
}

} // namespace korvane
