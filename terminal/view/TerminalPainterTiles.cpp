// The tile path of TTerminalPainter: the grid written into an image, cell by cell from
// TCellTiles, with plain fills for blanks, underlines and margins.
#include "terminal/Buffer.h"
#include "terminal/view/CellChars.h"
#include "terminal/view/TerminalLineDraw.h"
#include "terminal/view/TerminalPainter.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

// Codes above Unicode name the stroke shapes of the line-drawing set.
constexpr char32_t LineShapeCode = 0x80000000u;

// What a cell shows: 0 for nothing but its background.
char32_t TileCode(const TScreenCell& cell, const TCellLook& look, const TGraphemePool* clusters) {
    char32_t glyph = cell.Ch == 0 ? U' ' : ShownChar(cell.Ch, clusters);
    if (glyph == 0 || look.Fg == look.Bg) return 0;
    if (look.LineDraw) {
        if (LineShape(cell.Ch).Any()) return LineShapeCode | cell.Ch;
        glyph = LineDrawGlyph(cell.Ch);
    }
    return glyph == U' ' ? 0 : glyph;
}

// Writes straight into an image's pixels, clipped to it.
class TPixels {
public:
    explicit TPixels(QImage& image)
        : Bits(reinterpret_cast<quint32*>(image.bits())), Stride(image.bytesPerLine() / 4),
          Width(image.width()), Height(image.height()) {}

    void Fill(int x, int y, int w, int h, QRgb colour) {
        if (!Clip(x, y, w, h)) return;
        for (int row = y; row < y + h; ++row)
            std::fill_n(Bits + std::ptrdiff_t(row) * Stride + x, w, colour);
    }

    // A tile of tw x th pixels placed at (x, y).
    void Copy(int x, int y, int tw, int th, const quint32* tile) {
        int w = tw, h = th;
        if (!Clip(x, y, w, h)) return;
        for (int row = 0; row < h; ++row)
            std::memcpy(Bits + std::ptrdiff_t(y + row) * Stride + x,
                        tile + std::ptrdiff_t(row) * tw, std::size_t(w) * 4);
    }

private:
    // Tiles start at or right of the origin, so only the far edges cut.
    bool Clip(int x, int y, int& w, int& h) const {
        w = std::min(w, Width - x);
        h = std::min(h, Height - y);
        return x >= 0 && y >= 0 && w > 0 && h > 0;
    }

    quint32* Bits;
    std::ptrdiff_t Stride;
    int Width;
    int Height;
};

} // namespace

void TTerminalPainter::DrawTile(QPainter& painter, char32_t code, int style, QRgb fg) {
    const QColor colour = QColor::fromRgb(fg);
    if (code & LineShapeCode) {
        PaintLineShape(painter, unsigned(code & ~LineShapeCode), 0, 0, colour);
        return;
    }
    painter.setPen(colour);
    const quint32 index = GlyphIndex(Styles[style], code);
    if (index == 0) {
        // Not in the terminal font: the font fallback finds a glyph for this cell.
        painter.setFont(Fonts[style]);
        painter.drawText(QPointF(0, Ascent), QString::fromUcs4(&code, 1));
        return;
    }
    QGlyphRun run;
    run.setRawFont(Styles[style].Raw);
    const QPointF position(0, Ascent);
    run.setRawData(&index, &position, 1);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void TTerminalPainter::PaintTiles(QImage& target, const TFrame& frame) {
    const TScreenBuffer& b = *frame.Buffer;
    if (b.Columns <= 0 || b.Rows <= 0 || Cell.width() <= 0 || Cell.height() <= 0) return;
    // Everything below counts in the target's device pixels.
    const qreal ratio = target.devicePixelRatio();
    if (Tiles.CellSize() != Cell || Tiles.Ratio() != ratio) Tiles.Reset(Cell, ratio);
    TPixels pixels(target);
    const int w = Tiles.TileSize().width(), h = Tiles.TileSize().height();
    auto device = [ratio](int pixels) { return qRound(pixels * ratio); };
    const int margin = device(Margin);
    const int underlineOffset = device(UnderlineOffset);
    const int underlineWidth = std::max(1, device(UnderlineWidth));
    const int strikeOffset = device(StrikeOffset);
    const int areaW = std::min(device(frame.Area.width()), target.width());
    const int areaH = std::min(device(frame.Area.height()), target.height());
    const QRgb background = CellLook(korvane::TStyle{}, frame, false, false).Bg;
    const int right = margin + b.Columns * w, bottom = margin + b.Rows * h;
    pixels.Fill(0, 0, margin, areaH, background);
    pixels.Fill(0, 0, areaW, margin, background);
    pixels.Fill(right, 0, areaW - right, areaH, background);
    pixels.Fill(0, bottom, areaW, areaH - bottom, background);

    const int columns = std::min<int>(b.Columns, (areaW + w - 1) / w);
    const int rows = std::min<int>(b.Rows, (areaH + h - 1) / h);
    const TCellTiles::TDraw draw = [this](QPainter& painter, char32_t code, int style, QRgb fg) {
        DrawTile(painter, code, style, fg);
    };
    for (int r = 0; r < rows; ++r) {
        const int row = frame.TopRow + r;
        const int y = margin + r * h;
        if (row < -b.ScrollBackCount() || row >= b.Rows) {
            pixels.Fill(margin, y, columns * w, h, background);
            continue;
        }
        const TScreenCell* cells = RowLooksOf(frame, row, columns);
        for (int col = 0; col < columns; ++col) {
            const TCellLook& look = RowLooks[col];
            const QRgb fg = look.Fg, bg = look.Bg;
            const int x = margin + col * w;
            const char32_t code = TileCode(cells[col], look, frame.Clusters);
            if (code == 0) {
                pixels.Fill(x, y, w, h, bg);
            } else {
                Tiles.SetLook(fg, bg, (look.Bold ? 1 : 0) | (look.Italic ? 2 : 0));
                pixels.Copy(x, y, w, h, Tiles.Tile(code, draw));
            }
            if (look.Underline) pixels.Fill(x, y + underlineOffset, w, underlineWidth, fg);
            if (look.Strike) pixels.Fill(x, y + strikeOffset, w, underlineWidth, fg);
        }
    }
}

} // namespace korvane
