// Printing rows of a terminal as the view draws them (wide characters over two cells,
// clusters whole, line and box shapes), in black on white without attributes.
#pragma once

#include <QFont>
#include <QString>

class QPrinter;

namespace korvane {

class TGraphemePool;
class TScreenBuffer;

class TTerminalPrinter {
public:
    // Margins in device pixels of the printer.
    static constexpr int Margin = 10;

    // Rows firstRow..lastRow (virtual rows) in font, on as many pages as they need. A
    // line that would not fit below the last one starts a new page. False when the printer
    // could not be opened.
    static bool PrintRows(QPrinter& printer, const QString& title, const QFont& font,
                          const TScreenBuffer& buffer, const TGraphemePool* clusters, int firstRow,
                          int lastRow);

    // The font at its size on the printer, in the printer's pixels, so that the cells,
    // the glyphs and the fallback fonts all measure alike there.
    static QFont PrinterFont(const QFont& font, const QPrinter& printer);
};

} // namespace korvane
