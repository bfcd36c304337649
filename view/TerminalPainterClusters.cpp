// Clusters in TTerminalPainter: a base and its marks shaped together by Qt's text layout
// (with the font fallback), placed over the cluster's cells.
#include "view/TerminalPainter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace korvane {

TTerminalPainter::TClusterGlyphs TTerminalPainter::LayOutCluster(const QString& text,
                                                                 const QFont& font, int cells,
                                                                 const QRectF& box) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    QList<QList<QPointF>> advances;
    qreal base = 0; // the advance of what starts the cluster
    for (const QGlyphRun& run : runs) {
        advances.push_back(run.rawFont().advancesForGlyphIndexes(run.glyphIndexes()));
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < positions.size(); ++i)
            if (positions[i].x() < 0.5) base = std::max(base, advances.back()[i].x());
    }
    const qreal span = box.width();
    // Fallback fonts give wide glyphs of their own width; centre them on the two cells.
    const qreal shift = cells > 1 ? std::max<qreal>(0, (span - base) / 2) : 0;
    bool overflows = false;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QList<QPointF> positions = runs[r].positions();
        const QList<quint32> glyphs = runs[r].glyphIndexes();
        for (qsizetype i = 0; i < positions.size(); ++i) {
            QPointF& p = positions[i];
            const qreal advance = advances[r][i].x();
            p += QPointF(shift, -line.ascent());
            // A monospace font's marks are glyphs a cell wide, drawn over the cell before:
            // where the font has no place for one on this base (or the base comes from
            // another font), the layout sets it after the base, in the next cell.
            if (p.x() > 0.5 && advance > 0 && p.x() + advance > span + 0.5)
                p.setX((span - advance) / 2);
            const QRectF ink = runs[r].rawFont().boundingRect(glyphs[i]).translated(p);
            overflows |= !ink.isEmpty() && !box.contains(ink);
        }
        runs[r].setPositions(positions);
    }
    return {runs, overflows};
}

void TTerminalPainter::DrawCluster(QPainter& painter, std::u32string_view cluster, int style,
                                   QPointF origin, int cells, const QColor& fg) {
    // Shaping costs far more than drawing: the layout of each is kept.
    std::u32string key(cluster);
    key += char32_t(0x80000000u | unsigned(style) << 4 | unsigned(cells));
    auto it = ClusterGlyphs.find(key);
    if (it == ClusterGlyphs.end()) {
        if (ClusterGlyphs.size() >= MaxClusterTiles) ClusterGlyphs.clear();
        const QString text = QString::fromUcs4(cluster.data(), qsizetype(cluster.size()));
        const QRectF box(0, -Ascent, cells * Cell.width(), Cell.height());
        it = ClusterGlyphs.emplace(std::move(key), LayOutCluster(text, Fonts[style], cells, box))
                 .first;
    }
    const TClusterGlyphs& glyphs = it->second;
    // Marks stacked past the cell stay inside it, as in a tile.
    if (glyphs.Overflows) {
        painter.save();
        painter.setClipRect(
            QRectF(origin.x(), origin.y() - Ascent, cells * Cell.width(), Cell.height()),
            Qt::IntersectClip);
    }
    painter.setPen(fg);
    for (const QGlyphRun& run : glyphs.Runs)
        painter.drawGlyphRun(origin, run);
    if (glyphs.Overflows) painter.restore();
}

} // namespace korvane
