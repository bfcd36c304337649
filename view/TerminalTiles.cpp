/*
 * Keeps a cache of pre-drawn cell tiles, plus a writer that builds image rows from them.
 * TCellTiles draws each code once per look into Scratch, copies the pixels into one packed Pixels
 * array and indexes the tiles by look and code. When the tile count would pass MaxTiles, it drops
 * everything and keeps only the current look. TTileRowWriter takes a source for each column from
 * SetTile, SetFill, SetUnderlined and SetStruck. It builds every pixel row of a cell row in Line
 * and streams that row into the target image, inside the clip rectangles.
 */
#include "view/TerminalTiles.h"

#include "terminal/Simd.h"

#include <QImage>
#include <QPainter>
#include <cstring>

namespace korvane {

namespace {

// Tile rows are copied and filled four pixels (16 bytes) at a time, running over the end
// of a row by up to three pixels into room that the next cell or the slack rewrites.
constexpr int Step = 4;

// The width is rounded up to whole steps: a width of 9 copies 12 pixels, so both ends need Slack
// pixels of room.
void CopyRow(quint32* to, const quint32* from, int width) {
    for (int x = 0; x < width; x += Step)
        std::memcpy(to + x, from + x, Step * sizeof(quint32));
}

// Stores that go to memory without first reading the lines they overwrite into the cache.
void StreamRow(quint32* to, const quint32* from, int width) {
#if KORVANE_SIMD
    int x = 0;
    // _mm_stream_si128 needs a 16-byte aligned address, so single pixels are copied until the
    // destination reaches one. The loop after the streamed part copies what is left.
    for (; x < width && (reinterpret_cast<std::uintptr_t>(to + x) & 15) != 0; ++x)
        to[x] = from[x];
    for (; x + Step <= width; x += Step)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)));
    for (; x < width; ++x)
        to[x] = from[x];
#else
    std::memcpy(to, from, std::size_t(width) * sizeof(quint32));
#endif
}

} // namespace

TCellTiles::TCellTiles() = default;
TCellTiles::~TCellTiles() = default;

