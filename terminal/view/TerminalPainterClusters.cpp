// Clusters in TTerminalPainter: a base and its marks shaped together by Qt's text layout
// (with the font fallback), placed over the cluster's cells.
#include "terminal/view/TerminalPainter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

namespace korvane {

void TTerminalPainter::DrawCluster(QPainter& painter, const QString& text, int style,
                                   QPointF origin, int cells, const QColor& fg) const {
    QTextLayout layout(text, Fonts[style]);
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
    const qreal span = cells * Cell.width();
    // Fallback fonts give wide glyphs of their own width; centre them on the two cells.
    const qreal shift = cells > 1 ? std::max<qreal>(0, (span - base) / 2) : 0;
    painter.setPen(fg);
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QList<QPointF> positions = runs[r].positions();
        for (qsizetype i = 0; i < positions.size(); ++i) {
            QPointF& p = positions[i];
            const qreal advance = advances[r][i].x();
            p += QPointF(shift, -line.ascent());
            // A monospace font's marks are glyphs a cell wide, drawn over the cell before:
            // where the font has no place for one on this base (or the base comes from
            // another font), the layout sets it after the base, in the next cell.
            if (p.x() > 0.5 && advance > 0 && p.x() + advance > span + 0.5)
                p.setX((span - advance) / 2);
        }
        runs[r].setPositions(positions);
        painter.drawGlyphRun(origin, runs[r]);
    }
}

} // namespace korvane
