// The tile path of TTerminalPainter: the grid written into an image row by row, cells
// from TCellTiles, plain fills for blanks, underlines and margins.
#include "terminal/Buffer.h"
#include "view/CellChars.h"
#include "view/TerminalLineDraw.h"
#include "view/TerminalPainter.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace korvane {

namespace {

// Codes above Unicode name the shapes the view draws itself.
constexpr char32_t LineShapeCode = 0x80000000u;
// The two halves of a wide glyph, each a tile of one cell.
constexpr char32_t WideHeadCode = 0x40000000u;
constexpr char32_t WideTailCode = 0x20000000u;

// Codes below it and above Unicode number the clusters by their text.
constexpr char32_t ClusterTileCode = 0x10000000u;

} // namespace

char32_t TTerminalPainter::TileCode(const TScreenCell& cell, const TCellLook& look) {
    char32_t glyph = cell.Ch == 0 ? U' ' : ShownChar(cell.Ch, Clusters);
    if (glyph == 0 || look.Fg == look.Bg) return 0;
    if (look.LineDraw) glyph = LineDrawGlyph(cell.Ch);
    if (glyph == U' ') return 0;
    if (IsShape(glyph)) return LineShapeCode | glyph;
    const std::u32string_view cluster = ClusterCodes(cell.Ch, Clusters);
    if (cluster.empty()) return glyph;
    const auto [it, added] = ClusterTileIds.try_emplace(
        std::u32string(cluster), ClusterTileCode | char32_t(ClusterTileTexts.size()));
    if (added) ClusterTileTexts.emplace_back(cluster);
    return it->second;
}

void TTerminalPainter::DrawTile(QPainter& painter, char32_t code, int style, QRgb fg) {
    const QColor colour = QColor::fromRgb(fg);
    if (code & LineShapeCode) {
        PaintLineShape(painter, code & ~LineShapeCode, 0, 0, colour);
        return;
    }
    const bool wide = code & (WideHeadCode | WideTailCode);
    const bool tail = code & WideTailCode;
    code &= ~(WideHeadCode | WideTailCode);
    if (code & ClusterTileCode) {
        DrawCluster(painter, ClusterTileTexts[code & ~ClusterTileCode], style,
                    QPointF(tail ? -Cell.width() : 0, Ascent), wide ? 2 : 1, colour);
        return;
    }
    const QString single = QString::fromUcs4(&code, 1);
    const qreal left = wide ? WideGlyphShift(style, single) - (tail ? Cell.width() : 0) : 0;
    const quint32 index = GlyphIndex(Styles[style], code);
    if (index == 0) {
        // Not in the terminal font: the font fallback finds a glyph for this cell.
        DrawText(painter, single, style, QPointF(left, Ascent), colour);
        return;
    }
    painter.setPen(colour);
    QGlyphRun run;
    run.setRawFont(Styles[style].Raw);
    const QPointF position(left, Ascent);
    run.setRawData(&index, &position, 1);
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void TTerminalPainter::PaintTiles(QImage& target, const TFrame& frame, const QRegion& clip) {
    const TScreenBuffer& b = *frame.Buffer;
    if (b.Columns <= 0 || b.Rows <= 0 || Cell.width() <= 0 || Cell.height() <= 0) return;
    Clusters = frame.Clusters;
    // Everything below counts in the target's device pixels.
    const qreal ratio = target.devicePixelRatio();
    if (Tiles.CellSize() != Cell || Tiles.Ratio() != ratio) Tiles.Reset(Cell, ratio);
    const int w = Tiles.TileSize().width(), h = Tiles.TileSize().height();
    auto device = [ratio](int pixels) { return qRound(pixels * ratio); };
    const int margin = device(Margin);
    const int areaW = std::min(device(frame.Area.width()), target.width());
    const int areaH = std::min(device(frame.Area.height()), target.height());
    const QRgb background = CellLook(korvane::TStyle{}, frame, false, false).Bg;

    const int columns = std::max(0, std::min<int>(b.Columns, (areaW - margin + w - 1) / w));
    const int rows = std::max(0, std::min<int>(b.Rows, (areaH - margin + h - 1) / h));
    TTileRowWriter writer(target, QSize(areaW, areaH), Tiles.TileSize(), margin, columns,
                          background);
    if (!clip.isEmpty()) writer.SetClip({clip.begin(), clip.end()});
    writer.SetUnderline(device(UnderlineOffset), std::max(1, device(UnderlineWidth)));
    writer.SetStrike(device(StrikeOffset), std::max(1, device(UnderlineWidth)));
    writer.FillRows(0, margin);
    const TCellTiles::TDraw draw = [this](QPainter& painter, char32_t code, int style, QRgb fg) {
        DrawTile(painter, code, style, fg);
    };
    for (int r = 0; r < rows; ++r) {
        const int row = frame.TopRow + r;
        const int y = margin + r * h;
        // A repaint of a few rows, as for an echo, leaves the others alone.
        if (!clip.isEmpty() && !clip.intersects(QRect(0, y, areaW, h))) continue;
        if (row < -b.ScrollBackCount() || row >= b.Rows) {
            for (int col = 0; col < columns; ++col)
                writer.SetFill(col, background);
            writer.Write(y);
            continue;
        }
        const TScreenCell* cells = RowLooksOf(frame, row, columns);
        // Numbers of clusters are not reused while their tiles live.
        if (ClusterTileTexts.size() + std::size_t(columns) > MaxClusterTiles) {
            ClusterTileIds.clear();
            ClusterTileTexts.clear();
            Tiles.Reset(Cell, ratio);
        }
        // The whole row's tiles are held until it is written.
        Tiles.MakeRoom(std::size_t(columns));
        for (int col = 0; col < columns; ++col) {
            const TCellLook& look = RowLooks[col];
            const QRgb fg = look.Fg, bg = look.Bg;
            char32_t code = TileCode(cells[col], look);
            // A wide glyph is cut into the tiles of its two cells.
            if (code != 0 && !(code & LineShapeCode) && col + 1 < columns &&
                cells[col + 1].Ch == WideTailChar)
                code |= WideHeadCode;
            if (cells[col].Ch == WideTailChar && col > 0 && look.Fg != look.Bg) {
                const char32_t head = TileCode(cells[col - 1], look);
                if (head != 0 && !(head & LineShapeCode)) code = head | WideTailCode;
            }
            if (code == 0) {
                writer.SetFill(col, bg);
            } else {
                Tiles.SetLook(fg, bg, (look.Bold ? 1 : 0) | (look.Italic ? 2 : 0));
                writer.SetTile(col, Tiles.Tile(code, draw));
            }
            if (look.Underline) writer.SetUnderlined(col, fg);
            if (look.Strike) writer.SetStruck(col, fg);
        }
        writer.Write(y);
    }
    writer.FillRows(margin + rows * h, areaH);
}

} // namespace korvane
