// Printing rows of a terminal as plain text: every row full width, blanks included, no
// colours or attributes.
#pragma once

#include <QFont>
#include <QString>

class QPagedPaintDevice;
class QPrinter;

namespace korvane {

class TScreenBuffer;

class TTerminalPrinter {
public:
    // Margins in device pixels of the printer.
    static constexpr int Margin = 10;

    // Rows firstRow..lastRow (virtual rows) in font, on as many pages as they need. A
    // line that would not fit below the last one starts a new page. False when the printer
    // could not be opened.
    static bool PrintRows(QPrinter& printer, const QString& title, const QFont& font,
                          const TScreenBuffer& buffer, int firstRow, int lastRow);

    // The printed text of one row: a space for every never-written cell.
    static QString RowText(const TScreenBuffer& buffer, int row);
};

} // namespace korvane