void TCellTiles::Reset(QSize cell, qreal ratio) {
    const QSize device(qRound(cell.width() * ratio), qRound(cell.height() * ratio));
    // The scratch image is rebuilt only when the device size or the ratio changes, or on the first
    // call. expandedTo keeps it at least 1x1 for an empty cell.
    if (device != Device || ratio != PixelRatio || !Scratch) {
        Scratch = std::make_unique<QImage>(device.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        // The drawing stays in cell coordinates; Qt scales it to the device pixels.
        Scratch->setDevicePixelRatio(ratio);
    }
    Cell = cell;
    Device = device;
    PixelRatio = ratio;
    // Tiles drawn at the old size or ratio are useless now, so every call forgets them.
    Clear();
    Pixels.shrink_to_fit(); // another size: the old memory would only hold the cap higher
}

void TCellTiles::Clear() {
    Pixels.clear();
    Count = 0;
    Looks.clear();
    Current = nullptr;
}

void TCellTiles::MakeRoom(std::size_t tiles) {
    if (Count + tiles > MaxTiles()) { // a screen of ever new colours: start over
        if (Current) {
            // Clear destroys the look that Current points to, so its fields are copied first and
            // the look is made again.
            const QRgb fg = Current->Fg, bg = Current->Bg;
            const int style = Current->Style;
            Clear();
            SetLook(fg, bg, style);
        } else {
            Clear();
        }
    }
    const std::size_t need = (Count + tiles) * TileArea() + Slack;
    // Capacity grows by doubling but never past the cap's full size, unless more is needed.
    // Because room is reserved ahead, Draw's resize does not reallocate, and pointers handed out
    // earlier stay valid.
    if (Pixels.capacity() < need)
        Pixels.reserve(std::min(std::max(need, 2 * Pixels.capacity()),
                                std::max(need, MaxTiles() * TileArea() + Slack)));
}

void TCellTiles::SetLook(QRgb fg, QRgb bg, int style) {
    if (Current && Current->Fg == fg && Current->Bg == bg && Current->Style == style) return;
    // The key packs the 24 RGB bits of fg at bit 32, bg at bit 8 and the low 8 bits of style, so
    // alpha plays no part in telling looks apart.
    const std::uint64_t key = (std::uint64_t(fg & 0xffffff) << 32) |
                              (std::uint64_t(bg & 0xffffff) << 8) | std::uint64_t(style & 0xff);
    auto& look = Looks[key];
    if (!look) {
        look = std::make_unique<TLook>();
        look->Fg = fg;
        look->Bg = bg;
        look->Style = style;
        // -1 marks a code not yet drawn in this look.
        look->Ascii.fill(-1);
    }
    Current = look.get();
}

const quint32* TCellTiles::Tile(char32_t code, const TDraw& draw) {
    std::int32_t tile = -1;
    // Codes below 128 are looked up in the array; all others in the map.
    if (code < Current->Ascii.size()) {
        tile = Current->Ascii[code];
    } else if (auto found = Current->Other.find(code); found != Current->Other.end()) {
        tile = found->second;
    }
    if (tile < 0) {
        // When the cache is full, every tile is dropped and its memory reused, so pointers
        // returned earlier no longer show their tiles.
        if (Count + 1 > MaxTiles()) MakeRoom(1);
        tile = Draw(code, draw);
        if (code < Current->Ascii.size())
            Current->Ascii[code] = tile;
        else
            Current->Other[code] = tile;
    }
    return Pixels.data() + std::size_t(tile) * TileArea();
}

std::int32_t TCellTiles::Draw(char32_t code, const TDraw& draw) {
    QImage& image = *Scratch;
    // The background goes down first, so the drawing callback only has to paint the foreground.
    image.fill(Current->Bg);
    {
        // The painter must finish before the scanlines are read.
        QPainter painter(&image);
        draw(painter, code, Current->Style, Current->Fg);
    }
    // Slack pixels stay after the newest tile so that a CopyRow running over its end still reads
    // inside the vector.
    Pixels.resize((Count + 1) * TileArea() + Slack);
    quint32* to = Pixels.data() + Count * TileArea();
    // The scanlines are packed one after another at Device.width() pixels each, which is the
    // stride SetTile later assumes.
    for (int y = 0; y < Device.height(); ++y)
        std::memcpy(to + std::size_t(y * Device.width()), image.constScanLine(y),
                    std::size_t(Device.width()) * 4);
    return std::int32_t(Count++);
}

// The area is cut to the image and kept non-negative. Right is the end of the last cell, cut to
// the area. Every column starts as a background fill. Line holds whole cells even where they pass
// the area, plus Slack for the overrun.
TTileRowWriter::TTileRowWriter(QImage& target, QSize area, QSize tile, int left, int columns,
                               QRgb background)
    : Bits(target.bits()), Stride(target.bytesPerLine()),
      Area(area.boundedTo(target.size()).expandedTo(QSize(0, 0))), TileSize(tile), Left(left),
      Right(std::min(left + columns * tile.width(), Area.width())), Background(background),
      Cells(std::size_t(std::max(columns, 0)), TSource{FillRow(background), 0, nullptr}),
      Line(std::size_t(std::max(Area.width(), left + columns * tile.width()) + TCellTiles::Slack),
           background) {}

TTileRowWriter::~TTileRowWriter() {
#if KORVANE_SIMD
    _mm_sfence(); // the streamed pixels are in memory before anyone reads the image
#endif
}

void TTileRowWriter::SetUnderline(int offset, int height) {
    UnderlineTop = std::max(offset, 0);
    // Clipped to the cell, so an underline offset below the cell covers nothing.
    UnderlineBottom = std::min(offset + height, TileSize.height());
}

void TTileRowWriter::SetStrike(int offset, int height) {
    StrikeTop = std::max(offset, 0);
    StrikeBottom = std::min(offset + height, TileSize.height());
}

const quint32* TTileRowWriter::FillRow(QRgb colour) {
    // Neighbouring cells usually share a colour, so the last row is returned without a map lookup.
    if (LastFillRow && colour == LastFill) return LastFillRow;
    auto [found, added] = Fills.try_emplace(colour);
    // Tile width plus Slack pixels, so CopyRow's overrun stays inside the row. Map nodes do not
    // move, so the pointer stays valid.
    if (added) found->second.assign(std::size_t(TileSize.width() + TCellTiles::Slack), colour);
    LastFill = colour;
    return LastFillRow = found->second.data();
}

void TTileRowWriter::SetTile(int col, const quint32* tile) {
    // Tiles are packed, so the stride is the tile's width.
    Cells[std::size_t(col)] = {tile, TileSize.width(), nullptr, nullptr};
    // Write reads a row of every tile in turn, a pattern the processor cannot foresee:
    // fetch the whole tile now.
    constexpr std::size_t CacheLine = 64;
    const auto* bytes = reinterpret_cast<const char*>(tile);
    const std::size_t size = std::size_t(TileSize.width() * TileSize.height()) * sizeof(quint32);
    for (std::size_t at = 0; at < size; at += CacheLine)
        __builtin_prefetch(bytes + at, 0, 2);
}

void TTileRowWriter::Write(int top) {
    const int w = TileSize.width();
    const int bottom = std::min(top + TileSize.height(), Area.height());
    // Pixel rows above the image's top or below the area's bottom are skipped.
    for (int y = std::max(top, 0); y < bottom; ++y) {
        const int inTile = y - top;
        const bool underline = inTile >= UnderlineTop && inTile < UnderlineBottom;
        const bool strike = inTile >= StrikeTop && inTile < StrikeBottom;
        quint32* to = Line.data() + Left;
        if (underline || strike) {
            for (const TSource& cell : Cells) {
                // Where an underline row and a strike row overlap, a cell's own underline wins. A
                // cell with neither colour on that row shows its tile row.
                const quint32* over = underline && cell.Line ? cell.Line
                                      : strike               ? cell.Strike
                                                             : nullptr;
                // A fill has a stride of 0, so every pixel row reads the same row of colour.
                CopyRow(to, over ? over : cell.Pixels + std::ptrdiff_t(inTile) * cell.Stride, w);
                to += w;
            }
        } else {
            for (const TSource& cell : Cells) {
                CopyRow(to, cell.Pixels + std::ptrdiff_t(inTile) * cell.Stride, w);
                to += w;
            }
        }
        // The last cell ran over into the background after it.
        std::fill(Line.begin() + Right, Line.begin() + std::max(Right, Area.width()), Background);
        Send(y);
    }
}

void TTileRowWriter::FillRows(int top, int bottom) {
    bottom = std::min(bottom, Area.height());
    if (std::max(top, 0) >= bottom) return;
    // Line is reset entirely because Write may have left cell pixels in it.
    std::fill(Line.begin(), Line.end(), Background);
    for (int y = std::max(top, 0); y < bottom; ++y)
        Send(y);
}

void TTileRowWriter::SetClip(std::vector<QRect> rects) {
    Clip.clear();
    for (const QRect& rect : rects)
        if (const QRect inside = rect & QRect(QPoint(0, 0), Area); !inside.isEmpty())
            Clip.push_back(inside);
    // An empty rectangle matches no row, so the writer sends nothing. This keeps it apart from an
    // empty Clip, which means the whole area.
    if (Clip.empty()) Clip.push_back({}); // nothing at all
}

void TTileRowWriter::Send(int y) {
    // Stride is in bytes, so the row address is computed from the byte pointer.
    auto* row = reinterpret_cast<quint32*>(Bits + std::ptrdiff_t(y) * Stride);
    if (Clip.empty()) {
        StreamRow(row, Line.data(), Area.width());
        return;
    }
    // Only the parts of the row that fall inside a clip rectangle are written.
    for (const QRect& rect : Clip)
        if (y >= rect.top() && y <= rect.bottom())
            StreamRow(row + rect.left(), Line.data() + rect.left(), rect.width());
}

} // namespace korvane
