// The shapes TTerminalPainter draws itself: box-drawing lines, blocks, shades and scan
// lines, from the cell's own edges so that they join with their neighbours.
#include "view/TerminalLineDraw.h"
#include "view/TerminalPainter.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace korvane {

bool TTerminalPainter::IsShape(char32_t glyph) {
    return glyph >= 0x23BA && glyph <= 0x259F && LineShape(glyph).Any();
}

void TTerminalPainter::PaintLineShape(QPainter& painter, char32_t code, int x, int y,
                                      const QColor& fg) const {
    const TLineShape shape = LineShape(code);
    const int w = Cell.width(), h = Cell.height();
    constexpr int Eighths = 8;
    if (shape.ScanEighths != 0) {
        painter.fillRect(x, y + h * shape.ScanEighths / Eighths, w, Stroke, fg);
        return;
    }
    if (shape.X0 < shape.X1) {
        // Edges at the same fractions in every cell, so that neighbouring blocks meet.
        const int left = x + w * shape.X0 / Eighths, right = x + w * shape.X1 / Eighths;
        const int top = y + h * shape.Y0 / Eighths, bottom = y + h * shape.Y1 / Eighths;
        painter.fillRect(left, top, right - left, bottom - top, fg);
        return;
    }
    if (shape.Quadrants != 0) {
        const int xs[] = {x, x + w / 2, x + w}, ys[] = {y, y + h / 2, y + h};
        for (int q = 0; q < 4; ++q)
            if (shape.Quadrants & (1 << q))
                painter.fillRect(QRect(QPoint(xs[q % 2], ys[q / 2]),
                                       QPoint(xs[q % 2 + 1] - 1, ys[q / 2 + 1] - 1)),
                                 fg);
        return;
    }
    if (shape.Shade != 0) {
        QColor shade = fg;
        shade.setAlpha(255 * shape.Shade / 4);
        painter.fillRect(x, y, w, h, shade);
        return;
    }
    if (shape.Diagonals != 0) {
        painter.save();
        // Kept to the cell, as a tile keeps it.
        painter.setClipRect(x, y, w, h, Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(fg, Stroke, Qt::SolidLine, Qt::FlatCap));
        if (shape.Diagonals & 1) painter.drawLine(QPointF(x + w, y), QPointF(x, y + h));
        if (shape.Diagonals & 2) painter.drawLine(QPointF(x, y), QPointF(x + w, y + h));
        painter.restore();
        return;
    }
    PaintArms(painter, shape, x, y, fg);
}

void TTerminalPainter::PaintArms(QPainter& painter, const TLineShape& shape, int x, int y,
                                 const QColor& fg) const {
    const int w = Cell.width(), h = Cell.height(), s = Stroke;
    auto width = [s](TArm arm) {
        constexpr int HeavyFactor = 2, DoubleFactor = 3;
        return arm == TArm::Light    ? s
               : arm == TArm::Heavy  ? HeavyFactor * s
               : arm == TArm::Double ? DoubleFactor * s
                                     : 0;
    };
    // The light lines through the centre; the same offsets in every cell make the strokes
    // meet at the cell borders. Double lines lie one stroke to either side of them.
    const int vx = x + (w - s) / 2, hy = y + (h - s) / 2;
    const bool up2 = shape.Up == TArm::Double, down2 = shape.Down == TArm::Double;
    const bool left2 = shape.Left == TArm::Double, right2 = shape.Right == TArm::Double;
    const int across = std::max(width(shape.Up), width(shape.Down));
    const int along = std::max(width(shape.Left), width(shape.Right));
    auto fill = [&](int x0, int y0, int x1, int y1) {
        if (x1 > x0 && y1 > y0) painter.fillRect(x0, y0, x1 - x0, y1 - y0, fg);
    };
    // A double arm's two lines: one next to a double arm at right angles on its side stops
    // at it, one across from such an arm reaches over it, others end at the centre.
    auto nearEnd = [s](bool sideDouble, bool otherDouble, int centre) {
        return sideDouble ? centre - s : otherDouble ? centre + 2 * s : centre + s;
    };
    auto farStart = [s](bool sideDouble, bool otherDouble, int centre) {
        return sideDouble ? centre + s : otherDouble ? centre - s : centre;
    };
    // Where a single arm meets the lines at right angles: the near one of a double that
    // goes through, across a double that turns, else over the widest of the others.
    auto singleEnd = [s](bool bothDouble, bool oneDouble, int centre, int widest, int origin,
                         int size) {
        if (bothDouble) return centre;
        if (oneDouble) return centre + 2 * s;
        return origin + (size - widest) / 2 + widest;
    };
    auto singleStart = [s](bool bothDouble, bool oneDouble, int centre, int widest, int origin,
                           int size) {
        if (bothDouble) return centre + s;
        if (oneDouble) return centre - s;
        return origin + (size - widest) / 2;
    };
    const bool vBoth = up2 && down2, vOne = up2 || down2;
    const bool hBoth = left2 && right2, hOne = left2 || right2;
    if (left2) {
        fill(x, hy - s, nearEnd(up2, down2, vx), hy);
        fill(x, hy + s, nearEnd(down2, up2, vx), hy + 2 * s);
    } else if (shape.Left != TArm::None) {
        const int t = width(shape.Left), top = y + (h - t) / 2;
        fill(x, top, singleEnd(vBoth, vOne, vx, across ? across : t, x, w), top + t);
    }
    if (right2) {
        fill(farStart(up2, down2, vx), hy - s, x + w, hy);
        fill(farStart(down2, up2, vx), hy + s, x + w, hy + 2 * s);
    } else if (shape.Right != TArm::None) {
        const int t = width(shape.Right), top = y + (h - t) / 2;
        fill(singleStart(vBoth, vOne, vx, across ? across : t, x, w), top, x + w, top + t);
    }
    if (up2) {
        fill(vx - s, y, vx, nearEnd(left2, right2, hy));
        fill(vx + s, y, vx + 2 * s, nearEnd(right2, left2, hy));
    } else if (shape.Up != TArm::None) {
        const int t = width(shape.Up), left = x + (w - t) / 2;
        fill(left, y, left + t, singleEnd(hBoth, hOne, hy, along ? along : t, y, h));
    }
    if (down2) {
        fill(vx - s, farStart(left2, right2, hy), vx, y + h);
        fill(vx + s, farStart(right2, left2, hy), vx + 2 * s, y + h);
    } else if (shape.Down != TArm::None) {
        const int t = width(shape.Down), left = x + (w - t) / 2;
        fill(left, singleStart(hBoth, hOne, hy, along ? along : t, y, h), left + t, y + h);
    }
}

} // namespace korvane
