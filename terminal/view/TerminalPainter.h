// Draws the cell grid of a screen buffer: colours, attributes, selection, blinking text,
// the cursor and the line-drawing set.
#pragma once

#include "terminal/view/CellChars.h"
#include "terminal/view/TerminalTiles.h"

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <array>
#include <optional>
#include <vector>

class QImage;
class QPainter;

namespace korvane {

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

// The screen's default colours, swapped while the host asks for a reverse screen.
int ScreenFg(const TScreenBuffer& b);
int ScreenBg(const TScreenBuffer& b);

struct TFrame {
    const TScreenBuffer* Buffer = nullptr;
    int TopRow = 0;
    bool BlinkOn = false;
    bool CursorOn = false;
    const TPalette* Palette = nullptr;
    const TPalette* FadePalette = nullptr;
    QSize Area;                              // the pixels to cover
    const TGraphemePool* Clusters = nullptr; // what the cluster codes of cells stand for
};

class TTerminalPainter {
public:
    // Between the edge of the view and the first cell.
    static constexpr int Margin = 2;
    enum class TMode {
        // One fill per stretch of one background, one glyph call per text colour and
        // weight in a row, every glyph placed at its own cell.
        Runs,
        CellByCell, // a fill and a text call per cell: the reference for the benchmark
        // PaintTiles into an image at the device pixel ratio, drawn with one call.
        Tiles
    };
    // The mode Paint uses when asked for wanted on a device of this pixel ratio: Tiles only
    // where the cells and the margin span whole device pixels (ratios 1 and 2, 1.5 with even
    // cells), since a tile can only be copied to a whole pixel. Rounding the cell instead
    // would move the grid off the one the mouse and the runs use; those ratios use Runs.
    TMode ModeFor(TMode wanted, qreal ratio) const;

    void SetFont(const QFont& font);
    const QFont& Font() const { return Fonts[0]; }
    QSize CellSize() const { return Cell; }

    void Paint(QPainter& painter, const TFrame& frame, TMode mode = TMode::Runs);
    // The same picture written straight into an opaque 32-bit image at least frame.Area
    // large (in its own device pixel ratio, for which ModeFor gives Tiles): every cell is
    // copied from a tile drawn once (see TCellTiles).
    // With a clip (device pixels of target), only the pixels inside it are written.
    void PaintTiles(QImage& target, const TFrame& frame, const QRegion& clip = {});

private:
    const TGraphemePool* Clusters = nullptr; // the frame's, while painting
    struct TStyle {
        QRawFont Raw;
        // Glyph indices of the first 256 codes, 0 where the font has none.
        std::array<quint32, 256> Latin{};
    };
    // Glyphs of one colour and weight from a row, drawn with one call after the row's
    // backgrounds are filled.
    struct TGlyphBatch {
        QRgb Colour = 0;
        int Style = 0;
        std::vector<quint32> Glyphs;
        std::vector<QPointF> Positions;
    };

    // The painter's own image where pixels can be written into it as they are: the area's
    // rectangle in it and the part of that the clips let through, in device pixels.
    struct TDirect {
        QImage* Image;
        QRect Rect;
        QRegion Allowed;
        QImage Pixels() const; // Rect of Image, without a copy
    };
    // None where the device, the transform or the blending need the painter.
    static std::optional<TDirect> DirectTarget(QPainter& painter, QSize area, qreal ratio);
    void PaintMargins(QPainter& painter, const TFrame& frame, const QColor& background) const;
    // Fills RowLooks for the row's first columns; returns the row's cells.
    const TScreenCell* RowLooksOf(const TFrame& frame, int row, int columns);
    void DrawTile(QPainter& painter, char32_t code, int style, QRgb fg);
    void PaintRowRuns(QPainter& painter, const TFrame& frame, int row, int y, int columns);
    void PaintRowCells(QPainter& painter, const TFrame& frame, int row, int y, int columns);
    // Queues the glyph of a cell whose background is filled, or draws what is no glyph.
    void AddCell(QPainter& painter, const TScreenCell& cell, const TCellLook& look, int x, int y,
                 const QColor& fg);
    // Glyph, line shape and underline of one cell whose background is already filled.
    void PaintContent(QPainter& painter, const TScreenCell& cell, const TCellLook& look, int x,
                      int y, const QColor& fg);
    void PaintLineShape(QPainter& painter, unsigned ch, int x, int y, const QColor& fg) const;
    quint32 GlyphIndex(const TStyle& style, char32_t ch) const;
    TGlyphBatch& Batch(QRgb colour, int style);
    void DrawBatches(QPainter& painter);

    // Regular, bold, underlined, bold underlined.
    std::array<QFont, 4> Fonts;
    std::array<TStyle, 2> Styles; // regular, bold: underlines are drawn as lines
    QSize Cell;
    int Ascent = 0;
    int Stroke = 1;
    int UnderlineOffset = 0; // below the cell top
    int UnderlineWidth = 1;
    std::vector<TGlyphBatch> Batches;
    std::vector<TCellLook> RowLooks;
    TCellTiles Tiles;
};

} // namespace korvane
