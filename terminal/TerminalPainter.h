// Draws the cell grid of a screen buffer: colours, attributes, selection, blinking text,
// the cursor and the line-drawing set.
#pragma once

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QSize>

#include <array>
#include <vector>

class QPainter;
class TScreenBuffer;
struct TScreenCell;

using TPalette = std::array<QColor, 8>;

// Palette indices and styles a cell is drawn with.
struct TCellLook {
    int Fg = 0;
    int Bg = 0;
    bool Dim = false;
    bool Bold = false;
    bool Underline = false;

    friend bool operator==(const TCellLook&, const TCellLook&) = default;
};

// Default colours resolved, then inverted (7 minus the index) once for each of: blinking
// in the blink phase, reverse, selected, under the shown cursor.
TCellLook CellLook(const TScreenCell& cell, int defaultFg, int defaultBg, bool blinkOn,
                   bool selected, bool cursor);

struct TFrame {
    const TScreenBuffer* Buffer = nullptr;
    int TopRow = 0;
    bool BlinkOn = false;
    bool CursorOn = false;
    const TPalette* Palette = nullptr;
    const TPalette* FadePalette = nullptr;
    QSize Area; // the pixels to cover
};

class TTerminalPainter {
public:
    // Between the edge of the view and the first cell.
    static constexpr int Margin = 2;

    enum class TMode {
        Runs,      // neighbouring cells of one look in one call, each glyph at its cell
        CellByCell // one text call per cell; the reference the runs are measured against
    };

    void SetFont(const QFont& font);
    const QFont& Font() const { return Fonts[0]; }
    QSize CellSize() const { return Cell; }

    void Paint(QPainter& painter, const TFrame& frame, TMode mode = TMode::Runs);

private:
    struct TStyle {
        QRawFont Raw;
        // Glyph indices of the first 256 codes, 0 where the font has none.
        std::array<quint32, 256> Latin{};
    };

    void PaintMargins(QPainter& painter, const TFrame& frame, const QColor& background) const;
    void PaintRowRuns(QPainter& painter, const TFrame& frame, int row, int y, int columns);
    void PaintRowCells(QPainter& painter, const TFrame& frame, int row, int y, int columns);
    void PaintRun(QPainter& painter, const TScreenCell* cells, int count, int x, int y,
                  const TCellLook& look, const QColor& fg, const QColor& bg);
    void PaintLineShape(QPainter& painter, unsigned ch, int x, int y, const QColor& fg) const;
    void PaintUnderline(QPainter& painter, int x, int y, int width, const QColor& fg) const;
    quint32 GlyphIndex(const TStyle& style, char32_t ch) const;
    static int StyleIndex(bool bold, bool underline) { return (bold ? 1 : 0) | (underline ? 2 : 0); }

    // Regular, bold, underlined, bold underlined.
    std::array<QFont, 4> Fonts;
    std::array<TStyle, 2> Styles; // regular, bold: underline is drawn by hand
    QSize Cell;
    int Ascent = 0;
    int Stroke = 1;
    int UnderlineOffset = 0; // below the cell top
    int UnderlineWidth = 1;
    std::vector<quint32> GlyphBuffer;
    std::vector<QPointF> PositionBuffer;
};
