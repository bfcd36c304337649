// Cells drawn once for each character, weight and pair of colours, then copied into
// place: a full repaint costs a copy per cell instead of blending every glyph again.
#pragma once

#include <QRgb>
#include <QSize>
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
    // Pixel memory kept before all tiles are dropped and drawn again as needed; a screen
    // of every character in every colour pair and weight fits at common font sizes.
    static constexpr std::size_t MaxBytes = 48u << 20;

    // Forgets every tile; needed when the font, the cell size or the device pixel ratio
    // changes. Tiles are drawn at the ratio: cell x ratio device pixels, which the caller
    // keeps whole.
    void Reset(QSize cell, qreal ratio = 1);
    QSize CellSize() const { return Cell; }
    qreal Ratio() const { return PixelRatio; }
    // A tile's size in device pixels.
    QSize TileSize() const { return Device; }
    // The colours and weight of the following Tile calls.
    void SetLook(QRgb fg, QRgb bg, int style);
    // The tile's pixels (opaque, TileSize().width() per row); valid until the next call.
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

    QSize Cell;
    QSize Device;
    qreal PixelRatio = 1;
    std::unique_ptr<QImage> Scratch; // a tile is drawn here, then copied into Pixels
    std::vector<quint32> Pixels;     // tile n at n * width * height
    std::size_t Count = 0;
    std::unordered_map<std::uint64_t, std::unique_ptr<TLook>> Looks;
    TLook* Current = nullptr;
};

} // namespace korvane
