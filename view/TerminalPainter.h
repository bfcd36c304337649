// Draws the cell grid of a screen buffer: colours, attributes, selection, blinking text,
// the cursor, and the line and block characters drawn as shapes.
#pragma once

#include "view/CellChars.h"
#include "view/TerminalTiles.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QImage;
class QPainter;

namespace korvane {

class THostColors;
class TScreenBuffer;
struct TScreenCell;
struct TStyle;
struct TLineShape;
class TRowHighlighter;

using TPalette = std::array<QColor, 8>;

struct TFrame {
    const TScreenBuffer* Buffer = nullptr;
    int TopRow = 0;
    bool BlinkOn = false;
    bool CursorOn = false;
    const TPalette* Palette = nullptr;
    const TPalette* FadePalette = nullptr;
    QSize Area;                              // the pixels to cover
    const TGraphemePool* Clusters = nullptr; // what the cluster codes of cells stand for
    std::uint32_t HoverLink = 0;             // the cells of this link are underlined
    bool Plain = false; // black on white without attributes, no margins: for printing
    // Colours 8..15 (SGR 90-97, 100-107); without it they are xterm's.
    const TPalette* BrightPalette = nullptr;
    // Faint text is its colour mixed halfway into the background, which stays (the xterm
    // type); otherwise both come from the fade palette.
    bool FaintOverBackground = false;
    // The host's default and extended colours, where it changed them.
    const THostColors* Colors = nullptr;
    // Highlighting rules drawn over the cells' own looks; none: the looks as they are.
    TRowHighlighter* Highlights = nullptr;
};

// The colours and font styles a cell is drawn with.
struct TCellLook {
    QRgb Fg = 0;
    QRgb Bg = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool LineDraw = false;

    friend bool operator==(const TCellLook&, const TCellLook&) = default;
};

// Default colours resolved, then inverted once for each of: blinking in the blink phase,
// reverse, selected, under the shown cursor; a highlight or cursor colour the host set
// (frame.Colors) is drawn instead of the last two. The eight invert as 7 minus the index, the
// bright eight likewise among themselves, other colours to their RGB complement; dim
// takes the eight from the fade palette and darkens the rest, or fades the text alone
// (FaintOverBackground); hidden text takes the background's colour. The hovered link is
// underlined. A plain frame gives black on white and keeps only line drawing.
TCellLook CellLook(const TStyle& style, const TFrame& frame, bool selected, bool cursor);

// The first and last column the cursor covers: both cells of a wide character.
std::pair<int, int> CursorColumns(const TScreenBuffer& b);

// A 256-colour palette index beyond the eight: the bright eight, the 6x6x6 cube, the greys.
QRgb ExtendedColour(int index);

// The screen's default colours, swapped while the host asks for a reverse screen.
int ScreenFg(const TScreenBuffer& b);
int ScreenBg(const TScreenBuffer& b);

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

    // Whether the view draws the code itself (box drawing, blocks, scan lines).
    static bool IsShape(char32_t glyph);

private:
    // A cluster's glyphs placed over its cells; whether any ink reaches out of them.
    struct TClusterGlyphs {
        QList<QGlyphRun> Runs;
        bool Overflows = false;
    };
    // The glyphs of a cluster laid out from the first cell's left on the baseline, its
    // cells being box from there.
    static TClusterGlyphs LayOutCluster(const QString& text, const QFont& font, int cells,
                                        const QRectF& box);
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
                 const QColor& fg, bool wide);
    // How far right of its first cell a wide glyph starts.
    qreal WideGlyphShift(int style, const QString& text) const;
    // Text shaped by Qt, with the font fallback: clusters and glyphs the font lacks.
    void DrawText(QPainter& painter, const QString& text, int style, QPointF baseline,
                  const QColor& fg) const;
    // A cluster over its cells from origin (the first cell's left on the baseline).
    void DrawCluster(QPainter& painter, std::u32string_view cluster, int style, QPointF origin,
                     int cells, const QColor& fg);
    // The tile a cell is copied from: 0 for its background alone.
    char32_t TileCode(const TScreenCell& cell, const TCellLook& look);
    // Glyph, line shape and underline of one cell whose background is already filled.
    void PaintContent(QPainter& painter, const TScreenCell& cell, const TCellLook& look, int x,
                      int y, const QColor& fg);
    void PaintLineShape(QPainter& painter, char32_t code, int x, int y, const QColor& fg) const;
    void PaintArms(QPainter& painter, const TLineShape& shape, int x, int y,
                   const QColor& fg) const;
    quint32 GlyphIndex(const TStyle& style, char32_t ch) const;
    TGlyphBatch& Batch(QRgb colour, int style);
    void DrawBatches(QPainter& painter);

    // Font styles: bold | italic << 1 | underline << 2.
    std::array<QFont, 8> Fonts;
    // Bold | italic << 1: underlines and strikes are drawn as lines.
    std::array<TStyle, 4> Styles;
    QSize Cell;
    int Ascent = 0;
    int Stroke = 1;
    int UnderlineOffset = 0; // below the cell top
    int UnderlineWidth = 1;
    int StrikeOffset = 0; // below the cell top
    std::vector<TGlyphBatch> Batches;
    std::vector<TCellLook> RowLooks;
    TCellTiles Tiles;
    // Tiles of clusters are keyed by the cluster's code points, by a number of their own:
    // the pool may give a cluster's code to another cluster once no cell holds it.
    std::unordered_map<std::u32string, char32_t> ClusterTileIds;
    std::vector<std::u32string> ClusterTileTexts; // by number
    // As many as a pool holds: only a host that keeps making new ones has them dropped.
    static constexpr std::size_t MaxClusterTiles = TGraphemePool::MaxClusters;
    // The laid-out glyphs of clusters by code points, style and cells (see DrawCluster).
    std::unordered_map<std::u32string, TClusterGlyphs> ClusterGlyphs;
};

} // namespace korvane
