/*
 * Prints buffer rows in plain mode through a TTerminalPainter, one row per Paint call, stacking
 * them down the page from Margin and starting a new page when the next row would not fit. Each row
 * is placed by translating the painter so that the painter's own margin lands on this printer's
 * Margin.
 */
#include "view/TerminalPrinter.h"

#include "terminal/Buffer.h"
#include "view/TerminalPainter.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace korvane {

QFont TTerminalPrinter::PrinterFont(const QFont& font, const QPrinter& printer) {
    QFont scaled = font;
    // Points are 1/72 inch, so 10 pt at 600 dpi gives lround(10 * 600 / 72) = 83 pixels, never
    // less than 1. A font sized in pixels (pointSizeF() <= 0) is returned unchanged.
    if (font.pointSizeF() > 0)
        scaled.setPixelSize(
            std::max(1, int(std::lround(font.pointSizeF() * printer.logicalDpiY() / 72.0))));
    return scaled;
}

bool TTerminalPrinter::PrintRows(QPrinter& printer, const QString& title, const QFont& font,
                                 const TScreenBuffer& buffer, const TGraphemePool* clusters,
                                 int firstRow, int lastRow) {
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    TTerminalPainter cells;
    cells.SetFont(PrinterFont(font, printer));
    const QSize cell = cells.CellSize();
    TFrame frame;
    frame.Buffer = &buffer;
    frame.Clusters = clusters;
    frame.Plain = true;
    // One row at a time: its cells after the painter's margin.
    frame.Area = QSize(TTerminalPainter::Margin + buffer.Columns * cell.width(), cell.height());
    const int pageHeight = printer.height();
    int y = Margin;
    for (int row = firstRow; row <= lastRow; ++row) {
        // Breaking before a line that would cross the page end keeps every line whole.
        if (y + cell.height() > pageHeight && y > Margin) {
            printer.newPage();
            y = Margin;
        }
        painter.save();
        // The painter draws cells offset by its own margin, so shifting by the difference puts the
        // row's first cell at x = Margin and its top at y.
        painter.translate(Margin - TTerminalPainter::Margin, y - TTerminalPainter::Margin);
        // With Area one cell high, TopRow picks the single buffer row that Paint draws.
        frame.TopRow = row;
        cells.Paint(painter, frame, TTerminalPainter::TMode::Runs);
        painter.restore();
        y += cell.height();
    }
    // Reports whether the printer accepted the job when it was closed.
    return painter.end();
}

} // namespace korvane
