// Cells drawn once for each character, weight and pair of colours, then copied into
// place: a full repaint costs a copy per cell instead of blending every glyph again.
#pragma once

#include <QRect>
#include <QRgb>
#include <QSize>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QImage;
class QPainter;

namespace korvane {

class TCellTiles {
public:
    TCellTiles();
    ~TCellTiles();
    // Draws a tile's content over its filled background, in cell coordinates.
    using TDraw = std::function<void(QPainter& painter, char32_t code, int style, QRgb fg)>;
    // Device pixels kept before all tiles are dropped and drawn again as needed (96 MiB):
    // every character in every colour pair and weight of a colourful scrollback fits, also
    // at 200 %, where a tile has four times the pixels.
    static constexpr std::size_t MaxPixels = 24u << 20;
    // Pixels readable after a tile's last one, so that copies may run over in whole steps.
    static constexpr int Slack = 4;

    // Forgets every tile; needed when the font, the cell size or the device pixel ratio
    // changes. Tiles are drawn at the ratio: cell x ratio device pixels, which the caller
    // keeps whole.
    void Reset(QSize cell, qreal ratio = 1);
    QSize CellSize() const { return Cell; }
    qreal Ratio() const { return PixelRatio; }
    // A tile's size in device pixels.
    QSize TileSize() const { return Device; }
    // Makes room for this many new tiles, dropping all when the memory would overflow:
    // the pixels of tiles returned until the next call stay where they are.
    void MakeRoom(std::size_t tiles);
    // The colours and weight of the following Tile calls.
    void SetLook(QRgb fg, QRgb bg, int style);
    // The tile's pixels (opaque, TileSize().width() per row); valid until the next call,
    // or as long as MakeRoom promised.
    const quint32* Tile(char32_t code, const TDraw& draw);

private:
    struct TLook {
        QRgb Fg = 0;
        QRgb Bg = 0;
        int Style = 0;
        std::array<std::int32_t, 128> Ascii; // tile numbers, -1 for not drawn yet
        std::unordered_map<char32_t, std::int32_t> Other;
    };
    std::int32_t Draw(char32_t code, const TDraw& draw);
    std::size_t TileArea() const { return std::size_t(Device.width() * Device.height()); }
    std::size_t MaxTiles() const { return MaxPixels / std::max<std::size_t>(TileArea(), 1); }
    void Clear();

    QSize Cell;
    QSize Device;
    qreal PixelRatio = 1;
    std::unique_ptr<QImage> Scratch; // a tile is drawn here, then copied into Pixels
    std::vector<quint32> Pixels;     // tile n at n * width * height, then Slack
    std::size_t Count = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<TLook>> Looks;
    TLook* Current = nullptr;
};

// Writes a grid of cells into an opaque 32-bit image one row of cells at a time. Each
// pixel row is put together in a buffer and sent to the image in one sequential pass
// that bypasses the cache: an image at 200 % is too large for the cache anyway, and
// reading it in before overwriting it would double the memory traffic.
class TTileRowWriter {
public:
    // Covers area (device pixels from the image's origin, cut to the image): cells of tile
    // size start at x = left, pixels left of them and right of the last cell get the
    // background.
    TTileRowWriter(QImage& target, QSize area, QSize tile, int left, int columns, QRgb background);
    ~TTileRowWriter();
    TTileRowWriter(const TTileRowWriter&) = delete;
    TTileRowWriter& operator=(const TTileRowWriter&) = delete;

    // Only these rectangles of the area are written (all of it while none are given).
    void SetClip(std::vector<QRect> rects);
    // Underlines cover these pixel rows of a cell.
    void SetUnderline(int offset, int height);
    // Strike lines cover these pixel rows of a cell.
    void SetStrike(int offset, int height);
    // What the next Write puts into a column: a tile (see TCellTiles) or one colour,
    // with or without an underline of its own colour.
    void SetTile(int col, const quint32* tile);
    void SetFill(int col, QRgb colour) {
        Cells[std::size_t(col)] = {FillRow(colour), 0, nullptr, nullptr};
    }
    void SetUnderlined(int col, QRgb colour) { Cells[std::size_t(col)].Line = FillRow(colour); }
    void SetStruck(int col, QRgb colour) { Cells[std::size_t(col)].Strike = FillRow(colour); }
    // Writes the row of cells whose top is at image row top, cut at the area's bottom.
    void Write(int top);
    // Fills the area's rows [top, bottom) with the background.
    void FillRows(int top, int bottom);

private:
    // Every cell is copied alike: a tile row by row, a fill from one row of its colour.
    struct TSource {
        const quint32* Pixels;
        int Stride;            // pixels from one row to the next, 0 for a fill
        const quint32* Line;   // a row of the underline's colour, or null
        const quint32* Strike; // a row of the strike line's colour, or null
    };
    const quint32* FillRow(QRgb colour);
    void Send(int y);

    uchar* Bits;
    qsizetype Stride;
    QSize Area;
    QSize TileSize;
    int Left;
    int Right; // where the background after the last cell starts
    QRgb Background;
    int UnderlineTop = 0;
    int UnderlineBottom = 0;
    int StrikeTop = 0;
    int StrikeBottom = 0;
    std::unordered_map<QRgb, std::vector<quint32>> Fills; // a tile row of each colour
    QRgb LastFill = 0;
    const quint32* LastFillRow = nullptr; // most cells ask for the colour of the last
    std::vector<TSource> Cells;
    std::vector<QRect> Clip;
    std::vector<quint32> Line; // one pixel row, with room to run over
};

} // namespace korvane
