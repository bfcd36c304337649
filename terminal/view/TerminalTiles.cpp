/*
 * Caches drawn cells, one tile per character and look (foreground, background and style), in one
 * flat pixel array. Reset sizes the scratch image and forgets every tile and look; SetLook picks
 * or creates the current look; Tile looks up the character's tile number and, when it is missing,
 * draws it through the caller's callback and copies it in. Tile dereferences Current, so SetLook
 * must come after every Reset and before any Tile.
 */
#include "terminal/view/TerminalTiles.h"

#include <QImage>
#include <QPainter>
#include <cstring>

namespace korvane {

TCellTiles::TCellTiles() = default;
TCellTiles::~TCellTiles() = default;

void TCellTiles::Reset(QSize cell, qreal ratio) {
    const QSize device(qRound(cell.width() * ratio), qRound(cell.height() * ratio));
    // The scratch image is rebuilt only when its size or ratio changes; expandedTo keeps it at
    // least 1x1 for an empty cell.
    if (device != Device || ratio != PixelRatio || !Scratch) {
        Scratch = std::make_unique<QImage>(device.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        // The drawing stays in cell coordinates; Qt scales it to the device pixels.
        Scratch->setDevicePixelRatio(ratio);
    }
    Cell = cell;
    Device = device;
    PixelRatio = ratio;
    Pixels.clear();
    Count = 0;
    Looks.clear();
    // With no current look left, SetLook has to run again before the next Tile.
    Current = nullptr;
}

void TCellTiles::SetLook(QRgb fg, QRgb bg, int style) {
    if (Current && Current->Fg == fg && Current->Bg == bg && Current->Style == style) return;
    // Alpha is dropped: fg RGB goes to bits 32-55, bg RGB to bits 8-31, style to bits 0-7; fg
    // 0xffffffff, bg 0xff000000, style 1 give 0x00ffffff00000001.
    const std::uint64_t key = (std::uint64_t(fg & 0xffffff) << 32) |
                              (std::uint64_t(bg & 0xffffff) << 8) | std::uint64_t(style & 0xff);
    auto& look = Looks[key];
    if (!look) {
        look = std::make_unique<TLook>();
        look->Fg = fg;
        look->Bg = bg;
        look->Style = style;
        look->Ascii.fill(-1);
    }
    Current = look.get();
}

const quint32* TCellTiles::Tile(char32_t code, const TDraw& draw) {
    std::int32_t tile = -1;
    if (code < Current->Ascii.size()) {
        tile = Current->Ascii[code];
    } else if (auto found = Current->Other.find(code); found != Current->Other.end()) {
        tile = found->second;
    }
    if (tile < 0) {
        // With a 10x20 device tile (800 bytes), the cap is passed at Count 62914, since 62915 x
        // 800 exceeds 50331648.
        if ((Count + 1) * TileArea() * 4 > MaxBytes) { // a screen of ever new colours: start over
            // Reset clears the current look, so it is saved here and restored before drawing.
            const QRgb fg = Current->Fg, bg = Current->Bg;
            const int style = Current->Style;
            Reset(Cell, PixelRatio);
            SetLook(fg, bg, style);
        }
        tile = Draw(code, draw);
        if (code < Current->Ascii.size())
            Current->Ascii[code] = tile;
        else
            Current->Other[code] = tile;
    }
    // Draw resizes Pixels, so this pointer lasts only until the next call that draws.
    return Pixels.data() + std::size_t(tile) * TileArea();
}

std::int32_t TCellTiles::Draw(char32_t code, const TDraw& draw) {
    QImage& image = *Scratch;
    // The tile is filled with its background first, leaving the callback only the foreground to
    // draw, and the copied tile is opaque.
    image.fill(Current->Bg);
    {
        QPainter painter(&image);
        draw(painter, code, Current->Style, Current->Fg);
    }
    Pixels.resize((Count + 1) * TileArea());
    quint32* to = Pixels.data() + Count * TileArea();
    // Rows are packed at Device.width() pixels each, whatever the image's stride.
    for (int y = 0; y < Device.height(); ++y)
        std::memcpy(to + std::size_t(y * Device.width()), image.constScanLine(y),
                    std::size_t(Device.width()) * 4);
    return std::int32_t(Count++);
}

} // namespace korvane
