// The terminal font with its fallbacks, and the cell grid it gives.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace korvane {

// The named font when installed, else the usual monospace families of Linux desktops,
// else the system's fixed font; always at the given size. Colour emoji and CJK fonts,
// where installed, come next for the glyphs it lacks.
QFont TerminalFont(const QString& name, int pointSize);

// Height: the text height; width: sixteen hex digits' width over 16, halves to even.
QSize CellSizeFrom(int textHeight, int hexDigitsWidth);
QSize CellSizeOf(const QFont& font);

struct TTermSize {
    int Columns = 0;
    int Rows = 0;
};

// The cells that fit a view of the given size (the drawing margins are not subtracted,
// so the last row or column may be cut); fixedColumns replaces the width's count when
// the terminal width is not detected.
TTermSize FitTerminal(QSize view, QSize cell, bool autoDetect, int fixedColumns);

} // namespace korvane
