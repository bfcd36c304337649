/*
 * Prints a range of buffer rows as plain text, one printed line per row from top to bottom,
 * starting a new page when the next line would pass the page height. RowText builds each row's
 * string from its cells; PrintRows opens a painter on the printer and moves down by the font
 * height per row.
 */
#include "terminal/view/TerminalPrinter.h"

#include "terminal/Buffer.h"
#include "terminal/view/TerminalSelection.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace korvane {

QString TTerminalPrinter::RowText(const TScreenBuffer& buffer, int row) {
    QString text;
    text.reserve(buffer.Columns);
    for (const TScreenCell& cell : buffer.GetLine(row).Cells)
        AppendCellChar(text, cell.Ch == 0 ? ' ' : cell.Ch);
    return text;
}

bool TTerminalPrinter::PrintRows(QPrinter& printer, const QString& title, const QFont& font,
                                 const TScreenBuffer& buffer, int firstRow, int lastRow) {
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Measured against the printer, so heights are in its device pixels, the same units as
    // printer.height() and Margin.
    const QFontMetrics metrics(painter.font(), &printer);
    const int pageHeight = printer.height();
    int y = Margin;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int height = metrics.height();
        // Breaking before a line that would cross the page end keeps every line whole.
        if (y + height > pageHeight && y > Margin) {
            printer.newPage();
            y = Margin;
        }
        // drawText places the text by its baseline, so the ascent is added to the line's top.
        painter.drawText(Margin, y + metrics.ascent(), RowText(buffer, row));
        y += height;
    }
    return painter.end();
}

} // namespace korvane
